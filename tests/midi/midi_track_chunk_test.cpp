/*
 * Tests a track both as a list of events and as a chunk in a file. Events enter through push_back
 * and come out either as a plain TrackEvent from event() or as a message object from operator[],
 * and many cases check that the two views agree after changes, copies and erasures. Channel
 * messages are held as records and other events as objects, so tests that mix them cover both
 * kinds of storage. Helpers build single events, wrap raw event bytes in a chunk header and turn
 * tracks into bytes and back, and failures are compared by exception number.
 */
#include "midi/MidiTrackChunk.h"

#include "MemoryFileIO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <tuple>
#include <typeinfo>
#include <vector>

namespace {

MidiNoteOn* noteOn(uint32_t delay, unsigned char key, unsigned char velocity,
                   unsigned char channel = 0) {
    auto* m = new MidiNoteOn;
    m->setDelay(delay);
    m->setChannel(channel);
    m->setKey(key);
    m->setDynamic(velocity);
    return m;
}

MidiNoteOff* noteOff(uint32_t delay, unsigned char key, unsigned char velocity) {
    auto* m = new MidiNoteOff;
    m->setDelay(delay);
    m->setKey(key);
    m->setDynamic(velocity);
    return m;
}

MidiMetaEvent* text(uint32_t delay, unsigned char type, const char* s) {
    auto* m = new MidiMetaEvent;
    m->setDelay(delay);
    m->setType(type);
    m->setContent(MString(s));
    return m;
}

MidiMetaSetTempo* tempo(uint32_t delay, uint32_t microseconds) {
    auto* m = new MidiMetaSetTempo;
    m->setDelay(delay);
    m->setTempo(microseconds);
    return m;
}

Bytes written(const MidiTrackChunk& t) {
    MemoryFileIO file;
    file << t;
    return file.bytes();
}

// An exception from the read leaves this function and the partly filled track is lost with it.
// Tests that look at the events read before a failure therefore use their own track and stream.
MidiTrackChunk readTrack(const Bytes& bytes) {
    MemoryFileIO file(bytes);
    MidiTrackChunk t;
    file >> t;
    return t;
}

Bytes chunk(const Bytes& events) {
    // Just the lowest length byte is filled in, so the events may take at most 255 bytes. No end
    // of track is added, which the reader accepts because the chunk length tells it where to stop.
    Bytes b{'M', 'T', 'r', 'k', 0, 0, 0, static_cast<unsigned char>(events.size())};
    for (unsigned char e : events) {
        b.push_back(e);
    }
    return b;
}

TEST(MidiTrackChunk, EmptyTrackWritesOnlyTheEndOfTrack) {
    MidiTrackChunk t;
    EXPECT_EQ(written(t),
              (Bytes{0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x04, 0x00, 0xFF, 0x2F, 0x00}));
}

TEST(MidiTrackChunk, NotesWriteAndReadBack) {
    MidiTrackChunk t;
    t.push_back(noteOn(0, 60, 100));
    t.push_back(noteOff(480, 60, 64));
    // The length 0x0D is 13: four bytes for the note-on, five for the note-off, whose delay of 480
    // takes the two bytes 0x83 0x60, and four for the end of track.
    const Bytes expected{0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x90, 0x3C,
                         0x64, 0x83, 0x60, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(written(t), expected);
    EXPECT_EQ(written(t), expected) << "writing does not change the track";

    MidiTrackChunk back = readTrack(expected);
    ASSERT_EQ(back.size(), 2u) << "the end-of-track event is dropped";
    auto* on = dynamic_cast<MidiNoteOn*>(&back[0]);
    auto* off = dynamic_cast<MidiNoteOff*>(&back[1]);
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(on->delay().value(), 0u);
    EXPECT_EQ(on->key(), 60);
    EXPECT_EQ(on->dynamic(), 100);
    EXPECT_EQ(off->delay().value(), 480u);
    EXPECT_EQ(off->dynamic(), 64);
}

TEST(MidiTrackChunk, TrackEndingWithEndOfTrackGetsNoSecondOne) {
    MidiTrackChunk t;
    t.push_back(noteOn(0, 60, 100));
    auto* eot = new MidiMetaEndOfTrack;
    eot->setDelay(10);
    t.push_back(eot);
    // The delay 0x0A shows that the track's own end event was written, as the one added by the
    // writer would have delay 0.
    EXPECT_EQ(written(t), chunk({0x00, 0x90, 0x3C, 0x64, 0x0A, 0xFF, 0x2F, 0x00}));
}

TEST(MidiTrackChunk, RunningStatusRepeatsTheLastStatus) {
    // After the delay 0x10 comes 0x3C, which is below 0x80 and so no status byte. The reader takes
    // 0x90 again and uses 0x3C and 0x00 as key and velocity.
    MidiTrackChunk t = readTrack(chunk({0x00, 0x90, 0x3C, 0x64, 0x10, 0x3C, 0x00}));
    ASSERT_EQ(t.size(), 2u);
    auto* second = dynamic_cast<MidiNoteOn*>(&t[1]);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->delay().value(), 16u);
    EXPECT_EQ(second->key(), 60);
    EXPECT_EQ(second->dynamic(), 0);

    // The running status starts as note-on, channel 0.
    MidiTrackChunk fromStart = readTrack(chunk({0x00, 0x3C, 0x64}));
    ASSERT_EQ(fromStart.size(), 1u);
    EXPECT_EQ(fromStart[0].status(), 0x90);

    // A control change on channel 5 repeated without its status byte.
    MidiTrackChunk cc = readTrack(chunk({0x00, 0xB5, 0x07, 0x64, 0x00, 0x0A, 0x40}));
    ASSERT_EQ(cc.size(), 2u);
    auto* pan = dynamic_cast<MidiControlChange*>(&cc[1]);
    ASSERT_NE(pan, nullptr);
    EXPECT_EQ(pan->channel(), 5);
    EXPECT_EQ(pan->control(), 10);

    // System messages and meta events set the running status as well: a data
    // byte after them starts another event of the same kind.
    MidiTrackChunk meta = readTrack(chunk({0x00, 0xFF, 0x01, 0x01, 'a', 0x05, 0x03, 0x01, 'b'}));
    // In the repeated event 0x05 is the delay and 0x03 the type, so a plain text is followed by a
    // track name with the content "b". The type is read anew, as it is not part of the running
    // status.
    ASSERT_EQ(meta.size(), 2u);
    EXPECT_EQ(meta.runningStatus(), 0xFF);
    ASSERT_TRUE(isMidiMetaEvent(meta[1], 0x03));
    EXPECT_EQ(meta[1].delay().value(), 5u);
    EXPECT_STREQ(meta.titel().c_str(), "b");

    // The second message starts with 0x41 after a delay of 2 and is closed at once by 0xF7, so it
    // has a manufacturer but no content.
    MidiTrackChunk sysex = readTrack(chunk({0x00, 0xF0, 0x43, 0x01, 0xF7, 0x02, 0x41, 0xF7}));
    ASSERT_EQ(sysex.size(), 2u);
    auto* again = dynamic_cast<MidiSystemExclusive*>(&sysex[1]);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->manufacturer(), 0x41);
    EXPECT_EQ(again->length().value(), 0u);

