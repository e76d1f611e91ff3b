// SourceMap: where each note-on of a conversion came from in the score. The
// translator fills it only when a conversion asks for it (a null map costs
// one test per note): every note-on it makes is noted with the text of the
// note that made it, and every copy of an event (a repeat's later passes,
// an ornament's pattern, a tremolo's strikes) with the text of the event it
// was copied from.
//
// An event is known by its message object while it waits to be written
// (just made, or pending), and by its place, a track and an index in it,
// once it is written: a track keeps a note-on as its bytes, without the
// object. Once the file is complete, resolve() turns the places into the
// order of the note-ons of each track.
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
    // The message event is written into track at index: it keeps its text
    // there (or none, when it is no note-on the map knows).
    void placed(const MidiMessage* event, const MidiTrackChunk& track, size_t index);
    // The event at index of track, written without a message, comes from
    // source (from no text when it is null).
    void placed(const MidiTrackChunk& track, size_t index, const SourceSpan* source);
    // copy was made from the event at index of track (as a new message, or
    // as the event at copyIndex of the same track): it comes from the same
    // text (or from none, when the original is no note-on the map knows).
    void copied(const MidiTrackChunk& track, size_t index, const MidiMessage* copy);
    void copied(const MidiTrackChunk& track, size_t index, size_t copyIndex);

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
    using Places = std::unordered_map<size_t, SourceSpan>; // by index in a track
    const SourceSpan* placeSpan(const MidiTrackChunk& track, size_t index) const;

    std::unordered_map<const MidiMessage*, SourceSpan> waiting_;
    std::unordered_map<const MidiTrackChunk*, Places> placed_;
    std::vector<std::vector<SourceSpan>> notes_;
    std::vector<std::vector<uint64_t>> ticks_; // parallel to notes_: the note-ons' times
};
