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
        const char* reading; // root, kind, /bass, degrees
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
        {"Cb5", "C major ^5-1"},
        // Altered and thinned chords keep their kind, with the alterations
        // and the notes left out as degrees.
        {"C7alt", "C dominant -5 +9-1 +9+1 +13-1"},
        {"C7b5", "C dominant ^5-1"},
        {"C7no5", "C dominant -5"},
        {"C13b9", "C dominant-13th ^9-1"},
        {"C11", "C dominant-11th"},
        {"C7#5", "C augmented-seventh"},
        // A suspended chord has no third: add2 is a major triad's second.
        {"Cadd2", "C major +2"},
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
        // "+" an added degree, "^" an altered one, "-" one left out.
        for (const notation::HarmonyDegree& d : h.degrees) {
            const std::string type = d.type;
            r += (type == "add" ? " +" : type == "alter" ? " ^" : " -") + std::to_string(d.value);
            if (d.alter)
                r += (d.alter > 0 ? "+" : "") + std::to_string(d.alter);
        }
        EXPECT_EQ(r, c.reading) << c.symbol;
    }
    // The symbol's own text after the root names the kind on the page.
    EXPECT_EQ(notation::harmonyOf("Bbmaj7/D").kindText, "maj7");
}

TEST(Harmony, ChordSymbolsStandAboveRhythmSlashesOfTheirLength) {
    const notation::NotationResult r =
        convert("[ \\chords<\"block\">( \"Dm7\"/2 \"G7\" | \"C\"/1 | \"N.C.\"/1 ) ]");
    ASSERT_EQ(r.parseResult, 0);
    const std::vector<std::string> harmonies = elements(r.musicXml, "harmony");
    ASSERT_EQ(harmonies.size(), 3u);
    EXPECT_NE(harmonies[0].find("<root-step>D</root-step>"), std::string::npos);
    EXPECT_NE(harmonies[0].find(">minor-seventh</kind>"), std::string::npos);
    EXPECT_NE(harmonies[1].find(">dominant</kind>"), std::string::npos);
    // No notes are played out on the page: on a staff of symbols, a slash
    // a beat on the middle line holds their time, as on a lead sheet; under
    // N.C. a rest, with the words (it names no root).
    EXPECT_EQ(notationtest::noteWords(r.musicXml), "x/4 x/4 x/4 x/4 x/4 x/4 x/4 x/4 R/1");
    // Dotted beats in 6/8; a symbol off the beat keeps its own value.
    EXPECT_EQ(notationtest::noteWords(
                  convert("[ \\meter<\"6/8\"> \\chords<\"block\">( \"C\"/4. \"F\"/8 \"G\"/4 ) ]")
                      .musicXml),
              "x/4. x/8 x/4");
    // A bar's slashes fill it, also where nothing shorter than a bar is
    // written: three eighths of divisions 2 each.
    const std::string compound =
        convert("[ \\meter<\"6/8\"> \\chords<\"block\">( \"C\"/2. \"G\"/2. ) ]").musicXml;
    EXPECT_EQ(notationtest::noteWords(compound), "x/4. x/4. x/4. x/4.");
    EXPECT_EQ(elements(compound, "divisions"), std::vector<std::string>{"2"});
    EXPECT_EQ(elements(compound, "duration"), std::vector<std::string>(4, "3"));
    const std::vector<std::string> notes = elements(r.musicXml, "note");
    EXPECT_NE(notes[0].find("<display-step>B</display-step>"), std::string::npos);
    EXPECT_NE(notes[0].find("<notehead>slash</notehead>"), std::string::npos);
    EXPECT_NE(r.musicXml.find("<words>N.C.</words>"), std::string::npos);
    // A walking bass's slashes stand on a bass staff.
    const std::string walk = convert("[ \\chords<\"walk\">( \"C\"/1 ) ]").musicXml;
    EXPECT_NE(walk.find("<sign>F</sign>"), std::string::npos);
    EXPECT_NE(walk.find("<display-step>D</display-step>"), std::string::npos);
    // In the bass clef the middle line is D; under a melody's own notes
    // the symbols' time stays rests.
    const std::string bass =
        convert("[ \\clef<\"bass\"> \\chords<\"block\">( \"C\"/1 ) ]").musicXml;
    EXPECT_NE(bass.find("<display-step>D</display-step>"), std::string::npos);
    EXPECT_EQ(notationtest::noteWords(convert("[ c/2 \\chords<\"block\">( \"F\"/2 ) ]").musicXml),
              "C4/2 R/2");
    // Transposed with the music.
    const std::string up =
        convert("[ \\transpose<2>( \\chords<\"block\">( \"F/A\"/1 ) ) ]").musicXml;
    EXPECT_NE(up.find("<root-step>G</root-step>"), std::string::npos);
    EXPECT_NE(up.find("<bass-step>B</bass-step>"), std::string::npos);
    // A symbol of the most characters written grows when transposed (a
    // sharp on the root and the bass) and is still read as the chord.
    const std::string longest = "C13(b9)(#11)(b9)(#11)(b9)(#11)(b9)(b9)/E";
    ASSERT_EQ(longest.size(), 40u);
    const notation::NotationResult moved =
        convert("[ \\transpose<1>( \\chords( \"" + longest + "\"/4 ) ) ]");
    EXPECT_TRUE(moved.messages.empty());
    const std::vector<std::string> grown = elements(moved.musicXml, "harmony");
    ASSERT_EQ(grown.size(), 1u);
    EXPECT_NE(grown[0].find("<root-alter>1</root-alter>"), std::string::npos);
    EXPECT_NE(grown[0].find(">dominant-13th</kind>"), std::string::npos);
    EXPECT_NE(grown[0].find("<bass-step>F</bass-step>"), std::string::npos);
}
