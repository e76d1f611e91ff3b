#include "theory/ChordSymbol.h"

#include <gtest/gtest.h>

// The whole grammar, symbol by symbol: root, bass and the intervals above
// the root.
TEST(ChordSymbol, SymbolsGiveTheirPitches) {
    const struct {
        const char* symbol;
        int root;
        int bass;
        std::vector<int> intervals;
    } cases[] = {
        {"C", 0, 0, {0, 4, 7}},
        {"Am7", 9, 9, {0, 3, 7, 10}},
        {"A-", 9, 9, {0, 3, 7}},
        {"A-7", 9, 9, {0, 3, 7, 10}},
        {"Amin", 9, 9, {0, 3, 7}},
        {"F/A", 5, 9, {0, 4, 7}},
        {"G7sus4", 7, 7, {0, 5, 7, 10}},
        {"Gsus", 7, 7, {0, 5, 7}},
        {"Dsus2", 2, 2, {0, 2, 7}},
        {"Bb13", 10, 10, {0, 4, 7, 10, 14, 21}},
        {"E7b9", 4, 4, {0, 4, 7, 10, 13}},
        {"Cmaj7", 0, 0, {0, 4, 7, 11}},
        {"CM7", 0, 0, {0, 4, 7, 11}},
        {"C\xCE\x94", 0, 0, {0, 4, 7, 11}},
        {"C\xCE\x94"
         "7",
         0,
         0,
         {0, 4, 7, 11}},
        {"Cdim", 0, 0, {0, 3, 6}},
        {"C\xC2\xB0", 0, 0, {0, 3, 6}},
        {"Cdim7", 0, 0, {0, 3, 6, 9}},
        {"C\xC3\xB8", 0, 0, {0, 3, 6, 10}},
        {"Cm7b5", 0, 0, {0, 3, 6, 10}},
        {"Caug", 0, 0, {0, 4, 8}},
        {"C+", 0, 0, {0, 4, 8}},
        {"C6", 0, 0, {0, 4, 7, 9}},
        {"C69", 0, 0, {0, 4, 7, 9, 14}},
        {"C6/9", 0, 0, {0, 4, 7, 9, 14}},
        {"C9", 0, 0, {0, 4, 7, 10, 14}},
        {"Cmaj9", 0, 0, {0, 4, 7, 11, 14}},
        {"Cm9", 0, 0, {0, 3, 7, 10, 14}},
        {"C11", 0, 0, {0, 7, 10, 14, 17}},
        {"Cm11", 0, 0, {0, 3, 7, 10, 14, 17}},
        {"Cm13", 0, 0, {0, 3, 7, 10, 14, 17, 21}},
        {"C7b5", 0, 0, {0, 4, 6, 10}},
        {"C7#5", 0, 0, {0, 4, 8, 10}},
        {"C7#9", 0, 0, {0, 4, 7, 10, 15}},
        {"C9#11", 0, 0, {0, 4, 7, 10, 14, 18}},
        {"C7b13", 0, 0, {0, 4, 7, 10, 20}},
        {"C7(b9,#11)", 0, 0, {0, 4, 7, 10, 13, 18}},
        {"Cadd9", 0, 0, {0, 4, 7, 14}},
        {"C7no3", 0, 0, {0, 7, 10}},
        {"Cm(maj7)", 0, 0, {0, 3, 7, 11}},
        {"C5", 0, 0, {0, 7}},
        {"F#m7", 6, 6, {0, 3, 7, 10}},
        {"H7", 11, 11, {0, 4, 7, 10}},
        {"E&", 3, 3, {0, 4, 7}},
        {"C/Bb", 0, 10, {0, 4, 7}},
        {"C7/E", 0, 4, {0, 4, 7, 10}},
        // Alterations written with minus and plus after the quality; right
        // after the root the signs stay minor and augmented.
        {"Cm7-5", 0, 0, {0, 3, 6, 10}},
        {"C7+5", 0, 0, {0, 4, 8, 10}},
        {"C7-9", 0, 0, {0, 4, 7, 10, 13}},
        {"C7(+9)", 0, 0, {0, 4, 7, 10, 15}},
        {"C9+11", 0, 0, {0, 4, 7, 10, 14, 18}},
        {"C-9", 0, 0, {0, 3, 7, 10, 14}},
        {"C+7", 0, 0, {0, 4, 8, 10}},
        // The major word before any number; "m" before "add" stays minor.
        {"CMaj9", 0, 0, {0, 4, 7, 11, 14}},
        {"CM13", 0, 0, {0, 4, 7, 11, 14, 21}},
        {"Cma7", 0, 0, {0, 4, 7, 11}},
        {"CmMaj7", 0, 0, {0, 3, 7, 11}},
        {"Cmaj", 0, 0, {0, 4, 7}},
        {"Cmadd9", 0, 0, {0, 3, 7, 14}},
        {"Cmi7", 0, 0, {0, 3, 7, 10}},
        // After "dim" a seventh is the diminished one.
        {"Cdim 7", 0, 0, {0, 3, 6, 9}},
        {"Cdim9", 0, 0, {0, 3, 6, 9, 14}},
        {"Co7", 0, 0, {0, 3, 6, 9}},
        {"C7alt", 0, 0, {0, 4, 10, 13, 15, 20}},
        // The fifth: "Cb5" and "Fb5" are C and F with a flat fifth, as lead
        // sheets mean them; on the other flat roots a 5 is the power chord;
        // "-5" and "+5" right after the root alter the fifth; a sign against
        // the root's first is an alteration; a power chord keeps what is
        // added to it.
        {"Cb5", 0, 0, {0, 4, 6}},
        {"Fb5", 5, 5, {0, 4, 6}},
        {"Cb5/E", 0, 4, {0, 4, 6}},
        {"C(b5)", 0, 0, {0, 4, 6}},
        {"Bb5", 10, 10, {0, 7}},
        {"Eb5/Bb", 3, 10, {0, 7}},
        {"Cb", 11, 11, {0, 4, 7}},
        {"Cb7", 11, 11, {0, 4, 7, 10}},
        {"Cbb5", 10, 10, {0, 7}},
        {"C-5", 0, 0, {0, 4, 6}},
        {"C+5", 0, 0, {0, 4, 8}},
        {"C#b5", 1, 1, {0, 4, 6}},
        {"F#b5", 6, 6, {0, 4, 6}},
        {"C5add9", 0, 0, {0, 7, 14}},
        {"C5(add9)", 0, 0, {0, 7, 14}},
        {"C(omit3)", 0, 0, {0, 7}},
        {"C7omit5", 0, 0, {0, 4, 10}},
    };
    for (const auto& c : cases) {
        const ChordSymbolReading r = readChordSymbol(c.symbol);
        EXPECT_EQ(r.problem, "") << c.symbol;
        EXPECT_EQ(r.chord.root, c.root) << c.symbol;
        EXPECT_EQ(r.chord.bass, c.bass) << c.symbol;
        EXPECT_EQ(r.chord.intervals, c.intervals) << c.symbol;
        EXPECT_FALSE(r.chord.noChord) << c.symbol;
    }
}

