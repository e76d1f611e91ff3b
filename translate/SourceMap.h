// SourceMap: where each note-on of a conversion came from in the score. The
// translator fills it only when a conversion asks for it (a null map costs
// one test per note): every note-on it makes is noted with the text of the
// note that made it, and every copy of an event (a repeat's later passes,
// an ornament's pattern, a tremolo's strikes) with the text of the event it
// was copied from. Once the file is complete, resolve() turns the messages
// into places in the tracks.
#pragma once

#include "midi/Midi.h"
#include "reader/TranslatorInterface.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class SourceMap {
public:
    // A note-on made for the note written at source.
    void noteOn(const MidiMessage* on, const SourceSpan& source);
    // copy was made from original: it comes from the same text (or from
    // none, when the original is no note-on the map knows).
    void copied(const MidiMessage* original, const MidiMessage* copy);

    // The text of every note-on (velocity above 0) of every track, in the
    // order of the note-ons of each track; a span of {0, 0} for one the map
    // does not know. Call it on the finished file, before it is merged.
    void resolve(const Midi& midi);
    // The resolved texts as they follow the merge of all tracks into one
    // (format 0): by absolute time, earlier tracks first at equal times.
    void mergeTracks();

    // resolve()'s answer: [track][n] the text of the track's n-th note.
    const std::vector<std::vector<SourceSpan>>& notes() const { return notes_; }

private:
    std::unordered_map<const MidiMessage*, SourceSpan> spans_;
    std::vector<std::vector<SourceSpan>> notes_;
    std::vector<std::vector<uint64_t>> ticks_; // parallel to notes_: the note-ons' times
};
