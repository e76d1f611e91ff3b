// The pieces of TSN text midi2tsn writes must mean to tsn2midi exactly the
// ticks and velocities they were chosen for.
#include "tools/midi2tsn/ScoreText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace midi2tsn;

TEST(Midi2tsnText, LengthsAreTsnFractions) {
    struct Case {
        uint64_t ticks;
        const char* text;
    };
    const Case cases[] = {
        {2880, "/4"},      {4320, "/4."}, {5040, "/4.."},  {960, "/12"},    {576, "/20"},
        {8640, "/2."},     {23040, "*2"}, {14400, "*5/4"}, {1, "/11520"},   {0, ""},
        {11520 * 3, "*3"}, {1920, "/6"},  {2160, "/8."},   {3600, "*5/16"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lengthText(c.ticks, 2880), c.text) << c.ticks;
    EXPECT_EQ(lengthText(480, 480), "/4");
    EXPECT_EQ(lengthText(720, 480), "/4.");
}

TEST(Midi2tsnText, EveryVelocityHasAnIntensityThatPlaysIt) {
    EXPECT_EQ(intensityText(101), "0.8");
    EXPECT_EQ(intensityText(127), "1.0");
    for (int v = 1; v <= 127; ++v) {
        const std::string text = intensityText(static_cast<unsigned char>(v));
        const double value = std::strtod(text.c_str(), nullptr);
        // tsn2midi: the decimal in single precision, times 127, truncated.
        const int played = static_cast<int>(127.0 * double(static_cast<float>(value)));
        EXPECT_EQ(played, v) << text;
        EXPECT_LE(text.size(), 6u) << text;
    }
}

TEST(Midi2tsnText, SoundingLengthsFollowTheFactors) {
    EXPECT_EQ(soundingTicks(2880, soundingFactor(Articulation::plain)), 2304u);
    EXPECT_EQ(soundingTicks(480, soundingFactor(Articulation::tenuto)), 456u);
    EXPECT_EQ(soundingTicks(2880, soundingFactor(Articulation::staccato)), 1440u);
    EXPECT_EQ(soundingTicks(2881, soundingFactor(Articulation::slur)), 2881u);
}

TEST(Midi2tsnText, PitchesAreSpelledForTheKey) {
    struct Case {
        unsigned char key;
        int sharps;
        bool minor;
        const char* name;
        int octave;
        bool accidental;
    };
    // A note sounds as written: the natural of a note the key signature
    // alters is its bare letter (f for F in G major), as a musician names it.
    const Case cases[] = {
        {60, 0, false, "c", 1, false},
        {61, 2, false, "c#", 1, false},
        {61, -2, false, "d&", 1, true},
        {70, 0, false, "h&", 1, true},
        {70, -1, false, "h&", 1, false},
        {66, 1, false, "f#", 1, false},
        {65, 1, false, "f", 1, true},
        {66, 0, false, "f#", 1, true},
        {59, 0, false, "h", 0, false},
        {0, 0, false, "c", -4, false},
        {127, 0, false, "g", 6, false},
        {63, -3, false, "e&", 1, false},
        {68, 4, false, "g#", 1, false},
        {71, -2, false, "h", 1, true},
        // Minor keys raise their seventh (the leading tone) and sixth.
        {61, -1, true, "c#", 1, true},
        {66, -2, true, "f#", 1, true},
        {68, 0, true, "g#", 1, true},
        {71, -1, true, "h", 1, true},
        {64, -2, true, "e", 1, true},
        // F# minor's leading tone is e#, not f.
        {65, 3, true, "e#", 1, true},
        // Keys of six and seven signs have e#, h#, c& and f& in their scale.
        {65, 6, false, "e#", 1, false},
        {72, 7, false, "h#", 1, false},
        {71, -6, false, "c&", 2, false},
        {64, -7, false, "f&", 1, false},
        {60, 6, false, "c", 1, true},
        {0, 7, false, "h#", -5, false},
    };
    for (const Case& c : cases) {
        bool accidental = false;
        int octave = 99;
        EXPECT_EQ(noteName(c.key, c.sharps, c.minor, accidental, octave), c.name)
            << int(c.key) << " " << c.sharps;
        EXPECT_EQ(octave, c.octave) << int(c.key);
        EXPECT_EQ(accidental, c.accidental) << int(c.key) << " " << c.sharps;
    }
    EXPECT_EQ(keyName(-2, false), "H&");
    EXPECT_EQ(keyName(3, true), "f#");
    EXPECT_EQ(keyName(0, false), "C");
}