TEST(ChordSymbol, NoChordSoundsNothing) {
    const ChordSymbolReading r = readChordSymbol("N.C.");
    EXPECT_TRUE(r.chord.noChord);
    EXPECT_TRUE(voiceChord(r.chord, 48, {}).empty());
}

// A symbol not understood says where, and plays its root's triad.
TEST(ChordSymbol, UnknownSymbolsSayWhereAndPlayTheRootTriad) {
    const struct {
        std::string symbol;
        std::size_t at;
        int root;
    } cases[] = {
        {"Cxyz", 1, 0}, {"Dm7q", 3, 2}, {"G/X", 1, 7},
        {"", 0, 0},     {"x7", 0, 0},   {std::string(10000, 'C'), 0, 0},
    };
    // A sharp thirteenth is no alteration (it is the seventh): the problem
    // names the alterations there are.
    const ChordSymbolReading sharp13 = readChordSymbol("C7#13");
    EXPECT_EQ(sharp13.problemAt, 2u);
    EXPECT_EQ(sharp13.problem,
              "'#13' is no alteration of a chord; the alterations are b5 #5 b9 #9 #11 b13");
    for (const auto& c : cases) {
        const ChordSymbolReading r = readChordSymbol(c.symbol);
        EXPECT_NE(r.problem, "") << c.symbol.substr(0, 20);
        EXPECT_EQ(r.problemAt, c.at) << c.symbol.substr(0, 20);
        EXPECT_EQ(r.chord.root, c.root) << c.symbol.substr(0, 20);
        EXPECT_EQ(r.chord.intervals, (std::vector<int>{0, 4, 7})) << c.symbol.substr(0, 20);
    }
}

