// Repeats: a repeated section is written out again, event for event, where
// it ends; nothing is left to be replayed at playback time.
#include "translate/TagActions.h"
#include "translate/Translator.h"

#include "base/Exception.h"
#include "midi/MetaEvents.h"

#include <memory>

namespace {

// Identifier of a track that would not fit into a MIDI file.
constexpr unsigned long kTrackTooLarge = 10;

// Chunk lengths are 32-bit; the end-of-track event takes 4 bytes.
constexpr uint64_t kMaxTrackBytes = 0xFFFFFFFFull - 4;

// The most bytes an event can take in a track chunk: its delta time at the
// largest size, and its message.
uint64_t largestFileSize(const MidiMessage& event) {
    if (const MidiMetaEvent* meta = asMidiMetaEvent(event))
        return 4 + 2 + 4 + meta->bytes().size();
    return 4 + 3;
}

// Fails, before anything is copied, when copies more passes of the events
// [first, last) would not fit into the track.
void checkRoom(MidiTranslator& t, std::size_t first, std::size_t last, uint64_t copies) {
    const TranslatorState& s = t.state();
    const MidiTrackChunk& track = *s.currentTrack;
    uint64_t sectionBytes = 0;
    for (std::size_t i = first; i < last; ++i)
        sectionBytes += largestFileSize(track[i]);
    const uint64_t sectionEvents = last - first;
    const uint64_t held = track.size() + s.pendingEvents.size();
    // copies < 2^31 and a section < 2^28 events of < 2^29 bytes each: the
    // products below stay far inside 64 bits only when checked stepwise.
    const bool tooManyEvents =
        sectionEvents != 0 && copies > (MidiTranslator::kMaxTrackEvents - held) / sectionEvents;
    const bool tooManyBytes =
        sectionBytes != 0 &&
        (s.trackBytes > kMaxTrackBytes || copies > (kMaxTrackBytes - s.trackBytes) / sectionBytes);
    if (tooManyEvents || tooManyBytes) {
        t.logText("Repeat count too large: the repeated section would not fit into a MIDI "
                  "track\n");
        throw Exception(kTrackTooLarge);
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
        fail(t, "Missing '\\repeatBegin'\n");
    writeText(t, MidiMetaEvent::typeText, MString("\\repearEnd"));
    // A second end of the same section keeps the first end.
    if (!s.repeatEnd)
        s.repeatEnd = t.takeMark();
    const int32_t wanted = argCount == 1 ? tagargs::integer(1) : s.repeatCount;
    if (wanted <= s.repeatsDone || !s.currentTrack)
        return;

    // The section: everything after "\repearBegin" up to and including the
    // first "\repearEnd".
    const std::size_t first = *s.repeatStart;
    const std::size_t last = *s.repeatEnd;
    if (last <= first || last > s.currentTrack->size())
        return;
    checkRoom(t, first, last, uint64_t(int64_t(wanted) - s.repeatsDone));
    MidiTrackChunk& track = *s.currentTrack;
    while (wanted > s.repeatsDone) {
        for (std::size_t i = first; i < last; ++i)
            t.appendEvent(std::unique_ptr<MidiMessage>(track[i].copy()));
        ++s.repeatsDone;
    }
}

} // namespace tagwork
