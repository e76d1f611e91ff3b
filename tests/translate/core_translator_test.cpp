// The translator driven the way the reader drives it: tempo track, clock
// and scheduler, channels, notes, chords, ties, tremolo, fermata and cue.
#include "CoreListing.h"
#include "base/Exception.h"
#include "support/TestSupport.h"
#include "support/ThrownId.h"

#include "io/TextFileIO.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using coretest::Harness;
using coretest::listing;
using coretest::notes;
using Lines = std::vector<std::string>;

namespace {

// Controllers 101 and 100 set to 0 select the pitch-bend range as the registered parameter, and
// 8192 is the middle of the 14-bit bend range.
TEST(CoreTranslator, TempoTrackSelectsPitchBendRangeAndCentresEveryChannel) {
    Harness h;
    h.translator.beginScore();
    h.translator.endScore();
    ASSERT_EQ(h.midi.size(), 1u);
    Lines expected{"0 tempo 600000"};
    for (int ch = 0; ch < 16; ++ch) {
        expected.push_back("0 cc " + std::to_string(ch) + " 101 0");
        expected.push_back("0 cc " + std::to_string(ch) + " 100 0");
        expected.push_back("0 bend " + std::to_string(ch) + " 8192");
    }
    EXPECT_EQ(listing(h.midi[0]), expected);
    // The channel cursor is left on 15, so the first sequence, which takes the next enabled
    // channel, wraps round to channel 0.
    EXPECT_EQ(h.state.currentChannel, 15);
}

// A tempo of 0 gives no finite quarter length, so the largest value that fits the three bytes of
// the tempo event is expected, 2^24 - 1.
TEST(CoreTranslator, TempoOfZeroWritesTheSlowestTempo) {
    Harness h;
    h.state.scoreTempo = 0;
    h.translator.beginScore();
    EXPECT_EQ(listing(h.midi[0])[0], "0 tempo 16777215");
}

// A note-off is not written with its note but waits until the clock passes it. The second note
// therefore shows only its note-on until endSequence writes out what is still pending.
TEST(CoreTranslator, TwoQuartersEndEachBeforeTheNextStarts) {
    Harness h;
    h.start();
    h.note(0, 1, 4, 0, 1);
    h.note(2, 1, 4, 1, 4);
    EXPECT_EQ(listing(h.sequence(1)),
              (Lines{"0 on 0 60 101", "384 off 0 60 101", "96 on 0 62 101"}));
    h.translator.endSequence();
    EXPECT_EQ(listing(h.sequence(1)),
              (Lines{"0 on 0 60 101", "384 off 0 60 101", "96 on 0 62 101", "384 off 0 62 101"}));
}

// c's note-off is due at 720, but d's note-on at 480 is written before it. The waiting note-off
// keeps the delta 720 it was given, so it lands on tick 1200, where d ends too, and d's own
// note-off follows with delta 0.
TEST(CoreTranslator, PendingNoteOffKeepsItsDeltaWhenANoteOnIsWrittenFirst) {
    Harness h;
    h.state.settings.defaultFactor = 1.5f;
    h.start();
    h.note(0, 1, 4, 0, 1);
    h.note(2, 1, 4, 1, 4);
    h.translator.endSequence();
    EXPECT_EQ(listing(h.sequence(1)),
              (Lines{"0 on 0 60 101", "480 on 0 62 101", "720 off 0 60 101", "0 off 0 62 101"}));
}

TEST(CoreTranslator, DotsLengthenByHalfAndQuarter) {
    struct Case {
        int dots;
        int32_t num, den; // the dotted length, where the next note starts
        uint32_t off;     // 0.8 of 480, 720 and 840 ticks
        uint32_t nextOn;
    };
    // The second note starts where the dotted one ends: 3/8 is 1.5 quarters and 7/16 is 1.75. With
    // one dot, 0.8 x 720 = 576 ticks sound and 144 remain.
    for (const Case& c :
         {Case{0, 1, 4, 384, 96}, Case{1, 3, 8, 576, 144}, Case{2, 7, 16, 672, 168}}) {
        Harness h;
        h.start();
        h.note(0, 1, 4, 0, 1, c.dots);
        h.note(2, 1, 4, c.num, c.den);
        const Lines l = listing(h.sequence(1));
        // endSequence is not called, so the note-off of the second note is still pending and only
        // three lines exist.
        ASSERT_EQ(l.size(), 3u) << c.dots;
        EXPECT_EQ(l[1], std::to_string(c.off) + " off 0 60 101") << c.dots;
        EXPECT_EQ(l[2], std::to_string(c.nextOn) + " on 0 62 101") << c.dots;
    }
}

TEST(CoreTranslator, ChordMembersStartTogetherAndEndInOrder) {
    Harness h;
    h.start();
    // Members of a chord are given the same start time. The clock does not move between them, so
    // no note-off falls due and the note-ons get delta 0.
    h.note(0, 1, 4, 0, 1);
    h.note(4, 1, 4, 0, 1);
    h.note(7, 1, 4, 0, 1);
    h.note(-1, 1, 4, 1, 4); // a rest after the chord lets the note-offs fall due
    EXPECT_EQ(listing(h.sequence(1)),
              (Lines{"0 on 0 60 101", "0 on 0 64 101", "0 on 0 67 101", "384 off 0 60 101",
                     "0 off 0 64 101", "0 off 0 67 101"}));
}

// The rest covers ticks 480 to 960 and the cue note 960 to 1440 without an event, so d starts 1440
// - 384 = 1056 after the note-off of c.
TEST(CoreTranslator, RestAndCueOnlyMoveTheClock) {
    Harness h;
    h.start();
    h.note(0, 1, 4, 0, 1);
    h.note(-1, 1, 4, 1, 4);
    h.state.cueActive = true;
    h.note(4, 1, 4, 2, 4);
    h.state.cueActive = false;
    h.note(2, 1, 4, 3, 4);
    h.translator.endSequence();
    EXPECT_EQ(listing(h.sequence(1)),
              (Lines{"0 on 0 60 101", "384 off 0 60 101", "1056 on 0 62 101", "384 off 0 62 101"}));
}

// Each beginSequence moves on to the next enabled channel. Channel 10 is disabled by default and
// is skipped, so fifteen channels serve sixteen sequences and the last one gets channel 0 again.
TEST(CoreTranslator, SequencesTakeTheEnabledChannelsInTurn) {
    Harness h;
    h.translator.beginScore();
    std::vector<int> channels;
    for (int n = 0; n < 16; ++n) {
        h.translator.beginSequence();
        h.note(0, 1, 4, 0, 1);
        h.translator.endSequence();
        channels.push_back(h.state.currentChannel);
    }
    EXPECT_EQ(channels, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 0}));
    EXPECT_EQ(listing(h.sequence(11))[0], "0 on 11 60 101");
    EXPECT_EQ(h.midi.size(), 17u);
}

