// The track writer's one size rule and its room arithmetic.
#include "midi/ChannelMessages.h"
#include "midi/MetaEvents.h"
#include "translate/TrackWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The size is an upper bound that does not depend on where the event will stand: the delta time
// counts as 4 bytes, the longest it can be in a MIDI file. A text adds two bytes for the meta
// event and its type, then the length and the content.
TEST(TrackWriter, AnEventsSizeCountsItsDeltaTimeAtTheLargest) {
    MidiMetaEvent shortText;
    shortText.setType(MidiMetaEvent::typeText);
    shortText.setContent(MString("la"));
    MidiMetaEvent longText; // a length of 200 takes two bytes
    longText.setType(MidiMetaEvent::typeText);
    longText.setContent(MString(std::string(200, 'x').c_str()));
    struct Case {
        const char* what;
        // Only a reference, so the events must be declared before the table and outlive it.
        const MidiMessage& event;
        uint64_t bytes;
    };
    const MidiNoteOn on;
    const MidiProgramChange program;
    const Case cases[] = {
        {"note-on", on, 4 + 3},
        {"program change", program, 4 + 2},
        {"short text", shortText, 4 + 2 + 1 + 2},
        {"long text", longText, 4 + 2 + 2 + 200},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrackWriter::sizeInFile(c.event), c.bytes) << c.what;
}

TEST(TrackWriter, RoomForManyCopiesDoesNotOverflow) {
    FileIO* noLog = nullptr;
    SourceMap* noSources = nullptr;
    TrackWriter writer(noLog, noSources);
    writer.reset();
    MidiTrackChunk track;
    writer.beginTrack(&track);
    // The arguments are the number of copies, then the events and the bytes of one copy.
    EXPECT_TRUE(writer.fits(1000, 3, 21));
    // A track just begun has room for exactly this many events and not one more.
    EXPECT_TRUE(writer.fits(TrackWriter::kMaxScoreEvents - 49, 1, 0));
    EXPECT_FALSE(writer.fits(TrackWriter::kMaxScoreEvents - 48, 1, 0));
    // 2^62 copies of 4 events would wrap around to 0 when multiplied.
    EXPECT_FALSE(writer.fits(uint64_t(1) << 62, 4, 0));
    EXPECT_FALSE(writer.fits(uint64_t(1) << 62, 0, 4));
    // Bytes alone: the file's 2^31 bytes give out before the track's 2^32.
    EXPECT_FALSE(writer.fits(TrackWriter::kMaxFileBytes / 2, 0, 2));
    // No copies need no room, however large one copy would be.
    EXPECT_TRUE(writer.fits(0, 1u << 28, 1u << 30));
}

TEST(TrackWriter, WithoutATrackEventsAreDropped) {
    FileIO* noLog = nullptr;
    SourceMap* noSources = nullptr;
    TrackWriter writer(noLog, noSources);
    writer.reset();
    writer.beginTrack(nullptr);
    // The event is held by a unique_ptr, so dropping it also frees it.
    writer.append(std::make_unique<MidiNoteOn>());
    EXPECT_FALSE(writer.hasTrack());
    EXPECT_EQ(writer.size(), 0u);
}

} // namespace