    // A clock reads no data byte: the one that repeated its status is the
    // next delay.
    MidiTrackChunk clock = readTrack(chunk({0x00, 0xF8, 0x03, 0x05, 0xFC}));
    ASSERT_EQ(clock.size(), 3u);
    EXPECT_EQ(clock[1].status(), 0xF8);
    EXPECT_EQ(clock[1].delay().value(), 3u);
    EXPECT_EQ(clock[2].status(), 0xFC);
    EXPECT_EQ(clock[2].delay().value(), 5u);
}

TEST(MidiTrackChunk, ReadsEveryKindOfEvent) {
    MidiTrackChunk t = readTrack(chunk({
        0x00, 0xA1, 0x3C, 0x10,             // key pressure
        0x00, 0xC2, 0x05,                   // program change
        0x00, 0xD3, 0x40,                   // channel pressure
        0x00, 0xE4, 0x00, 0x40,             // pitch bend
        0x00, 0xF0, 0x43, 0x01, 0xF7,       // system exclusive
        0x00, 0xF1, 0x11,                   // time code
        0x00, 0xF2, 0x2C, 0x02,             // song position
        0x00, 0xF3, 0x02,                   // song select
        0x00, 0xF6,                         // tune request
        0x00, 0xF8, 0x00, 0xFA, 0x00, 0xFB, // clock, start, continue
        0x00, 0xFC, 0x00, 0xFE,             // stop, active sensing
        0x00, 0xFF, 0x03, 0x01, 'x',        // track name
    }));
    // status() leaves out the channel of a channel message, so the 0xA1 of the chunk is compared
    // with 0xA0. The running status of a track does keep the channel.
    const unsigned char status[] = {0xA0, 0xC0, 0xD0, 0xE0, 0xF0, 0xF1, 0xF2, 0xF3,
                                    0xF6, 0xF8, 0xFA, 0xFB, 0xFC, 0xFE, 0xFF};
    ASSERT_EQ(t.size(), 15u);
    for (size_t i = 0; i < 15; ++i) {
        EXPECT_EQ(t[i].status(), status[i]) << i;
    }
    EXPECT_EQ(dynamic_cast<MidiPitchBendChange&>(t[3]).channel(), 4);
    // The low seven bits come first in the file: 0x00 and 0x40 give 0x40 * 128 = 8192, the middle
    // of the range.
    EXPECT_EQ(dynamic_cast<MidiPitchBendChange&>(t[3]).pitchBend(), 8192);
    EXPECT_STREQ(t.titel().c_str(), "x");
}

TEST(MidiTrackChunk, UndefinedStatusBytesThrow36) {
    for (unsigned char status : {0xF4, 0xF5, 0xF9, 0xFD}) {
        EXPECT_EQ(thrownId([&] { readTrack(chunk({0x00, status})); }), 36u) << int(status);
    }
}

TEST(MidiTrackChunk, OneStrayByteBeforeTheChunkIsSkipped) {
    Bytes one = chunk({0x00, 0x90, 0x3C, 0x64});
    one.insert(one.begin(), 0x00);
    EXPECT_EQ(readTrack(one).size(), 1u);

    // With one stray byte the name is found one place later. With two, neither the first four
    // bytes nor the four from the second on spell MTrk, and the read ends with 35.
    Bytes two = one;
    two.insert(two.begin(), 0x00);
    EXPECT_EQ(thrownId([&] { readTrack(two); }), 35u);
    EXPECT_EQ(thrownId([&] { readTrack({'M', 'T', 'h', 'd', 0, 0, 0, 0}); }), 35u);
}