TEST(CoreTranslator, OneEnabledChannelServesEverySequenceAndNoneKeepsThePrevious) {
    // -1 stands for no enabled channel. The search then finds nothing and the cursor stays on 15,
    // where the tempo track left it.
    for (int only : {3, -1}) {
        Harness h;
        for (int& used : h.state.settings.channelUsage)
            used = 0;
        if (only >= 0)
            h.state.settings.channelUsage[only] = 1;
        h.translator.beginScore();
        for (int n = 0; n < 3; ++n) {
            h.translator.beginSequence();
            EXPECT_EQ(h.state.currentChannel, only >= 0 ? only : 15);
            h.translator.endSequence();
        }
    }
}

// The key is 12 x (octave + shift + 4) + name + accidentals. For name 9 in octave 1 with two flats
// that is 60 + 9 - 2 = 67. The cases include both ends of the range, 0 and 127, and an accidental
// that crosses into the next octave (72).
TEST(CoreTranslator, KeysFromNameOctaveAccidentalsAndShift) {
    struct Case {
        int name, octave, accidentals, shift, key;
    };
    const Case cases[] = {
        {0, 1, 0, 0, 60},  {1, 1, 0, 0, 61},  {0, 0, 0, 0, 48},  {11, 1, 1, 0, 72},
        {0, 1, -1, 0, 59}, {0, 1, 0, 1, 72},  {0, 2, 0, -2, 48}, {0, -3, 0, 0, 12},
        {0, -4, 0, 0, 0},  {7, 6, 0, 0, 127}, {9, 1, -2, 0, 67},
    };
    for (const Case& c : cases) {
        Harness h;
        h.start();
        h.state.octaveShift = c.shift;
        h.note(c.name, 1, 4, 0, 1, 0, c.octave, c.accidentals);
        EXPECT_EQ(listing(h.sequence(1))[0], "0 on 0 " + std::to_string(c.key) + " 101")
            << c.name << " " << c.octave << " " << c.accidentals << " " << c.shift;
    }
}