TEST(ChordSymbol, VoicingsStayCloseAndMoveToTheNearestInversion) {
    const ChordSymbol c = readChordSymbol("C").chord;
    const ChordSymbol f = readChordSymbol("F").chord;
    const ChordSymbol g7 = readChordSymbol("G7").chord;
    // Without a chord before: root position from the register's floor.
    EXPECT_EQ(voiceChord(c, 60, {}), (std::vector<int>{60, 64, 67}));
    EXPECT_EQ(voiceChord(f, 60, {}), (std::vector<int>{65, 69, 72}));
    // After C in root position, F moves by step into its second inversion.
    EXPECT_EQ(voiceChord(f, 60, {60, 64, 67}), (std::vector<int>{60, 65, 69}));
    const std::vector<int> seventh = voiceChord(g7, 60, {60, 65, 69});
    ASSERT_EQ(seventh.size(), 4u);
    EXPECT_GE(seventh.front(), 60);
    EXPECT_LT(seventh.back() - seventh.front(), 12);
    // Extensions fold into the octave: C9's ninth is a d among the others.
    const std::vector<int> ninth = voiceChord(readChordSymbol("C9").chord, 48, {});
    EXPECT_EQ(ninth, (std::vector<int>{48, 50, 52, 55, 58}));
    EXPECT_EQ(bassKey(readChordSymbol("F/A").chord, 36), 45);
}

TEST(ChordSymbol, TransposingRenamesRootAndBassOnly) {
    const struct {
        const char* symbol;
        int semitones;
        const char* moved;
    } cases[] = {
        {"C", 2, "D"},
        {"Am7", 3, "Cm7"},
        {"F/A", 2, "G/B"},
        {"Bb13", 2, "C13"},
        {"Eb7b9", -1, "D7b9"},
        {"G7sus4", 1, "G#7sus4"},
        {"C6/9", 5, "F6/9"},
        {"H7", -12, "B7"},
        {"N.C.", 4, "N.C."},
        {"xyz", 4, "xyz"},
        {"Dm7/G", -2, "Cm7/F"},
        // An alteration right after the root stays one after any root: its
        // sign never joins the new root's name.
        {"Cb5", 1, "C#(b5)"},
        {"Fb5/A", -2, "Eb(b5)/G"},
        {"C#b5", 1, "D(b5)"},
        {"Bb5", 2, "C5"},
        {"Bb#5", 1, "B(#5)"},
        {"G#b13", 1, "A(b13)"},
        {"C#b9/E", 2, "D#(b9)/F#"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(transposeChordSymbol(c.symbol, c.semitones), c.moved) << c.symbol;
    }
}

// What a message quotes of a symbol stays one line of whole characters.
TEST(ChordSymbol, MessagesShowTheTextOnOneLineOfWholeCharacters) {
    const struct {
        std::string text;
        std::size_t most;
        std::string shown;
    } cases[] = {
        {"C\n7", 40, "C\\n7"},
        {"C\tm\x01", 40, "C\\tm\\x01"},
        {"C\xCE", 40, "C\\xCE"},                  // half of a delta
        {"C\xCE\x94\xCE\x94", 4, "C\xCE\x94..."}, // cut before the second delta
        {"Cmaj7", 3, "Cma..."},
        {"C\xC2\xB0", 40, "C\xC2\xB0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(visibleChordText(c.text, c.most), c.shown) << c.text;
    }
}