TEST(MidiTrackChunk, ReadingReplacesTheEventsAndRemovesOnlyTheLastEndOfTrack) {
    MidiTrackChunk t;
    t.push_back(noteOn(0, 1, 1));
    // An end-of-track event in the middle stays, and so does the first of two
    // at the end, with its delay and content; only the closing one goes.
    MemoryFileIO file(chunk({0x00, 0xFF, 0x2F, 0x00, 0x00, 0x90, 0x3C, 0x64, 0x07, 0xFF, 0x2F, 0x03,
                             1, 2, 3, 0x05, 0xFF, 0x2F, 0x00}));
    file >> t;
    ASSERT_EQ(t.size(), 3u);
    EXPECT_TRUE(isMidiMetaEvent(t[0], 0x2F));
    EXPECT_EQ(t[1].status(), 0x90);
    ASSERT_TRUE(isMidiMetaEvent(t[2], 0x2F));
    EXPECT_EQ(t[2].delay().value(), 7u);
    EXPECT_EQ(asMidiMetaEvent(t[2])->bytes(), (Bytes{1, 2, 3}));
    // The delay of 5 on the dropped event goes with it, so the length ends at the kept one: 0 + 0
    // + 7.
    EXPECT_EQ(t.length(), 7u);
    EXPECT_EQ(t.endOfTracksDropped(), 1u);

    // Written again, the kept one closes the chunk without a second one.
    EXPECT_EQ(written(t), chunk({0x00, 0xFF, 0x2F, 0x00, 0x00, 0x90, 0x3C, 0x64, 0x07, 0xFF, 0x2F,
                                 0x03, 1, 2, 3}));
    // A missing end of track is no error. The count of dropped events is what tells the two kinds
    // of chunk apart after reading.
    EXPECT_EQ(readTrack(chunk({0x00, 0x90, 0x3C, 0x64})).endOfTracksDropped(), 0u);
}

TEST(MidiTrackChunk, EndIsTestedOnlyBetweenEvents) {
    // The length says 3, but the event is read to its end; the next bytes
    // stay unread.
    Bytes b{'M', 'T', 'r', 'k', 0, 0, 0, 3, 0x00, 0x90, 0x3C, 0x64, 0x99};
    MemoryFileIO file(b);
    MidiTrackChunk t;
    file >> t;
    ASSERT_EQ(t.size(), 1u);
    // Eight bytes of chunk header and four of the note: the reader has passed the announced end at
    // 11 and stops before 0x99.
    EXPECT_EQ(file.position(), 12u);
}

TEST(MidiTrackChunk, FailedReadKeepsTheEventsReadBefore) {
    MidiTrackChunk t;
    // The note is complete before the undefined status 0xF4 stops the read, so it has already been
    // added when the exception leaves.
    MemoryFileIO file(chunk({0x00, 0x90, 0x3C, 0x64, 0x00, 0xF4, 0x00}));
    EXPECT_EQ(thrownId([&] { file >> t; }), 36u);
    EXPECT_EQ(t.size(), 1u);
}

TEST(MidiTrackChunk, MergeInterleavesByAbsoluteTime) {
    MidiTrackChunk a;
    a.push_back(noteOn(0, 1, 1));   // A1 at 0
    a.push_back(noteOn(480, 2, 1)); // A2 at 480
    MidiTrackChunk b;
    b.push_back(noteOn(240, 3, 1)); // B1 at 240
    b.push_back(noteOn(240, 4, 1)); // B2 at 480
    const Bytes otherBefore = written(b);

    a |= b;
    ASSERT_EQ(a.size(), 4u);
    // The absolute times are 0, 240, 480 and 480. A2 now follows B1, so its delay shrinks from 480
    // to 240. At 480 the event of the left track goes first, and B2 comes after it with delay 0.
    const int keys[] = {1, 3, 2, 4};
    const uint32_t delays[] = {0, 240, 240, 0};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(dynamic_cast<MidiNoteOn&>(a[i]).key(), keys[i]);
        EXPECT_EQ(a[i].delay().value(), delays[i]);
    }
    EXPECT_EQ(written(b), otherBefore) << "the other track is unchanged";
}

TEST(MidiTrackChunk, MergeWithEmptyTracks) {
    MidiTrackChunk filled;
    filled.push_back(noteOn(10, 60, 1));
    filled.push_back(text(5, 0x03, "name"));
    MidiTrackChunk empty;

    MidiTrackChunk target;
    target |= filled;
    EXPECT_EQ(written(target), written(filled));
    ASSERT_EQ(target.size(), 2u);
    // The merge must copy, because target and filled each live on and may be changed or destroyed
    // apart from each other.
    EXPECT_NE(&target[0], &filled[0]) << "copies, not shared events";

    const Bytes before = written(filled);
    filled |= empty;
    EXPECT_EQ(written(filled), before);
}

TEST(MidiTrackChunk, MergeMatchesSortingByTimeOnRandomTracks) {
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        MidiTrackChunk a;
        MidiTrackChunk b;
        std::vector<std::tuple<uint32_t, int, int>> expected; // time, side, index
        for (int side = 0; side < 2; ++side) {
            MidiTrackChunk& t = side == 0 ? a : b;
            uint32_t now = 0;
            // Up to 29 notes and sometimes none, so merges with an empty side turn up as well.
            const int n = static_cast<int>(random() % 30);
            for (int i = 0; i < n; ++i) {
                // About one delay in three is set to 0, which makes events share a tick often
                // enough to test the order of ties.
                const uint32_t d = random() % 3 == 0 ? 0 : random() % 100;
                now += d;
                // The velocity tells the side, 1 for left and 2 for right, and the key is the
                // index within that side, so each merged note can be traced back to where it came
                // from.
                t.push_back(noteOn(d, static_cast<unsigned char>(i), side == 0 ? 1 : 2));
                expected.emplace_back(now, side, i);
            }
        }
        // The left track's entries were added first. A stable sort by time alone therefore keeps
        // them ahead of right-hand ones at the same tick, which is the rule the merge follows; an
        // unstable sort could mix them.
        std::stable_sort(expected.begin(), expected.end(), [](const auto& x, const auto& y) {
            return std::get<0>(x) < std::get<0>(y);
        });
        a |= b;
        ASSERT_EQ(a.size(), expected.size());
        uint32_t now = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            const auto& note = dynamic_cast<MidiNoteOn&>(a[i]);
            // Summing the merged delays gives back absolute times, so a delay not adjusted to its
            // new neighbour would shift all later events.
            now += note.delay().value();
            EXPECT_EQ(now, std::get<0>(expected[i]));
            EXPECT_EQ(note.dynamic(), std::get<1>(expected[i]) + 1);
            EXPECT_EQ(note.key(), std::get<2>(expected[i]));
        }
    }
}