TEST(CoreTranslator, KeysOutsideTheMidiRangeFail) {
    struct Case {
        int name, octave, accidentals, shift;
    };
    // 128, 264 (whose low byte would be 8), -1, and a shift that would
    // overflow a plain int sum.
    for (const Case& c : {Case{8, 6, 0, 0}, Case{0, 18, 0, 0}, Case{11, -5, 0, 0},
                          Case{0, 1, 0, 1 << 30}, Case{7, 6, 1, 0}}) {
        Harness h;
        h.start();
        h.state.octaveShift = c.shift;
        EXPECT_EQ(thrownId([&] { h.note(c.name, 1, 4, 0, 1, 0, c.octave, c.accidentals); }), 12u)
            << c.name << " " << c.octave;
        // The range is checked before anything is written, so a refused note leaves no event in
        // the track.
        EXPECT_TRUE(h.sequence(1).empty());
    }
}

TEST(CoreTranslator, VelocityFromIntensityAndFactorCappedAt127) {
    struct Case {
        float intensity, factor;
        int velocity;
    };
    for (const Case& c : {Case{0.8f, 1.0f, 101}, Case{0.8f, 1.1f, 111}, Case{0.8f, 1.2f, 121},
                          Case{0.5f, 1.0f, 63}, Case{1.0f, 1.2f, 127}, Case{0.0f, 1.0f, 0},
                          Case{-0.005f, 1.0f, 0}, Case{3.0f, 3.0f, 127}}) {
        Harness h;
        h.start();
        h.state.currentIntensity = c.intensity;
        h.state.velocityFactor = c.factor;
        h.note(0, 1, 4, 0, 1);
        h.translator.endSequence();
        const std::string v = std::to_string(c.velocity);
        EXPECT_EQ(notes(h.sequence(1)), (Lines{"0 on 0 60 " + v, "384 off 0 60 " + v}))
            << c.intensity << " x " << c.factor;
    }
}

TEST(CoreTranslator, NegativeVelocityFails) {
    // 127 x -0.01 is -1.27, which truncates to -1.
    for (float intensity : {-0.01f, -1.0f, -2.0f}) {
        Harness h;
        h.start();
        h.state.currentIntensity = intensity;
        EXPECT_EQ(thrownId([&] { h.note(0, 1, 4, 0, 1); }), 13u) << intensity;
    }
}

// beginSequence does not put the default intensity back: 0.5 x 127 = 63.5 gives 63 on channel 1,
// the second sequence's channel.
TEST(CoreTranslator, IntensityCarriesOverToTheNextSequence) {
    Harness h;
    h.start();
    h.state.currentIntensity = 0.5f;
    h.translator.endSequence();
    h.translator.beginSequence();
    h.note(0, 1, 4, 0, 1);
    EXPECT_EQ(listing(h.sequence(2))[0], "0 on 1 60 63");
}

TEST(CoreTranslator, SoundingLengthInSinglePrecision) {
    Harness h;
    h.start();
    // The single precision matters because cutting the double product to whole ticks would give
    // 455.
    h.state.durationFactor = 0.95f; // 480 x 0.95 in float is 456, in double 455.99...
    h.note(0, 1, 4, 0, 1);
    h.translator.endSequence();
    EXPECT_EQ(listing(h.sequence(1))[1], "456 off 0 60 101");
}

TEST(CoreTranslator, TremoloCutsAndStrikesAgainUpToTheNoteOff) {
    Harness h;
    h.start();
    h.state.tremoloActive = true;
    h.state.tremoloDivision = 16;
    h.note(0, 1, 2, 0, 1); // off = 768, step = 2 x 768 / 16 = 96
    h.translator.endSequence();
    // 768 / 96 = 8 strikes, so seven are added to the first. Each follows its cut by one tick,
    // which makes the later intervals 95, and the eighth ends with the note's own note-off.
    Lines expected{"0 on 0 60 101"};
    for (int i = 1; i <= 7; ++i) {
        expected.push_back(std::string(i == 1 ? "96" : "95") + " off 0 60 101");
        expected.push_back("1 on 0 60 101");
    }
    expected.push_back("95 off 0 60 101");
    EXPECT_EQ(listing(h.sequence(1)), expected);
}

TEST(CoreTranslator, TremoloWithoutArgumentUsesAQuarterOfTheNote) {
    Harness h;
    h.start();
    h.state.tremoloActive = true;
    // -1 means that the tag had no argument; the step is then a quarter of the sounding length,
    // 384 / 4 = 96.
    h.state.tremoloDivision = -1;
    h.note(0, 1, 4, 0, 1); // off = 384, step 96
    h.translator.endSequence();
    EXPECT_EQ(listing(h.sequence(1)),
              (Lines{"0 on 0 60 101", "96 off 0 60 101", "1 on 0 60 101", "95 off 0 60 101",
                     "1 on 0 60 101", "95 off 0 60 101", "1 on 0 60 101", "95 off 0 60 101"}));
}

