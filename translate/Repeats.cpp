// Repeats: a repeated section is written out again, event for event, where
// it ends; nothing is left to be replayed at playback time.
#include "translate/TagActions.h"
#include "translate/Translator.h"

#include "base/Exception.h"
#include "midi/ChannelMessages.h"
#include "midi/MetaEvents.h"
#include "midi/NotePairing.h"

#include <algorithm>
#include <memory>

namespace {

// A note of the repeated section that still sounds where the section ends:
// its note-off lies beyond the section (a duration factor above 1, a
// fermata, a tie).
struct SoundingNote {
    unsigned char channel = 0;
    unsigned char key = 0;
    unsigned char velocity = 0;
    uint32_t count = 0;   // notes of this key still sounding at the section's end
    uint32_t pending = 0; // of them, ended later by a note-off still to be written
};

std::vector<SoundingNote> soundingAtSectionEnd(const TranslatorState& s, std::size_t first,
                                               std::size_t last) {
    const TrackWriter& track = s.writer;
    NotePairing pairing;
    for (std::size_t i = first; i < last; ++i)
        pairing.add(track.event(i));
    // One entry per channel and key, in that order; the notes of a key come
    // oldest first, so the last one gives the velocity of the latest stroke.
    std::vector<SoundingNote> notes;
    pairing.forEachSounding([&notes](const PairedNote& n) {
        if (notes.empty() || notes.back().channel != n.channel || notes.back().key != n.key)
            notes.push_back(SoundingNote{n.channel, n.key, n.velocity, 0, 0});
        notes.back().velocity = n.velocity;
        ++notes.back().count;
    });
    auto countLater = [&notes](const MidiMessage& m) {
        if (m.status() != 0x80)
            return;
        const auto& off = static_cast<const MidiKeyMessage&>(m);
        const auto it = std::lower_bound(
            notes.begin(), notes.end(), off, [](const SoundingNote& n, const MidiKeyMessage& k) {
                return n.channel != k.channel() ? n.channel < k.channel() : n.key < k.key();
            });
        if (it != notes.end() && it->channel == off.channel() && it->key == off.key() &&
            it->pending < it->count)
            ++it->pending;
    };
    s.writer.pending().forEach(countLater);
    for (const auto& held : s.heldNoteOff)
        countLater(*held.off);
    return notes;
}

enum class Pass {
    Ended,      // every sounding note of the pass is ended here
    EndedLater, // the note-offs still to be written end some of them
};

// Ends, with note-offs at the current end of the track, the notes of a pass
// of the section that would otherwise go on sounding.
void endSoundingNotes(MidiTranslator& t, const std::vector<SoundingNote>& notes, Pass pass) {
    for (const SoundingNote& note : notes) {
        const uint32_t n = pass == Pass::EndedLater ? note.count - note.pending : note.count;
        for (uint32_t i = 0; i < n; ++i) {
            auto off = std::make_unique<MidiNoteOff>();
            off->setChannel(note.channel);
            off->setKey(note.key);
            off->setDynamic(note.velocity);
            t.appendEvent(std::move(off));
        }
    }
}

// Fails, before anything is copied, when copies more passes of the events
// [first, last) and extra note-offs after each pass would not fit into the
// track.
void checkRoom(MidiTranslator& t, std::size_t first, std::size_t last, uint64_t copies,
               uint64_t extraPerPass) {
    const TrackWriter& track = t.state().writer;
    uint64_t sectionBytes = extraPerPass * TrackWriter::sizeInFile(MidiNoteOff());
    for (std::size_t i = first; i < last; ++i)
        sectionBytes += TrackWriter::sizeInFile(track.event(i));
    if (!track.fits(copies, last - first + extraPerPass, sectionBytes)) {
        t.logText("Repeat count too large: the repeated section would not fit into a MIDI "
                  "track\n");
        throw Exception(ErrorId::TooLarge);
    }
}

} // namespace

namespace tagwork {

void repeatBegin(MidiTranslator& t, int argCount) {
    TranslatorState& s = t.state();
    writeText(t, MidiMetaEvent::typeText, MString("\\repearBegin"));
    s.repeatCount = argCount == 1 ? tagargs::integer(1) : 2;
    s.repeatsDone = 1;
    s.repeatEnd.reset();
    s.repeatStart = t.takeMark(); // marks the "\repearBegin" text event
}

void repeatEnd(MidiTranslator& t, int argCount) {
    TranslatorState& s = t.state();
    if (!s.repeatStart)
        fail(t, "Missing '\\repeatBegin'\n",
             "a \\repeatEnd repeats back to its \\repeatBegin: write one where the repeat starts");
    writeText(t, MidiMetaEvent::typeText, MString("\\repearEnd"));
    // A second end of the same section keeps the first end.
    const bool firstEnd = !s.repeatEnd;
    if (firstEnd)
        s.repeatEnd = t.takeMark();
    const int32_t wanted = argCount == 1 ? tagargs::integer(1) : s.repeatCount;
    if (wanted <= s.repeatsDone || !s.writer.hasTrack())
        return;

    // The section: everything after "\repearBegin" up to and including the
    // first "\repearEnd".
    const std::size_t first = *s.repeatStart;
    const std::size_t last = *s.repeatEnd;
    if (last <= first || last > s.writer.size())
        return;
    // A note still sounding at the end of a pass is ended there, before the
    // next pass strikes it again. At the section's own end the note-offs
    // still to be written end the notes of the last pass, as they would have
    // ended the first one. A later end of the same section comes after other
    // music: its passes end all their notes themselves.
    const std::vector<SoundingNote> sounding = soundingAtSectionEnd(s, first, last);
    uint64_t soundingCount = 0;
    for (const SoundingNote& note : sounding)
        soundingCount += note.count;
    checkRoom(t, first, last, uint64_t(int64_t(wanted) - s.repeatsDone), soundingCount);
    TrackWriter& track = s.writer;
    bool followsPass = firstEnd;
    while (wanted > s.repeatsDone) {
        if (followsPass)
            endSoundingNotes(t, sounding, Pass::Ended);
        for (std::size_t i = first; i < last; ++i)
            track.appendCopy(i);
        ++s.repeatsDone;
        followsPass = true;
    }
    endSoundingNotes(t, sounding, firstEnd ? Pass::EndedLater : Pass::Ended);
}

} // namespace tagwork
