// Chord symbols as MusicXML harmony: roots and basses as written, the kind
// the intervals make, the rest as degrees.
#include "notation/Harmony.h"
#include "notation/NotationTestSupport.h"

#include <gtest/gtest.h>

using notationtest::convert;
using notationtest::elements;

TEST(Harmony, SymbolsAreRootKindBassAndDegrees) {
    struct Case {
        const char* symbol;
        const char* reading; // root, kind, /bass, +degrees
    };
    const Case cases[] = {
        {"C", "C major"},
        {"Am7", "A minor-seventh"},
        {"Bb13", "B-1 dominant-13th"},
        {"F#m7b5", "F+1 half-diminished"},
        {"F/A", "F major /A"},
        {"Eb/Bb", "E-1 major /B-1"},
        {"G7sus4", "G suspended-fourth +7"},
        {"C7b9", "C dominant +9-1"},
        {"Cmaj9", "C major-ninth"},
        {"Cadd9", "C major +9"},
        {"Hm", "B minor"},
        {"E&", "E-1 major"},
        {"N.C.", "none"},
        // The root as the chord reads it: C with a flat fifth.
        {"Cb5", "C major +5 +11+1"},
    };
    static const char* const steps = "CDEFGAB";
    for (const Case& c : cases) {
        const notation::Harmony h = notation::harmonyOf(c.symbol);
        std::string r;
        if (!h.noChord) {
            r += steps[h.rootStep];
            if (h.rootAlter)
                r += (h.rootAlter > 0 ? "+" : "") + std::to_string(h.rootAlter);
            r += " ";
        }
        r += h.kind;
        if (h.hasBass) {
            r += std::string(" /") + steps[h.bassStep];
            if (h.bassAlter)
                r += (h.bassAlter > 0 ? "+" : "") + std::to_string(h.bassAlter);
        }
        for (const notation::HarmonyDegree& d : h.degrees) {
            r += " +" + std::to_string(d.value);
            if (d.alter)
                r += (d.alter > 0 ? "+" : "") + std::to_string(d.alter);
        }
        EXPECT_EQ(r, c.reading) << c.symbol;
    }
    // The symbol's own text after the root names the kind on the page.
    EXPECT_EQ(notation::harmonyOf("Bbmaj7/D").kindText, "maj7");
}

TEST(Harmony, ChordSymbolsStandAboveRestsOfTheirLength) {
    const notation::NotationResult r =
        convert("[ \\chords<\"block\">( \"Dm7\"/2 \"G7\" | \"C\"/1 ) ]");
    ASSERT_EQ(r.parseResult, 0);
    const std::vector<std::string> harmonies = elements(r.musicXml, "harmony");
    ASSERT_EQ(harmonies.size(), 3u);
    EXPECT_NE(harmonies[0].find("<root-step>D</root-step>"), std::string::npos);
    EXPECT_NE(harmonies[0].find(">minor-seventh</kind>"), std::string::npos);
    EXPECT_NE(harmonies[1].find(">dominant</kind>"), std::string::npos);
    // No notes are played out on the page: rests hold the symbols' time.
    EXPECT_EQ(notationtest::noteWords(r.musicXml), "R/2 R/2 R/1");
    // Transposed with the music.
    const std::string up =
        convert("[ \\transpose<2>( \\chords<\"block\">( \"F/A\"/1 ) ) ]").musicXml;
    EXPECT_NE(up.find("<root-step>G</root-step>"), std::string::npos);
    EXPECT_NE(up.find("<bass-step>B</bass-step>"), std::string::npos);
}