// The step is denominator x sounding length / division in whole ticks. 4 x 384 / 100000 is 0, and
// a division of 0 gives no step at all; a step of 0 could never advance through the note, so the
// plain note is expected.
TEST(CoreTranslator, TremoloWithoutAStepMakesNoRestrikes) {
    for (int division : {0, 100000, 2147483647}) {
        Harness h;
        h.start();
        h.state.tremoloActive = true;
        h.state.tremoloDivision = division;
        h.note(0, 1, 4, 0, 1);
        h.translator.endSequence();
        EXPECT_EQ(listing(h.sequence(1)), (Lines{"0 on 0 60 101", "384 off 0 60 101"})) << division;
    }
}

TEST(CoreTranslator, TieJoinsNotesIntoOneOfTheFullWrittenLength) {
    Harness h;
    h.start();
    h.translator.beginTag("\\tie", 0, 0, 1);
    h.translator.applyTag(0);
    h.state.tieActive = true;
    h.note(0, 1, 4, 0, 1);
    h.note(0, 1, 4, 1, 4);
    // Ending the tag closes the tie: the joined note stops at its full written length of 960
    // ticks, not 0.8 of it, and both the tie flag and the tag stack are cleared. d is not part of
    // the tie and sounds 384 again.
    h.translator.endTag(2, 4, 1, 4);
    h.note(2, 1, 4, 2, 4);
    h.translator.endSequence();
    EXPECT_EQ(listing(h.sequence(1)), (Lines{"0 on 0 60 101", "480 meta 1 tie", "480 off 0 60 101",
                                             "0 on 0 62 101", "384 off 0 62 101"}));
    EXPECT_FALSE(h.state.tieActive);
    EXPECT_TRUE(h.state.tagStack.empty());
}

// The hold doubles the sounding length, 384 to 768. d is written at 480 but starts at 960, because
// the hold also pushes back what follows.
TEST(CoreTranslator, FermataHoldsTheNoteAndDelaysWhatFollows) {
    Harness h;
    h.start();
    h.state.fermataActive = true;
    h.note(0, 1, 4, 0, 1);
    h.state.fermataActive = false;
    h.note(2, 1, 4, 1, 4);
    h.translator.endSequence();
    EXPECT_EQ(listing(h.sequence(1)),
              (Lines{"0 on 0 60 101", "768 off 0 60 101", "192 on 0 62 101", "384 off 0 62 101"}));
}

TEST(CoreTranslator, HeldChordStartsTogetherAndWhatFollowsWaitsForItsLongestMember) {
    Harness h;
    h.start();
    h.state.fermataActive = true;
    h.state.tremoloActive = true; // c's cuts fall inside the hold, before e starts
    h.note(0, 1, 4, 0, 1);
    h.state.tremoloActive = false;
    // e is written at 0 and must start there although c before it is already held: a hold delays
    // what comes after the chord, not its other members. The holds of c (480) and e (960) are not
    // added up; the longer one counts.
    h.note(4, 1, 2, 0, 1);
    h.state.fermataActive = false;
    h.note(2, 1, 4, 1, 2); // 960 + the longer hold of 960
    h.translator.endSequence();
    EXPECT_EQ(
        listing(h.sequence(1)),
        (Lines{"0 on 0 60 101", "0 on 0 64 101", "192 off 0 60 101", "1 on 0 60 101",
               "191 off 0 60 101", "1 on 0 60 101", "191 off 0 60 101", "1 on 0 60 101",
               "191 off 0 60 101", "768 off 0 64 101", "384 on 0 62 101", "384 off 0 62 101"}));
}

// A quarter lasts division x score tempo / sequence tempo ticks. 72000 does not fit in 16 bits, so
// the result must not be narrowed to the width of the division.
TEST(CoreTranslator, MultipleTempiScaleTheQuarterBeyondSixteenBits) {
    Harness h(2880);
    h.state.settings.multipleTempi = 1;
    h.state.scoreTempo = 100;
    h.start();
    h.state.sequenceTempo = 4; // 2880 x 100 / 4
    EXPECT_EQ(h.translator.ticksPerQuarter(), 72000u);
    h.note(0, 1, 4, 0, 1);
    h.note(2, 1, 4, 1, 4);
    EXPECT_EQ(listing(h.sequence(1)),
              (Lines{"0 on 0 60 101", "57600 off 0 60 101", "14400 on 0 62 101"}));

    h.state.sequenceTempo = 0; // no tempo of its own: the division stands
    EXPECT_EQ(h.translator.ticksPerQuarter(), 2880u);
    h.state.sequenceTempo = 50;
    EXPECT_EQ(h.translator.ticksPerQuarter(), 5760u);
    // Scaling needs a score tempo, a sequence tempo and the setting. When one of them is 0 the
    // plain division is used, which also avoids a division by 0.
    h.state.scoreTempo = 0;
    EXPECT_EQ(h.translator.ticksPerQuarter(), 2880u);
    h.state.scoreTempo = 100;
    h.state.settings.multipleTempi = 0;
    EXPECT_EQ(h.translator.ticksPerQuarter(), 2880u);
}