TEST(MidiTrackChunk, LengthInTicksAndMilliseconds) {
    MidiTrackChunk t;
    t.push_back(noteOn(0, 1, 1));
    t.push_back(noteOn(480, 1, 1));
    t.push_back(noteOn(480, 1, 1));
    EXPECT_EQ(t.length(), 960u);

    MidiTrackChunk single;
    single.push_back(noteOn(960, 1, 1));
    // With a division as argument the length is in milliseconds, without one it is in ticks.
    EXPECT_EQ(single.length(480), 999u) << "1041 microseconds per tick, truncated";
    EXPECT_EQ(MidiTrackChunk().length(480), 0u);
}

TEST(MidiTrackChunk, TempoEventsChangeTheMillisecondsOfTheEventsAfterThem) {
    MidiTrackChunk t;
    t.push_back(tempo(480, 1000000)); // its own delay at the default 500000
    t.push_back(noteOn(480, 1, 1));   // 480 ticks at 1000000 per quarter
    // 480 * 1041 / 1000 = 499, then 480 * 2083 / 1000 = 999.
    EXPECT_EQ(t.length(480), 499u + 999u);

    // The slowest tempo at one tick per quarter note: 16777215 microseconds
    // per tick. 1000 ticks last 16777215 ms, although the product 1000 x
    // 16777215 needs more than 32 bits (in 32 bits it would wrap to 3892313112
    // and give 3892313 ms).
    MidiTrackChunk slow;
    slow.push_back(tempo(0, 0xFFFFFF));
    slow.push_back(noteOn(1000, 1, 1));
    EXPECT_EQ(slow.length(1), 16777215u);
    EXPECT_EQ(slow.length(0), 0u) << "no division, no time";
}

TEST(MidiTrackChunk, TitleAndCopyrightAreTheFirstMatchingTexts) {
    MidiTrackChunk t;
    EXPECT_STREQ(t.titel().c_str(), "");
    EXPECT_STREQ(t.copyright().c_str(), "");
    t.push_back(text(0, 0x01, "just text"));
    t.push_back(text(0, 0x03, "Fugue"));
    t.push_back(text(0, 0x02, "(c) us"));
    t.push_back(text(0, 0x03, "second name"));
    EXPECT_STREQ(t.titel().c_str(), "Fugue");
    EXPECT_STREQ(t.copyright().c_str(), "(c) us");
}

TEST(MidiTrackChunk, AssignmentCopiesEventsAndRunningStatus) {
    MidiTrackChunk source = readTrack(chunk({0x00, 0xC1, 0x05}));
    // The channel is part of the running status here. It is state left by the last read, and the
    // assignment has to carry it over together with the events.
    EXPECT_EQ(source.runningStatus(), 0xC1);
    MidiTrackChunk target;
    target.push_back(noteOn(0, 9, 9));
    target = source;
    ASSERT_EQ(target.size(), 1u);
    EXPECT_EQ(target.runningStatus(), 0xC1);
    EXPECT_EQ(written(target), written(source));
    EXPECT_NE(&target[0], &source[0]);
}

TEST(MidiTrackChunk, EraseAndRandomAccess) {
    MidiTrackChunk t;
    t.push_back(noteOn(0, 1, 1));
    t.push_back(noteOn(0, 2, 1));
    t.push_back(noteOn(0, 3, 1));
    t.erase(t.begin() + 1);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(dynamic_cast<MidiNoteOn&>(t[1]).key(), 3);
    t.erase(size_t{0});
    EXPECT_EQ(dynamic_cast<MidiNoteOn&>(t.at(0)).key(), 3);
    // An index beyond the end gives the standard library's exception, not one with an identifier,
    // so thrownId is not used here.
    EXPECT_THROW(t.at(1), std::out_of_range);
}

TEST(MidiTrackChunk, ErasingAnEventHeldAsAnObjectLeavesTheObjectsBehindItTheirEvents) {
    // Texts are held as objects, notes as records between them.
    MidiTrackChunk t;
    for (const char* s : {"a", "b", "c"}) {
        t.push_back(text(1, MidiMetaEvent::typeText, s));
        t.push_back(noteOn(2, 60, 90));
    }
    const Bytes before = written(t);
    // An event without a text shows as a dot, so the six events built above would read "a.b.c.".
    // Positions of texts and notes can thus be checked in a single string.
    auto texts = [&t] {
        std::string seen;
        for (const TrackEvent e : t)
            seen += e.meta() ? e.meta()->content().c_str() : ".";
        return seen;
    };
    t.erase(size_t{0});
    EXPECT_EQ(texts(), ".b.c.");
    // After the first erasure index 1 is the text "b". Removing it leaves two notes side by side,
    // and "c" must still be found by the event behind them.
    t.erase(size_t{1});
    EXPECT_EQ(texts(), "..c.");
    t.push_back(text(3, MidiMetaEvent::typeText, "d"));
    EXPECT_EQ(texts(), "..c.d");
    // Index 2 counts events and not texts. Two texts in front of "c" are gone by now, so a track
    // that failed to adjust its link to the objects would hand out the wrong one.
    EXPECT_STREQ(dynamic_cast<MidiMetaEvent&>(t[2]).content().c_str(), "c");
    EXPECT_EQ(written(readTrack(written(t))), written(t));
    EXPECT_NE(written(t), before);
}

