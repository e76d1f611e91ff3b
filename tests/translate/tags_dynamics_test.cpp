// Loudness and tempo: "\intens", "\tempo", crescendo and diminuendo,
// accelerando and ritardando.
#include "TagsFixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>

using tagtest::convert;
using tagtest::Lines;

namespace {

// The default settings with their list of named dynamics replaced by the given one, so the names a
// test looks up do not depend on the program's own list.
tagtest::Settings withDynamics(std::initializer_list<Dynamic> dynamics) {
    tagtest::Settings s;
    s.dynamics = dynamics;
    return s;
}

// The first argument is a name, written as a text event and looked up in the list; a decimal
// second argument gives the intensity directly. The velocity is the intensity times 127 with the
// fraction dropped: 0.9 gives 114.3, so 114, and 0.5 gives 63.5, so 63. When neither argument
// yields an intensity, the note keeps 101, the velocity it has without the tag.
TEST(TagDynamics, IntensityFromADecimalOrANamedDynamic) {
    // The list holds neither "mf" nor "F", which the warning cases below rely on.
    const tagtest::Settings pf =
        withDynamics({tagtest::dynamic("p", 0.3f), tagtest::dynamic("f", 0.9f)});
    struct Case {
        const char* tag;
        const char* text;
        int velocity;
        const char* warning; // how the log begins; "": it stays empty
    };
    const Case cases[] = {
        {"\\intens<\"f\">", "f", 114, ""},
        {"\\i<\"p\">", "p", 38, ""},
        {"\\intens<\"x\", 0.5>", "x", 63, ""},
        // not in the list: unchanged
        {"\\intens<\"mf\">", "mf", 101, "Warning: the dynamic 'mf' of \\intens is not defined"},
        // an integer is no intensity
        {"\\intens<\"f\", 1>", "f", 114,
         "Warning: argument 2 of \\intens should be a decimal number"},
        // names are case-sensitive
        {"\\intens<\"F\">", "F", 101, "Warning: the dynamic 'F' of \\intens is not defined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        tagtest::Result r = convert(std::string("[ ") + c.tag + " c ]", pf);
        const std::string v = std::to_string(c.velocity);
        EXPECT_EQ(r.track(), (Lines{std::string("0 meta 1 ") + c.text, "0 on 0 60 " + v,
                                    "384 off 0 60 " + v}));
        // An empty warning compares two empty strings here and passes whatever the log holds, so
        // the next check is the one that demands an empty log.
        EXPECT_EQ(r.log.substr(0, std::strlen(c.warning)), c.warning);
        EXPECT_EQ(r.log.empty(), *c.warning == '\0');
    }
    // A name listed twice: the last entry counts.
    const tagtest::Settings twice =
        withDynamics({tagtest::dynamic("f", 0.9f), tagtest::dynamic("f", 0.4f)});
    EXPECT_EQ(convert("[ \\intens<\"f\"> c ]", twice).notes(),
              (Lines{"0 on 0 60 50", "384 off 0 60 50"}));
}

// A ramp interpolates the intensity by tick position, from the start of the range (0) to its last
// event, the note-off of f at 1824, and then takes 127 times the result without its fraction. For
// the note-on of d at 480: 0.5 + 0.5 * 480 / 1824 = 0.632, which gives 80. Note-offs are rewritten
// as well as note-ons. The last pair is g, which stands behind the range and plays at the target.
const Lines kCrescendo{"0 on 0 60 63",   "384 off 0 60 76",  "96 on 0 62 80",  "384 off 0 62 93",
                       "96 on 0 64 96",  "384 off 0 64 110", "96 on 0 65 113", "384 off 0 65 127",
                       "96 on 0 67 127", "384 off 0 67 127"};
// The same positions falling from 1.0 to 0.5: the note-on of d at 480 gets 1.0 - 0.5 * 480 / 1824
// = 0.868, so 110.
const Lines kDiminuendo{"0 on 0 60 127", "384 off 0 60 113", "96 on 0 62 110", "384 off 0 62 96",
                        "96 on 0 64 93", "384 off 0 64 80",  "96 on 0 65 76",  "384 off 0 65 63",
                        "96 on 0 67 63", "384 off 0 67 63"};

// The leading \intens sets the start of the ramp and also writes a text event, so the track is not
// empty when the range opens. The test after this one shows what happens without such an event.
TEST(TagDynamics, CrescendoAndDiminuendoRewriteTheVelocitiesOfTheirStretch) {
    EXPECT_EQ(convert("[ \\intens<\"x\", 0.5> \\cresc<0, 1.0>( c d e f ) g ]").notes(), kCrescendo);
    EXPECT_EQ(convert("[ \\intens<\"x\", 1.0> \\dim<0, 0.5>( c d e f ) g ]").notes(), kDiminuendo);
    // The ending tag decides the direction.
    EXPECT_EQ(convert("[ \\intens<\"x\", 1.0> \\crescBegin c d e f \\dimEnd<0, 0.5> g ]").notes(),
              kDiminuendo);
    EXPECT_EQ(convert("[ \\intens<\"x\", 0.5> \\dimBegin c d e f \\crescEnd<0, 1.0> g ]").notes(),
              kCrescendo);
}

// With no event in the track there is nothing for the ramp to start from. The notes of the range
// keep the default intensity, 0.5 * 127 = 63, and the target takes effect from e on.
TEST(TagDynamics, CrescendoBeforeAnyEventOnlySetsTheIntensity) {
    tagtest::Settings soft;
    soft.defaultIntensity = 0.5f;
    EXPECT_EQ(convert("[ \\cresc<0, 1.0>( c d ) e ]", soft).notes(),
              (Lines{"0 on 0 60 63", "384 off 0 60 63", "96 on 0 62 63", "384 off 0 62 63",
                     "96 on 0 64 127", "384 off 0 64 127"}));
}

// A ramp range without arguments has no target, so it leaves velocities and delta times alone. It
// still discards the start left open by an earlier begin tag, and an end tag that follows then
// fails with 1111 as if no begin had been written.
TEST(TagDynamics, RampsWithoutTargetChangeNothingAndDropTheOpenStart) {
    EXPECT_EQ(convert("[ \\crescBegin c \\cresc( d ) e ]").notes(),
              (Lines{"0 on 0 60 101", "384 off 0 60 101", "96 on 0 62 101", "384 off 0 62 101",
                     "96 on 0 64 101", "384 off 0 64 101"}));
    tagtest::Result dropped = convert("[ c \\crescBegin c \\cresc( d ) \\crescEnd<0, 1.0> ]");
    // Searching backwards from position 0 can match at the very beginning alone, so this asks
    // whether the log starts with the warning. The missing begin may stand anywhere after it.
    EXPECT_EQ(dropped.failure, 1111u);
    // The range that drops the start is warned about before the end fails.
    EXPECT_EQ(dropped.log.rfind("Warning: \\cresc has no intensity to reach", 0), 0u);
    EXPECT_NE(dropped.log.find("Missing '\\crescBegin' or '\\dimBegin'\n"), std::string::npos);
    tagtest::Result accel = convert("[ \\accelBegin c \\accel( d ) \\accelEnd<0, \"1/4=50\"> ]");
    EXPECT_EQ(accel.failure, 1111u);
    EXPECT_EQ(accel.log.rfind("Warning: \\accel has no tempo to reach", 0), 0u);
    EXPECT_NE(accel.log.find("Missing '\\accelBegin' or '\\ritBegin'\n"), std::string::npos);
}

// The limits apply to the scaled value after its fraction is dropped: 1.007 * 127 is 127.9 and
// still fits, 1.01 * 127 is 128.3 and fails with 13. At the other end, -0.3 * 127 is about -38,
// which is no velocity either.
TEST(TagDynamics, RampVelocitiesMustBeMidiVelocities) {
    struct Case {
        const char* score;
        unsigned long failure;
    };
    const Case cases[] = {
        {"[ \\intens<\"x\", 0.5> \\cresc<0, 1.007>( c ) ]", 0}, // 127.9: velocity 127
        {"[ \\intens<\"x\", 0.5> \\cresc<0, 1.01>( c ) ]", 13}, // 128.2
        // An intensity below 0 at the end of the stretch: no wrapping.
        {"[ \\intens<\"x\", 0.5> \\cresc<0, 0.2>( c \\intens<\"y\", -0.3> ) ]", 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        EXPECT_EQ(convert(c.score).failure, c.failure);
    }
}

// The tie writes its note-off when its own range closes, after the crescendo has ended. The ramp
// therefore covers a single note-on, and its length of 0 cannot serve as a divisor. The note-off
// comes too late to be rewritten and keeps 63.
TEST(TagDynamics, RampWithoutLengthReachesItsTargetAtOnce) {
    // Every event of the stretch has the delta time 0: the velocities become
    // the target's, the delta times stay.
    EXPECT_EQ(convert("[ \\intens<\"x\", 0.5> \\tie( \\cresc<0, 1.0>( c ) ) ]").track(),
              (Lines{"0 meta 1 x", "0 on 0 60 127", "480 off 0 60 63"}));
}

// The event holds microseconds per quarter note. For "x/y=n" that is 60000000 * y / (4 * x * n):
// "3/8=40" gives 60000000 * 8 / (4 * 3 * 40) = 1000000. The fraction is dropped, so 32767 quarters
// a minute give 1831. The text is written even when the tempo is refused, and a refusal is no
// failure.
TEST(TagDynamics, TempoWritesATextAndATempoEvent) {
    struct Case {
        const char* tempo;
        const char* event; // the tempo event, or nothing
    };
    const Case cases[] = {
        {"1/4=120", "0 tempo 500000"},
        {"1/8=120", "0 tempo 1000000"},
        {"1/2=60", "0 tempo 500000"},
        {"3/8=40", "0 tempo 1000000"},
        {"1/0=120", nullptr},
        {"1/4=0", nullptr},
        {"1/4=-60", nullptr},
        {"fast", nullptr},
        // Numbers are 16-bit values: one beyond is refused, not cut to its
        // low bits (70000 would give 4464; 4294967416 reads as the largest
        // 32-bit number, whose low bits make -1).
        {"1/4=32767", "0 tempo 1831"},
        {"1/4=70000", nullptr},
        {"1/4=4294967416", nullptr},
        {"1/70000=120", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tempo);
        tagtest::Result r = convert(std::string("[ \\tempo<\"Allegro\", \"") + c.tempo + "\"> ]");
        EXPECT_EQ(r.failure, 0u);
        Lines expected{"0 meta 1 Allegro"};
        if (c.event)
            expected.push_back(c.event);
        EXPECT_EQ(r.track(), expected);
        // An unusable tempo is named on the log and ignored.
        EXPECT_EQ(r.log.find(c.tempo) != std::string::npos, c.event == nullptr) << r.log;
        // Track 0 keeps the default of 100 quarters a minute (60000000 / 100); the tag's tempo
        // event goes into the track of its sequence.
        EXPECT_EQ(r.track(0).at(0), "0 tempo 600000");
    }
}

// In this mode a tempo tag writes no tempo event but stretches the notes. The file stays at 100
// quarters a minute, so a quarter at 50 takes 2880 * 100 / 50 = 5760 ticks: it sounds for 0.8 of
// them, 4608, and the next note follows 1152 later.
TEST(TagDynamics, MultipleTempiChangeTheLengthOfTheSequencesTicks) {
    tagtest::Settings multi;
    multi.division = 2880;
    multi.multipleTempi = 1;
    tagtest::Result r = convert("[ \\tempo<\"x\", \"1/4=50\"> c d ]", multi);
    EXPECT_EQ(r.track(), (Lines{"0 meta 1 x", "0 on 0 60 101", "4608 off 0 60 101",
                                "1152 on 0 62 101", "4608 off 0 62 101"}));
    EXPECT_EQ(r.track(0).at(0), "0 tempo 600000");
    // A tempo of 0 is refused: the quarter note keeps its 2880 ticks.
    tagtest::Result zero = convert("[ \\tempo<\"x\", \"1/4=0\"> c ]", multi);
    EXPECT_EQ(zero.notes(), (Lines{"0 on 0 60 101", "2304 off 0 60 101"}));
    EXPECT_NE(zero.log.find("1/4=0"), std::string::npos) << zero.log;
}

// The tempo is interpolated by tick position up to the last event of the range, here the note-off
// of d at 864, and each delta time is multiplied by the starting tempo over the tempo at its
// event. From 100 to 200, the first note-off at 384 meets the tempo 144.4, so 384 becomes 265. As
// with loudness, the tag that carries the target decides the direction, whatever the begin tag was
// called.
TEST(TagDynamics, AccelerandoAndRitardandoRewriteTheDeltaTimesOfTheirStretch) {
    struct Case {
        const char* score;
        Lines track;
    };
    // Without a usable target the delta times stay and no tempo event follows.
    const Lines unchanged{"0 meta 1 m", "0 on 0 60 101", "384 off 0 60 101", "96 on 0 62 101",
                          "384 off 0 62 101"};
    // The tempo event makes the target hold for what comes after the range. Its own delta time of
    // 96 lies behind the last rewritten event and is not scaled.
    const Lines faster{"0 meta 1 m",     "0 on 0 60 101",    "265 off 0 60 101",
                       "61 on 0 62 101", "192 off 0 62 101", "96 tempo 300000"};
    // From 100 to 50 the divisor shrinks: at 864 the tempo is 50, so the last 384 ticks become
    // 768.
    const Lines slower{"0 meta 1 m",      "0 on 0 60 101",    "493 off 0 60 101",
                       "132 on 0 62 101", "768 off 0 62 101", "96 tempo 1200000"};
    const Case cases[] = {
        {"[ \\mark<\"m\"> \\accel<0, \"1/4=200\">( c d ) ]", faster},
        {"[ \\mark<\"m\"> \\rit<0, \"1/4=50\">( c d ) ]", slower},
        {"[ \\mark<\"m\"> \\accelBegin c d \\ritEnd<0, \"1/4=50\"> ]", slower},
        {"[ \\mark<\"m\"> \\ritBegin c d \\accelEnd<0, \"1/4=200\"> ]", faster},
        {"[ \\mark<\"m\"> \\accel( c d ) ]", unchanged},
        // A target tempo of 0 is refused: no ramp, no tempo event.
        {"[ \\mark<\"m\"> \\accel<0, \"1/4=0\">( c d ) ]", unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        tagtest::Result r = convert(c.score);
        EXPECT_EQ(r.failure, 0u);
        EXPECT_EQ(r.track(), c.track);
    }
    EXPECT_NE(convert("[ \\mark<\"m\"> \\accel<0, \"1/4=0\">( c d ) ]").log.find("1/4=0"),
              std::string::npos);
}

// With a starting tempo of 0 the scale factor would be 0 and would pull the whole range together
// to one moment. The ramp is left out with a message, the delta times stay, and the target is
// still written.
TEST(TagDynamics, AccelerandoFromATempoOfZeroOnlyWritesItsTarget) {
    tagtest::Settings still;
    still.defaultTempo = 0;
    tagtest::Result r = convert("[ \\mark<\"m\"> \\accel<0, \"1/4=200\">( c d ) ]", still);
    EXPECT_EQ(r.failure, 0u);
    EXPECT_EQ(r.track(), (Lines{"0 meta 1 m", "0 on 0 60 101", "384 off 0 60 101", "96 on 0 62 101",
                                "384 off 0 62 101", "96 tempo 300000"}));
    EXPECT_NE(r.log.find("No tempo to start the accelerando"), std::string::npos) << r.log;
}

} // namespace