// A denominator of 0 gives no length, so the note is passed over and the next one starts at tick 0
// as if it were the first.
TEST(CoreTranslator, NoteWithoutADurationDenominatorMakesNoEvents) {
    Harness h;
    h.start();
    h.note(0, 1, 0, 0, 1);
    h.note(2, 1, 4, 0, 1);
    h.translator.endSequence();
    EXPECT_EQ(listing(h.sequence(1)), (Lines{"0 on 0 62 101", "384 off 0 62 101"}));
}

TEST(CoreTranslator, ClockBeyondThirtyTwoBitTicksStaysExact) {
    // At 2880 ticks per quarter, whole note 186414 lies beyond 2^31 ticks.
    Harness h(2880);
    h.start();
    // The clock is set forward by hand, since a delta from 0 to here would itself exceed the MIDI
    // limit. A whole note is 11520 ticks: 186413 of them are still below 2^31 and 186414 are
    // above, so the two notes lie on either side of the limit.
    h.state.clockTime = Fraction{186413, 1};
    h.note(0, 1, 1, 186413, 1);
    h.note(2, 1, 1, 186414, 1);
    EXPECT_EQ(listing(h.sequence(1)),
              (Lines{"0 on 0 60 101", "9216 off 0 60 101", "2304 on 0 62 101"}));
}

// A MIDI file stores a delta time in at most four bytes of seven bits. 10^6 whole notes of 11520
// ticks are 11520000000 ticks.
TEST(CoreTranslator, DeltaTimeBeyondTheMidiRangeFails) {
    Harness h(2880);
    h.start();
    h.note(0, 1, 4, 0, 1);
    // 10^6 whole notes later: far more than 2^28 - 1 ticks.
    EXPECT_EQ(thrownId([&] { h.note(2, 1, 4, 1000000, 1); }), 10u);
}

TEST(CoreTranslator, TrackThatCannotHoldTheEventsFailsBeforeFillingIt) {
    testsupport::TempDir dir;
    const std::string logName = dir.file("log.txt");
    {
        // The log is declared before the harness that points to it, so it outlives the harness,
        // and the block ends both before the file is read back.
        TextFileIO log(MString(logName.c_str()), FileIO::write);
        Harness h(2880);
        h.state.logStream = &log;
        h.start();
        h.state.tremoloActive = true;
        h.state.tremoloDivision = 184320000; // a step of 1 tick over 184320000 ticks
        // The note is 230400000 ticks long, still within the delta limit of 2^28 - 1, so the
        // failure comes from the number of strikes. Identifier 10 is shared with the delta
        // failure, and the log text tells them apart. The short pending list shows that the size
        // is checked before the strikes are stored.
        EXPECT_EQ(thrownId([&] { h.note(0, 20000, 1, 0, 1); }), 10u);
        EXPECT_LT(h.state.writer.pending().size(), 2u);
    }
    EXPECT_EQ(testsupport::readFile(logName), "Track too large for a MIDI file\n");
}

TEST(CoreTranslator, OpenSequenceIsClosedWithItsSoundingNotes) {
    Harness h;
    h.start();
    h.note(2, 1, 2, 0, 1); // a half note, still sounding when the reader stops
    h.translator.beginTag("\\tie", 0, 0, 1);
    h.state.tieActive = true;
    h.note(0, 1, 4, 0, 1);
    h.note(0, 1, 4, 1, 4);
    // The tie has not been ended by endTag, so the note-off of c is still held back. Closing
    // writes it first, at the clock's position 480, and then the pending one of d with its delta
    // of 768.
    h.translator.closeOpenSequence();
    EXPECT_EQ(listing(h.sequence(1)), (Lines{"0 on 0 62 101", "0 on 0 60 101", "480 meta 1 tie",
                                             "0 off 0 60 101", "768 off 0 62 101"}));
    EXPECT_FALSE(h.state.sequenceOpen);
    EXPECT_TRUE(h.state.heldNoteOff.empty());
}

} // namespace