TEST(MidiTrackChunk, WritingASystemResetThrows39) {
    MidiTrackChunk t;
    // A system reset has the status 0xFF, which in a file opens a meta event, so it cannot be
    // stored and the write refuses it.
    t.push_back(new MidiSystemReset);
    MemoryFileIO file;
    EXPECT_EQ(thrownId([&] { file << t; }), 39u);
}

TEST(MidiTrackChunk, AnEventThatCannotBeWrittenLeavesTheEventsBeforeItInTheFile) {
    MidiTrackChunk t;
    t.push_back(noteOn(0, 60, 100));
    t.push_back(noteOff(480, 60, 64));
    auto* reset = new MidiSystemReset;
    reset->setDelay(5);
    t.push_back(reset);
    // This note is missing from the expected bytes below, because writing stops at the first event
    // that fails.
    t.push_back(noteOn(0, 62, 100));
    MemoryFileIO file;
    EXPECT_EQ(thrownId([&] { file << t; }), 39u);
    // The length is still 0: the chunk was never finished. The delay of the
    // failing event is written before the event itself.
    const Bytes expected{0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x00, 0x00,
                         0x90, 0x3C, 0x64, 0x83, 0x60, 0x80, 0x3C, 0x40, 0x05};
    EXPECT_EQ(file.bytes(), expected);
}

TEST(MidiTrackChunk, ATrackOfManyBytesIsWrittenWholeWithItsLength) {
    // About 200000 bytes: delays of one, two and three bytes.
    MidiTrackChunk t;
    // The two notes of one turn use neighbouring entries, and the index runs through all three, so
    // delays of each byte count come before both note-ons and note-offs.
    const uint32_t delays[] = {0, 300, 20000};
    for (int i = 0; i < 40000; ++i) {
        const unsigned char key = static_cast<unsigned char>(i % 128);
        t.push_back(noteOn(delays[i % 3], key, 100));
        t.push_back(noteOff(delays[(i + 1) % 3], key, 64));
    }
    const Bytes bytes = written(t);
    ASSERT_GT(bytes.size(), 200000u);
    // The length is stored high byte first and needs the third byte here, being far above 65535.
    // It leaves out the eight bytes of chunk name and length field, hence the - 8 below.
    const uint32_t length = (uint32_t(bytes[4]) << 24) | (uint32_t(bytes[5]) << 16) |
                            (uint32_t(bytes[6]) << 8) | bytes[7];
    EXPECT_EQ(length, bytes.size() - 8);
    MidiTrackChunk back = readTrack(bytes);
    ASSERT_EQ(back.size(), t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        const auto& want = dynamic_cast<const MidiKeyMessage&>(t[i]);
        const auto* got = dynamic_cast<const MidiKeyMessage*>(&back[i]);
        // The pointer form of the cast lets the test name the event that came back as another
        // class, where the reference form would just throw.
        ASSERT_NE(got, nullptr) << "event " << i;
        ASSERT_EQ(got->status(), want.status()) << "event " << i;
        ASSERT_EQ(got->delay(), want.delay()) << "event " << i;
        ASSERT_EQ(got->key(), want.key()) << "event " << i;
        ASSERT_EQ(got->dynamic(), want.dynamic()) << "event " << i;
    }
}

// One message of every channel kind at the edges of its values, and events
// the track keeps as objects.
std::vector<std::unique_ptr<MidiMessage>> everyKind() {
    std::vector<std::unique_ptr<MidiMessage>> all;
    all.emplace_back(noteOn(0, 127, 127, 15));
    // 0x0FFFFFFF is the longest delay a file can hold and takes four bytes.
    all.emplace_back(noteOff(0x0FFFFFFF, 0, 0));
    auto pressure = std::make_unique<MidiKeyPressure>();
    pressure->setChannel(3);
    pressure->setKey(64);
    pressure->setDynamic(1);
    all.push_back(std::move(pressure));
    auto control = std::make_unique<MidiControlChange>();
    // From here on the delays sit where the byte count grows: 127 still takes one byte, 128 takes
    // two, 16384 three and 1 << 21 four.
    control->setDelay(MidiDelay(127));
    control->setChannel(9);
    control->setControl(7);
    control->setValue(100);
    all.push_back(std::move(control));
    auto program = std::make_unique<MidiProgramChange>();
    program->setDelay(MidiDelay(128));
    program->setChannel(1);
    program->setProgram(127);
    all.push_back(std::move(program));
    auto channelPressure = std::make_unique<MidiChannelPressure>();
    channelPressure->setChannel(14);
    channelPressure->setPressure(90);
    all.push_back(std::move(channelPressure));
    // Lowest, middle and highest value of the 14-bit range.
    for (uint16_t bend : {uint16_t(0), uint16_t(8192), uint16_t(0x3FFF)}) {
        auto b = std::make_unique<MidiPitchBendChange>();
        b->setDelay(MidiDelay(1u << 21));
        b->setChannel(2);
        b->setPitchBend(bend);
        all.push_back(std::move(b));
    }
    all.emplace_back(text(16384, MidiMetaEvent::typeTrackName, "name"));
    auto sysex = std::make_unique<MidiSystemExclusive>();
    sysex->setDelay(MidiDelay(3));
    all.push_back(std::move(sysex));
    all.emplace_back(new MidiSongSelect);
    all.emplace_back(tempo(0, 500000));
    return all;
}

// The bytes of the events as each message writes itself.
Bytes eventBytes(const std::vector<std::unique_ptr<MidiMessage>>& messages) {
    MemoryFileIO file;
    for (const auto& m : messages) {
        // fileOut writes the message without its delay, so the delay has to go out first to give
        // the order found in a chunk.
        file << m->delay();
        m->fileOut(file);
    }
    return file.bytes();
}

