// Whole conversions of small scores through na_parse: the reader's calls,
// the translator's events and the partial file after a syntax error.
#include "CoreListing.h"

#include "support/TestSupport.h"
#include "translate/NaParse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using coretest::Conversion;
using coretest::convert;
using coretest::listing;
using coretest::notes;
using coretest::notesBalanced;
using coretest::Settings;
using Lines = std::vector<std::string>;

namespace {

// d has no duration of its own and takes over the quarter from c. Of its 480 ticks 0.8 sound, 384,
// which leaves 96 until the next note. The velocity 0.8 x 127 = 101.6 is cut to 101, and the tempo
// is 60000000 / 100 microseconds per quarter.
TEST(CoreNaParse, MelodyBecomesATempoTrackAndOneTrackPerSequence) {
    const Conversion c = convert("[ c/4 d ]");
    EXPECT_EQ(c.parsed, 0);
    EXPECT_EQ(c.midi.format(), 1);
    ASSERT_EQ(c.midi.size(), 2u);
    // The tempo track: the tempo, then for each of the 16 channels the two
    // controllers that choose the pitch-bend range and a centred bend.
    EXPECT_EQ(listing(c.midi[0]).size(), 1u + 16u * 3u);
    EXPECT_EQ(listing(c.midi[0])[0], "0 tempo 600000");
    EXPECT_EQ(listing(c.midi[1]),
              (Lines{"0 on 0 60 101", "384 off 0 60 101", "96 on 0 62 101", "384 off 0 62 101"}));
}

// Each quarter sounds 1.5 x 480 = 720 ticks, past the start of the next note at 480.
TEST(CoreNaParse, LongNotesOverlapTheNextOnes) {
    Settings s;
    s.defaultFactor = 1.5f;
    const Conversion c = convert("[ c/4 d/4 ]", s);
    EXPECT_EQ(listing(c.midi[1]),
              (Lines{"0 on 0 60 101", "480 on 0 62 101", "720 off 0 60 101", "0 off 0 62 101"}));
}

// One dot makes the quarter 720 ticks (576 sounding), two make it 840 (672 sounding). The rest
// takes over the quarter too: the 96 ticks left of the chord and 480 of rest give the 576 before
// h, whose key is 60 - 24 + 11 = 47.
TEST(CoreNaParse, DottedNotesChordsAndRests) {
    const Conversion c = convert("[ c/4. d.. {c/4, e, g} _ h-1/8 ]");
    EXPECT_EQ(listing(c.midi[1]),
              (Lines{"0 on 0 60 101", "576 off 0 60 101", "144 on 0 62 101", "672 off 0 62 101",
                     "168 on 0 60 101", "0 on 0 64 101", "0 on 0 67 101", "384 off 0 60 101",
                     "0 off 0 64 101", "0 off 0 67 101", "576 on 0 47 101", "192 off 0 47 101"}));
}

// Channel 10 is disabled by default, so the eleventh sequence skips to channel 11 and the
// sixteenth wraps round to 0.
TEST(CoreNaParse, SixteenSequencesShareTheEnabledChannels) {
    std::string score = "{";
    for (int n = 0; n < 16; ++n)
        score += n ? ", [c]" : "[c]";
    score += "}";
    const Conversion c = convert(score);
    ASSERT_EQ(c.midi.size(), 17u);
    EXPECT_EQ(listing(c.midi[11])[0], "0 on 11 60 101");
    EXPECT_EQ(listing(c.midi[15])[0], "0 on 15 60 101");
    EXPECT_EQ(listing(c.midi[16])[0], "0 on 0 60 101");

    Settings only3;
    for (int& used : only3.channelUsage)
        used = 0;
    only3.channelUsage[3] = 1;
    const Conversion d = convert("{[c], [d], [e]}", only3);
    ASSERT_EQ(d.midi.size(), 4u);
    // Only delta, kind and channel are compared, since the keys differ between the sequences.
    for (size_t t = 1; t <= 3; ++t)
        EXPECT_EQ(listing(d.midi[t])[0].substr(0, 7), "0 on 3 ") << t;
}

TEST(CoreNaParse, ScoreWithoutSequencesHasTheTempoTrackOnly) {
    const Conversion c = convert("{ }");
    EXPECT_EQ(c.parsed, 0);
    EXPECT_EQ(c.midi.size(), 1u);
}

// convert() writes the score file itself, so na_parse is called directly. The directory "missing"
// is not created, so opening fails, and not even the tempo track is made.
TEST(CoreNaParse, MissingFileGivesNoTracks) {
    testsupport::TempDir dir;
    Midi midi;
    midi.setDivision(480);
    TranslationSettings d;
    testing::internal::CaptureStdout();
    EXPECT_EQ(na_parse(midi, MString(dir.file("missing/score.tsn").c_str()), d.defaultTempo,
                       d.defaultIntensity, nullptr, d.multipleTempi, nullptr, d.dynamics,
                       d.defaultFactor, d.staccatoFactor, d.tenutoFactor, d.slurFactor,
                       d.fermataFactor, d.accentFactor, d.marcatoFactor),
              -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nERROR: Could not open file (line 1, char 0)\n");
    EXPECT_TRUE(midi.empty());
}

// Octave 1 starts at key 60: e&&1 is 64 - 2 = 62, and g6 is 60 + 5 x 12 + 7 = 127, the highest
// key. Each note ends before the next begins, so the even lines are the note-ons.
TEST(CoreNaParse, OctavesAndAccidentalsReachTheKeys) {
    const Conversion c = convert("[ c0 c#1 e&&1 h+1 g6 ]");
    const Lines l = notes(c.midi[1]);
    ASSERT_EQ(l.size(), 10u);
    EXPECT_EQ(l[0], "0 on 0 48 101");
    EXPECT_EQ(l[2], "96 on 0 61 101");
    EXPECT_EQ(l[4], "96 on 0 62 101");
    EXPECT_EQ(l[6], "96 on 0 71 101");
    EXPECT_EQ(l[8], "96 on 0 127 101");
}

// The keys would be 128, 60 + 17 x 12 = 264 and 60 - 72 + 11 - 1 = -2.
TEST(CoreNaParse, KeyAboveTheMidiRangeEndsTheConversion) {
    for (const char* score : {"[ g#6 ]", "[ c18 ]", "[ h&-5 ]"}) {
        EXPECT_EQ(convert(score).failure, 12u) << score;
    }
}

// d still waits for its note-off when the reader stops; the partial track must end it all the
// same, or it would hang.
TEST(CoreNaParse, SoundingNotesAreEndedAfterASyntaxError) {
    // "{ }" is no chord: the reader stops there without ending the sequence.
    const Conversion c = convert("[ c/2 d/4 { } ]");
    EXPECT_EQ(c.parsed, 1);
    ASSERT_EQ(c.midi.size(), 2u);
    EXPECT_EQ(listing(c.midi[1]),
              (Lines{"0 on 0 60 101", "768 off 0 60 101", "192 on 0 62 101", "384 off 0 62 101"}));
}

TEST(CoreNaParse, SecondConversionStartsAfresh) {
    Settings s;
    s.defaultIntensity = 0.5f;
    const Conversion first = convert("{ [c], [d] }", s);
    // The first conversion leaves the intensity 0.5 and the channel cursor
    // on channel 1 behind.
    ASSERT_EQ(first.midi.size(), 3u);
    EXPECT_EQ(listing(first.midi[2]), (Lines{"0 on 1 62 63", "384 off 1 62 63"}));
    // Velocity 101 and channel 0 show that neither leftover reaches a new conversion.
    const Conversion second = convert("[ e ]");
    EXPECT_EQ(listing(second.midi[1]), (Lines{"0 on 0 64 101", "384 off 0 64 101"}));
}

TEST(CoreNaParse, TremoloTieFermataAndCueInAScore) {
    struct Case {
        const char* score;
        Lines expected;
    };
    // The half note sounds 768 ticks and is cut every 96. A new strike comes one tick after its
    // cut, so the later intervals are 95.
    Lines tremolo{"0 on 0 60 101"};
    for (int i = 1; i <= 7; ++i) {
        tremolo.push_back(i == 1 ? "96 off 0 60 101" : "95 off 0 60 101");
        tremolo.push_back("1 on 0 60 101");
    }
    tremolo.push_back("95 off 0 60 101");
    // A tied pair becomes one note of the full 960 ticks. A fermata doubles the sounding length,
    // 384 to 768, and the time up to the next note, 480 to 960; a held chord delays d once, not
    // once per member. Cue notes are silent but take their time: f starts at 480 + 2 x 480 = 1440,
    // which is 1056 after c ends.
    const Case cases[] = {
        {"[ \\trem<16>( c/2 ) ]", tremolo},
        {"[ \\tie( c/4 c/4 ) ]", {"0 on 0 60 101", "480 meta 1 tie", "480 off 0 60 101"}},
        {"[ \\fermata( c/4 ) d ]",
         {"0 on 0 60 101", "768 off 0 60 101", "192 on 0 62 101", "384 off 0 62 101"}},
        {"[ \\fermata( {c/4, e, g} ) d ]",
         {"0 on 0 60 101", "0 on 0 64 101", "0 on 0 67 101", "768 off 0 60 101", "0 off 0 64 101",
          "0 off 0 67 101", "192 on 0 62 101", "384 off 0 62 101"}},
        {"[ c/4 \\cue( d e ) f ]",
         {"0 on 0 60 101", "384 off 0 60 101", "1056 on 0 65 101", "384 off 0 65 101"}},
    };
    for (const Case& c : cases) {
        const Conversion conversion = convert(c.score);
        EXPECT_EQ(conversion.parsed, 0) << c.score;
        ASSERT_EQ(conversion.midi.size(), 2u) << c.score;
        EXPECT_EQ(listing(conversion.midi[1]), c.expected) << c.score;
    }
}

TEST(CoreNaParse, SequenceTempoLengthensTheQuarterBeyondSixteenBits) {
    // 1/4=4 with multiple tempi at division 2880 and tempo 100: a quarter
    // lasts 2880 x 100 / 4 = 72000 ticks.
    Settings s;
    s.division = 2880;
    s.multipleTempi = 1;
    const Conversion c = convert("[ \\tempo<\"Grave\", \"1/4=4\"> c/4 d ]", s);
    // Of the 72000 ticks 0.8 sound, 57600, and 14400 remain before d.
    EXPECT_EQ(notes(c.midi[1]), (Lines{"0 on 0 60 101", "57600 off 0 60 101", "14400 on 0 62 101",
                                       "57600 off 0 62 101"}));
}

// A tie holds its note-off back until its end, which the reader never reaches here. The four lines
// are one pair for e and one for the two c joined into a single note.
TEST(CoreNaParse, HeldTieNoteIsEndedAfterASyntaxError) {
    const Conversion c = convert("[ e/2 \\tie( c/4 c/4 { } ) ]");
    EXPECT_EQ(c.parsed, 1);
    ASSERT_EQ(c.midi.size(), 2u);
    EXPECT_TRUE(notesBalanced(c.midi[1]));
    EXPECT_EQ(notes(c.midi[1]).size(), 4u);
}

// The nested ranges exhaust the parser's stack before d is read, so only c is in the track. The
// result 2 tells this apart from the 1 of a syntax error.
TEST(CoreNaParse, SoundingNotesAreEndedAfterAStackOverflow) {
    std::string score = "[ c/2 ";
    for (int i = 0; i < 36; ++i)
        score += "\\x( ";
    score += "d";
    for (int i = 0; i < 36; ++i)
        score += " )";
    score += " ]";
    const Conversion c = convert(score);
    EXPECT_EQ(c.parsed, 2);
    ASSERT_EQ(c.midi.size(), 2u);
    EXPECT_EQ(listing(c.midi[1]), (Lines{"0 on 0 60 101", "768 off 0 60 101"}));
}

TEST(CoreNaParse, OrnamentsInsideTiesAndTremolosKeepEveryNoteEnded) {
    struct Case {
        const char* score;
        std::vector<int> keys; // the keys struck, in the order of their first note-on
    };
    // The decoration sounds before its main note; every written pitch is heard.
    const Case cases[] = {
        {"[ \\tie( c/4 \\grace<16>( d ) c/4 ) e ]", {60, 62, 64}},
        {"[ \\trem( \\grace<16>( d ) c/4 ) e ]", {62, 60, 64}},
        {"[ \\trem<32>( \\trill( d e ) c/4 ) ]", {62, 64, 60}},
        {"[ \\grace<16>( d ) \\tie( c/4 c/4 ) ]", {62, 60}},
        // A grace note longer than the tie: its main note begins after the
        // range and ends there too, not before it.
        {"[ \\tie( \\grace( g/4 ) e/16 ) f ]", {67, 65, 64}},
    };
    for (const Case& k : cases) {
        const Conversion c = convert(k.score);
        ASSERT_EQ(c.midi.size(), 2u) << k.score;
        EXPECT_TRUE(notesBalanced(c.midi[1])) << k.score;
        // A tremolo strikes the same key repeatedly, so a key is recorded at its first note-on
        // only.
        std::vector<int> struck;
        for (const TrackEvent event : c.midi[1])
            if (event.kind() == 0x90)
                if (std::find(struck.begin(), struck.end(), event.key()) == struck.end())
                    struck.push_back(event.key());
        EXPECT_EQ(struck, k.keys) << k.score;
    }
}

// With the factor 1.5 a quarter would sound 720 ticks, past its written 480. Inside a tie the
// written end counts instead, whether the tremolo note is the last of the tie or is tied on.
TEST(CoreNaParse, TiedTremoloNotesSoundingLongerThanWrittenEndWithTheTie) {
    Settings s;
    s.defaultFactor = 1.5f;
    for (const char* score : {"[ \\tie( \\trem( c/4 ) ) d ]", "[ \\tie( \\trem( c/4 ) c/4 ) d ]"}) {
        const Conversion c = convert(score, s);
        ASSERT_EQ(c.midi.size(), 2u) << score;
        EXPECT_TRUE(notesBalanced(c.midi[1])) << score;
    }
    const Conversion c = convert("[ \\tie( \\trem( c/4 ) ) d ]", s);
    // Cut every 180 ticks (a quarter of the sounding 720) up to the written
    // length of 480, ended at 480.
    EXPECT_EQ(listing(c.midi[1]),
              (Lines{"0 on 0 60 101", "180 off 0 60 101", "1 on 0 60 101", "179 off 0 60 101",
                     "1 on 0 60 101", "119 off 0 60 101", "0 on 0 62 101", "720 off 0 62 101"}));
    // Tied on to a second quarter note, the last strike is held to the end of
    // the tie at 960, where d starts.
    const Conversion longer = convert("[ \\tie( \\trem( c/4 ) c/4 ) d ]", s);
    EXPECT_EQ(listing(longer.midi[1]),
              (Lines{"0 on 0 60 101", "180 off 0 60 101", "1 on 0 60 101", "179 off 0 60 101",
                     "1 on 0 60 101", "119 meta 1 tie", "480 off 0 60 101", "0 on 0 62 101",
                     "720 off 0 62 101"}));
}

// The second c is not struck again, so d waits for e. It takes its 120 ticks from the start of e,
// which sounds 384 - 120 = 264 and still ends where it would without the grace note.
TEST(CoreNaParse, GraceNoteInsideATieDecoratesTheNextAttackedNote) {
    const Conversion c = convert("[ \\tie( c/4 \\grace<16>( d ) c/4 ) e ]");
    EXPECT_EQ(listing(c.midi[1]),
              (Lines{"0 on 0 60 101", "480 meta 1 tie", "480 off 0 60 101", "0 on 0 62 101",
                     "120 off 0 62 101", "0 on 0 64 101", "264 off 0 64 101"}));
}

// The cut at 96 would fall before c is struck and is left out. The last note-off stays at 384, the
// end of an undecorated quarter.
TEST(CoreNaParse, TremoloOnADecoratedNoteCutsItOnlyOnceItSounds) {
    const Conversion c = convert("[ \\trem( \\grace<16>( d ) c/4 ) ]");
    // c starts 120 ticks after d; with a step of 96 it is cut at 192 and 288.
    EXPECT_EQ(listing(c.midi[1]),
              (Lines{"0 on 0 62 101", "120 off 0 62 101", "0 on 0 60 101", "72 off 0 60 101",
                     "1 on 0 60 101", "95 off 0 60 101", "1 on 0 60 101", "95 off 0 60 101"}));
}

} // namespace