TEST(MidiTrackChunk, EveryKindOfEventKeepsItsValuesAndBytes) {
    const auto messages = everyKind();
    MidiTrackChunk t;
    for (const auto& m : messages)
        t.push_back(m->copy());
    ASSERT_EQ(t.size(), messages.size());
    const Bytes all = written(t);
    // The chunk is its header, the events as the messages write themselves
    // and the end of the track.
    Bytes expected = eventBytes(messages);
    // The eight header bytes are borrowed from the result itself. This comparison therefore covers
    // the events and the end of track, but not the length field.
    expected.insert(expected.begin(), all.begin(), all.begin() + 8);
    for (unsigned char b : {0x00, 0xFF, 0x2F, 0x00})
        expected.push_back(b);
    EXPECT_EQ(all, expected);

    for (size_t i = 0; i < messages.size(); ++i) {
        const MidiMessage& want = *messages[i];
        const TrackEvent e = t.event(i);
        EXPECT_EQ(e.delay, want.delay().value()) << i;
        EXPECT_EQ(e.kind(), want.status()) << i;
        // The message pointer tells the two kinds of storage apart: null for a channel message,
        // whose values are in the event itself, and set for one kept as an object.
        EXPECT_EQ(e.isChannel(), e.message == nullptr) << i;
        // The message made from the event, and the one the track hands out,
        // are of the class of the original and write its bytes.
        EXPECT_EQ(fileBytes(*e.toMessage()), fileBytes(want)) << i;
        // operator[] hands out an object for a channel message too, though event() gave it without
        // one. The write after the loop checks that asking for these objects has not changed the
        // bytes.
        const MidiMessage& handed = t[i];
        EXPECT_EQ(typeid(handed), typeid(want)) << i;
        EXPECT_EQ(fileBytes(handed), fileBytes(want)) << i;
        EXPECT_EQ(handed.delay(), want.delay()) << i;
    }
    EXPECT_EQ(written(t), all) << "events handed out as objects write the same bytes";
}

TEST(MidiTrackChunk, AnEventHandedOutAsAnObjectStaysTheTracksEvent) {
    MidiTrackChunk t;
    t.push_back(noteOn(0, 60, 100));
    t.push_back(noteOn(5, 62, 100));
    auto& second = dynamic_cast<MidiNoteOn&>(t[1]);
    // Many more events: the first block grows and later blocks are added.
    for (int i = 0; i < 20000; ++i)
        t.push_back(noteOff(1, static_cast<unsigned char>(i % 128), 0));
    EXPECT_EQ(&t[1], &second) << "the reference stays valid while events are appended";
    second.setDynamic(33);
    second.setDelay(MidiDelay(7));
    // event() has to show what was set through the reference, so an event handed out as an object
    // must not go on using values stored before.
    EXPECT_EQ(t.event(1).dynamic(), 33);
    EXPECT_EQ(t.event(1).delay, 7u);
    // Changes through the track reach the object, and the other way round.
    t.setDynamic(1, 44);
    t.setDelay(1, MidiDelay(9));
    EXPECT_EQ(second.dynamic(), 44);
    EXPECT_EQ(second.delay().value(), 9u);
    // Event 0 has not been handed out as an object, so these two calls cover the setters on an
    // event still in its plain form.
    t.setDynamic(0, 12);
    t.setDelay(0, MidiDelay(3));
    const Bytes bytes = written(t);
    // Delay 3, note-on, key 60, velocity 12, then delay 9, note-on, key 62, velocity 44, then the
    // first appended note-off with its delay of 1. The changes by reference and by track both end
    // up in the file.
    const Bytes start{0x03, 0x90, 60, 12, 0x09, 0x90, 62, 44, 0x01, 0x80, 0, 0};
    EXPECT_TRUE(std::equal(start.begin(), start.end(), bytes.begin() + 8));
    // 128 no longer fits into the seven bits of a data byte. The range is tested before anything
    // is stored, so the event keeps its 12.
    EXPECT_EQ(thrownId([&] { t.setDynamic(0, 128); }), 13u);
    EXPECT_EQ(t.event(0).dynamic(), 12) << "a refused velocity keeps the old one";
}

TEST(MidiTrackChunk, EventsAcrossBlocksCopyEraseAndAppendFromTheirOwnTrack) {
    // Event i is a note-on whose key and delay tell its index, with a text
    // every 1000 events; enough for three blocks.
    constexpr size_t kCount = 20000;
    MidiTrackChunk t;
    for (size_t i = 0; i < kCount; ++i) {
        if (i % 1000 == 999)
            t.push_back(text(static_cast<uint32_t>(i), MidiMetaEvent::typeText, "mark"));
        else
            t.push_back(noteOn(static_cast<uint32_t>(i), static_cast<unsigned char>(i % 128), 1));
    }
    // Events [from, to) are the original ones shift places later.
    auto check = [](const MidiTrackChunk& track, size_t from, size_t to, size_t shift) {
        for (size_t i = from; i < to; ++i) {
            const size_t original = i + shift;
            const TrackEvent e = track.event(i);
            ASSERT_EQ(e.delay, original) << i;
            // Besides the delay, the kind of storage is compared, which would reveal a text and a
            // note that had changed places.
            ASSERT_EQ(e.message != nullptr, original % 1000 == 999) << i;
            if (!e.message) {
                ASSERT_EQ(e.key(), original % 128) << i;
            }
        }
    };
    check(t, 0, kCount, 0);
    MidiTrackChunk copy = t;
    EXPECT_EQ(written(copy), written(t));
    const MidiTrackChunk moved = std::move(copy);
    EXPECT_EQ(written(moved), written(t));
    EXPECT_TRUE(copy.empty()) << "a track moved from is left without events";
    // The moved-from track is not just empty but usable: a new event lands at index 0, with
    // nothing left over from before the move.
    copy.push_back(noteOn(0, 1, 1));
    EXPECT_EQ(copy.event(0).key(), 1);

    // Erasing a text moves every later event, and every later text, down.
    t.erase(size_t{999});
    // After the first erasure index 8191 holds the original event 8192, a note. One object and one
    // record are thus removed, and from here on events lie two places below their original index.
    t.erase(size_t{8191});
    ASSERT_EQ(t.size(), kCount - 2);
    check(t, 0, 999, 0);
    check(t, 999, 8191, 1);
    check(t, 8191, t.size(), 2);
    const MidiMetaEvent* mark = asMidiMetaEvent(t[1998]); // the text that was event 1999
    ASSERT_NE(mark, nullptr);
    EXPECT_STREQ(mark->content().c_str(), "mark");

    // A copy of a track's own event, appended while its first block grows.
    MidiTrackChunk small;
    for (int i = 0; i < 16; ++i)
        small.push_back(noteOn(0, static_cast<unsigned char>(i), 1));
    small.push_back(text(0, MidiMetaEvent::typeText, "x"));
    // Source and target are the same track, so the event must be read correctly even if the append
    // moves the storage it lies in. The last argument replaces the delay of the original.
    small.appendCopy(small, 3, MidiDelay(8));
    // Index 16 is the text. Its copy must be an event of its own, which the comparison of the two
    // addresses checks at the end.
    small.appendCopy(small, 16, MidiDelay(9));
    EXPECT_EQ(small.event(17).key(), 3);
    EXPECT_EQ(small.event(17).delay, 8u);
    ASSERT_NE(asMidiMetaEvent(small[18]), nullptr);
    EXPECT_STREQ(asMidiMetaEvent(small[18])->content().c_str(), "x");
    EXPECT_EQ(small.event(18).delay, 9u);
    EXPECT_NE(&small[18], &small[16]);
}

TEST(MidiTrackChunk, ADelayNoFileCanHoldIsRefusedAtTheDoor) {
    // The record's top bit tells an object from a channel message: a delay
    // reaching it would make a note's bytes an index into the objects.
    MidiTrackChunk t;
    t.push_back(noteOn(0, 60, 100));
    // A TrackEvent carries a message pointer, so the marker is kept until the end of the test.
    const std::unique_ptr<MidiMetaEvent> marker(text(0, MidiMetaEvent::typeText, "m"));
    struct Case {
        uint32_t delay;
        bool channel;
    };
    // The first two delays reach the top bit. maximum + 1 leaves it clear and is still refused, so
    // the limit is that of the file format and not just that of the record.
    const Case refused[] = {{0x80000000u, true},
                            {0xFFFFFFFFu, true},
                            {MidiDelay::maximum + 1, true},
                            {0x80000000u, false},
                            {MidiDelay::maximum + 1, false}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.delay);
        TrackEvent e =
            c.channel ? TrackEvent{c.delay, 0x91, 62, 90, nullptr} : TrackEvent::of(*marker);
        // The delay of a TrackEvent is a plain number that takes any value, unlike a MidiDelay,
        // which checks its range when it is made. The test for the limit therefore falls to
        // push_back.
        e.delay = c.delay;
        EXPECT_EQ(thrownId([&] { t.push_back(e); }), 10u);
        EXPECT_EQ(t.size(), 1u) << "nothing is appended";
    }
    // The limit itself must be accepted for both kinds of event, and the note and the text must
    // keep their kind with such a delay.
    t.push_back(TrackEvent{MidiDelay::maximum, 0x91, 62, 90, nullptr});
    TrackEvent textAtMaximum = TrackEvent::of(*marker);
    textAtMaximum.delay = MidiDelay::maximum;
    t.push_back(textAtMaximum);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t.event(0).key(), 60);
    EXPECT_EQ(t.event(1).delay, MidiDelay::maximum);
    EXPECT_EQ(t.event(1).key(), 62);
    EXPECT_EQ(t.event(2).delay, MidiDelay::maximum);
    ASSERT_NE(t.event(2).meta(), nullptr);
    const MidiTrackChunk back = readTrack(written(t));
    EXPECT_EQ(written(back), written(t));
    EXPECT_EQ(back.event(1).delay, MidiDelay::maximum);
}

TEST(MidiTrackChunk, RepeatedTextsShareAnObjectYetStayEventsOfTheirOwn) {
    MidiTrackChunk t;
    for (uint32_t delay : {1u, 2u, 3u})
        t.push_back(text(delay, MidiMetaEvent::typeText, "a"));
    t.push_back(text(4, MidiMetaEvent::typeText, "b"));
    // Looks at the text through event() and not through operator[], which would hand out a
    // changeable object. Event 1 stays the one event for which that happens in this test.
    auto textOf = [&t](size_t i) { return std::string(t.event(i).meta()->content().c_str()); };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(t.event(i).delay, i + 1) << i;
        EXPECT_EQ(textOf(i), i < 3 ? "a" : "b") << i;
    }
    // The four events differ in their delay although three have the same text, so the delay has to
    // be kept for each event and cannot come from a shared object.
    const Bytes each{0x01, 0xFF, 0x01, 0x01, 'a', 0x02, 0xFF, 0x01, 0x01, 'a',
                     0x03, 0xFF, 0x01, 0x01, 'a', 0x04, 0xFF, 0x01, 0x01, 'b'};
    const Bytes bytes = written(t);
    EXPECT_TRUE(std::equal(each.begin(), each.end(), bytes.begin() + 8));
    EXPECT_EQ(t.event(1).toMessage()->delay().value(), 2u) << "a copy has the event's delay";

    // One of them handed out and changed changes that event alone.
    auto& second = dynamic_cast<MidiMetaEvent&>(t[1]);
    EXPECT_EQ(second.delay().value(), 2u);
    second.setContent(MString("z"));
    second.setDelay(MidiDelay(9));
    EXPECT_EQ(textOf(0), "a");
    EXPECT_EQ(textOf(1), "z");
    EXPECT_EQ(t.event(1).delay, 9u);
    EXPECT_EQ(textOf(2), "a");
    // The setter of the track must touch this event alone: event 0 has the same text and keeps its
    // delay of 1.
    t.setDelay(2, MidiDelay(7));
    EXPECT_EQ(t.event(0).delay, 1u);
    EXPECT_EQ(t.event(2).delay, 7u);

    // Erasing one leaves the others' object; a copy of one is another event.
    t.erase(size_t{0});
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(textOf(0), "z");
    EXPECT_EQ(textOf(1), "a");
    EXPECT_EQ(t.event(1).delay, 7u);
    // The track holds z, a, b at this point. The copy of "a" goes to the end with delay 5 and the
    // original is erased, leaving z, b, a. The copy must keep its text after the event it was made
    // from is gone.
    t.appendCopy(t, 1, MidiDelay(5));
    t.erase(size_t{1});
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(textOf(2), "a");
    EXPECT_EQ(t.event(2).delay, 5u);
    const MidiTrackChunk copy = t;
    EXPECT_EQ(written(copy), written(t));
    EXPECT_EQ(written(readTrack(written(t))), written(t));
}

TEST(MidiTrackChunk, SystemExclusiveInTheFilesFormAndAsOnALine) {
    // What the track holds and whether it writes back the bytes it read.
    struct Case {
        const char* what;
        Bytes events;
        std::vector<std::string> held; // per event: "sx <man> <content>" or "packet <bytes>"
        Bytes writtenAs;               // the events as written again; empty: as read
    };
    auto describe = [](MidiTrackChunk& t) {
        std::vector<std::string> held;
        for (size_t i = 0; i < t.size(); ++i) {
            std::string line;
            char hex[8];
            // The line gives the manufacturer, then "open" if the message was not closed by 0xF7,
            // then the content. The closing byte is not part of the content of such a message,
            // while a packet lists its bytes as they are.
            if (auto* sx = dynamic_cast<MidiSystemExclusive*>(&t[i])) {
                std::snprintf(hex, sizeof hex, "%02X", sx->manufacturer());
                line = std::string("sx ") + hex + (sx->complete() ? "" : " open");
                for (unsigned char b : sx->bytes()) {
                    std::snprintf(hex, sizeof hex, " %02X", b);
                    line += hex;
                }
            } else if (auto* packet = dynamic_cast<MidiExclusivePacket*>(&t[i])) {
                line = "packet";
                for (unsigned char b : packet->bytes()) {
                    std::snprintf(hex, sizeof hex, " %02X", b);
                    line += hex;
                }
            } else {
                std::snprintf(hex, sizeof hex, "%02X", t[i].status());
                line = std::string("status ") + hex;
            }
            held.push_back(line);
        }
        return held;
    };
    // The byte after 0xF0 is a count or, in the line form, already the manufacturer. In the first
    // case the count 5 covers 43 10 4C 00 and the closing F7. In the fifth, 0x43 as a count would
    // ask for 67 bytes, more than the chunk has, so it is taken as the manufacturer and the
    // content runs up to F7.
    const std::vector<Case> cases = {
        {"a whole message with its count",
         {0x00, 0xF0, 0x05, 0x43, 0x10, 0x4C, 0x00, 0xF7, 0x00, 0xC0, 0x05},
         {"sx 43 10 4C 00", "status C0"},
         {}},
        {"a message split into packets",
         {0x00, 0xF0, 0x03, 0x43, 0x01, 0x02, 0x10, 0xF7, 0x02, 0x03, 0xF7},
         {"sx 43 open 01 02", "packet 03 F7"},
         {}},
        {"an escape",
         {0x00, 0xF7, 0x03, 0x01, 0x02, 0x03, 0x00, 0xC0, 0x05},
         {"packet 01 02 03", "status C0"},
         {}},
        {"a first packet whose rest never comes",
         {0x00, 0xF0, 0x03, 0x43, 0x01, 0x02},
         {"sx 43 open 01 02"},
         {}},
        {"a message as on a line, without its count (which would not fit)",
         {0x00, 0xF0, 0x43, 0x01, 0x02, 0xF7, 0x00, 0xC0, 0x05},
         {"sx 43 01 02", "status C0"},
         {0x00, 0xF0, 0x04, 0x43, 0x01, 0x02, 0xF7, 0x00, 0xC0, 0x05}},
        {"as on a line, again in running status",
         {0x00, 0xF0, 0x43, 0x01, 0xF7, 0x02, 0x41, 0xF7},
         {"sx 43 01", "sx 41"},
         {0x00, 0xF0, 0x03, 0x43, 0x01, 0xF7, 0x02, 0xF0, 0x02, 0x41, 0xF7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = chunk(c.events);
        MidiTrackChunk t = readTrack(bytes);
        EXPECT_EQ(describe(t), c.held);
        // The writer adds the end of the track.
        const Bytes& want = c.writtenAs.empty() ? c.events : c.writtenAs;
        const Bytes again = written(t);
        // Eight bytes of chunk header in front and four of the added end of track behind the
        // events.
        ASSERT_EQ(again.size(), 8 + want.size() + 4);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), again.begin() + 8));
        // Even where the bytes have changed, a second read must give the same events, so a file
        // written once stays stable in meaning.
        MidiTrackChunk reread = readTrack(again);
        EXPECT_EQ(describe(reread), c.held) << "read again";
    }
}

} // namespace
