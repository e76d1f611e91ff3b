#include "format/Formatter.h"
#include "format/MusicCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* name;
    const char* input;
    const char* expected;
};

// Each case: the canonical form, which formats to itself and converts to the
// same music as the input.
const Case kCases[] = {
    {"spacing", "[c d   e\tf|g]", "[ c d e f | g ]\n"},
    {"note parts joined", "[ c # 2 * 3 / 8 . d - 1 e + 1 ]", "[ c#2*3/8. d-1 e+1 ]\n"},
    // The error keeps its message; its hint quotes the note as written.
    {"note parts joined in an error", "[ e 16 ]", "[ e16 ]\n"},
    {"chord", "[ { c1 , e , g } ]", "[ {c1, e, g} ]\n"},
    {"chord symbols take their lengths", "[ \\chords( \"Am7\" / 2 . \"G\" * 3 / 4 ) ]",
     "[ \\chords( \"Am7\"/2. \"G\"*3/4 ) ]\n"},
    {"tag arguments and range", "[ \\cresc < \"\" , 0.9 > ( c d ) ]",
     "[ \\cresc<\"\", 0.9>( c d ) ]\n"},
    {"text kept as written", "[ \\title<\"A   b\">  c ]", "[ \\title<\"A   b\"> c ]\n"},
    {"segment and indentation", "{[\\tempo<\"M\", \"1/4=96\">\nc1 c ],\n[ c0/2\n  e ] }",
     "{ [ \\tempo<\"M\", \"1/4=96\">\n    c1 c ],\n  [ c0/2\n    e ] }\n"},
    {"comments and blank lines kept", "% top   \n\n\n\n(* a (* nested *)  *)\n[ c(*x*)d ]  ",
     "% top\n\n(* a (* nested *)  *)\n[ c (*x*) d ]\n"},
    {"line comment only outside", "[ \\tag<50%> ] % c d", "[ \\tag<50%> ] % c d\n"},
    {"closing lines dedented", "[ \\stacc(\nc\nd\n)\n]", "[ \\stacc(\n    c\n    d\n  )\n]\n"},
    {"mark with a number", "[ \\mark : 2 < \"B\" > c ]", "[ \\mark:2<\"B\"> c ]\n"},
    {"crlf kept", "[ c  d\r\ne ]\r\n", "[ c d\r\n  e ]\r\n"},
    {"empty", "  \n\n ", ""},
};

// Each case formats to its expected text, which formats to itself and
// converts to the same music as the input.
template <std::size_t N> void expectCanonical(const Case (&cases)[N]) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string formatted = formatScore(c.input);
        EXPECT_EQ(formatted, c.expected);
        EXPECT_EQ(formatScore(formatted), formatted);
        const MusicComparison same = compareMusic(c.input, formatted);
        EXPECT_TRUE(same.same) << same.difference;
    }
}

TEST(Formatter, CanonicalLayoutIsStableAndKeepsTheMusic) {
    expectCanonical(kCases);
}

// Pieces the converter reads as two stay apart however they were written,
// and text it never reads stays exactly as it is.
TEST(Formatter, NeverJoinsOrSplitsWhatTheConverterReads) {
    const Case cases[] = {
        {"tag and a number after it", "[ \\t 2 ]", "[ \\t 2 ]\n"},
        {"number and a dot before digits", "[ c/4 . 5 ]", "[ c/4. 5 ]\n"},
        {"two words", "[ c\td ]", "[ c d ]\n"},
        {"unknown bytes of one character", "[ c \xC3\xA9x d ]", "[ c \xC3\xA9x d ]\n"},
        {"string with an escaped quote", "[ \\t<\"a\\\" b\">  c ]", "[ \\t<\"a\\\" b\"> c ]\n"},
        {"after a Ctrl-Z", "[ c  d ]\x1a  junk  (* ", "[ c d ]\x1a  junk  (* "},
        {"unclosed comment", "[ c (* open  ", "[ c (* open  "},
        // The converter reads a text without its carriage returns: one inside
        // a tag's name stays there, one between a note's parts goes.
        {"carriage returns inside pieces", "[ c\r1 \\mot\rY  d\r e ]\r\n",
         "[ c1 \\mot\rY d e ]\r\n"},
        {"unknown characters outside", "X [ c ] |", "X [ c ] |\n"},
    };
    expectCanonical(cases);
}

TEST(Formatter, BreaksLongLinesAfterBarLines) {
    std::string line = "[";
    for (int bar = 0; bar < 12; ++bar) {
        line += " c/8 d e f g a h c2 |";
    }
    line += " c1/1 ]";
    FormatOptions options;
    options.lineWidth = 60;
    const std::string formatted = formatScore(line, options);
    std::size_t start = 0;
    int lines = 0;
    while (start < formatted.size()) {
        const std::size_t end = formatted.find('\n', start);
        const std::string text = formatted.substr(start, end - start);
        EXPECT_LE(text.size(), 60u) << text;
        EXPECT_TRUE(lines == 0 || text.rfind("  c", 0) == 0) << text;
        EXPECT_TRUE(text.back() == '|' || text.back() == ']') << text;
        start = end + 1;
        ++lines;
    }
    EXPECT_GT(lines, 3);
    EXPECT_EQ(formatScore(formatted, options), formatted);
    EXPECT_TRUE(compareMusic(line, formatted).same);
}

// Brackets nested thousands deep, one a line: the indentation stops growing
// at its deepest level, so the formatted text stays about as long as the
// score (it grew with the square of the depth: 80 KB of "{" lines made 800 MB).
TEST(Formatter, IndentsDeepNestingNoFurtherThanItsDeepestLevel) {
    std::string text;
    for (int i = 0; i < 5000; ++i) {
        text += "{\n";
    }
    text += "[ c ]\n";
    for (int i = 0; i < 5000; ++i) {
        text += "}\n";
    }
    const std::string formatted = formatScore(text);
    EXPECT_LT(formatted.size(), 40 * text.size());
    EXPECT_NE(formatted.find("\n" + std::string(64, ' ') + "[ c ]\n"), std::string::npos);
    EXPECT_EQ(formatScore(formatted), formatted);
    EXPECT_TRUE(compareMusic(text, formatted).same) << compareMusic(text, formatted).difference;
}

TEST(Formatter, RangeFormatsOnlyThePiecesThatBeginInIt) {
    const std::string text = "[ c   d |  e   f |   g ]\n";
    const std::size_t begin = text.find('e');
    const std::string formatted = formatScoreRange(text, begin, begin + 5);
    EXPECT_EQ(formatted, "[ c   d | e f |   g ]\n");
}

// The check compares music, not text: what it tells apart are the notes and
// the messages, while the places of the messages may move.
TEST(MusicCheck, TellsChangedMusicFromMovedMessages) {
    EXPECT_TRUE(compareMusic("[ c x d ]", "[\n  c    x d ]").same);
    const MusicComparison notes = compareMusic("[ c d ]", "[ c e ]");
    EXPECT_FALSE(notes.same);
    EXPECT_NE(notes.difference.find("MIDI"), std::string::npos) << notes.difference;
    const MusicComparison messages = compareMusic("[ c ]", "[ c ] X");
    EXPECT_FALSE(messages.same);
    // Two messages told at one place ("|~": the bar ends where the unknown
    // character stands): the line broken after the bar line lists them the
    // other way round, and the score is formatted.
    const std::string bar = "[ \\meter<\"4/4\"> c1/1 d/4 |~ " + std::string(80, ' ') + "e ]\n";
    const std::string broken = "[ \\meter<\"4/4\"> c1/1 d/4 |\n  ~ e ]\n";
    EXPECT_TRUE(compareMusic(bar, broken).same) << compareMusic(bar, broken).difference;
    std::string padded = "[ \\meter<\"4/4\"> c1/1 d/4 |~";
    for (int i = 0; i < 20; ++i) {
        padded += " e/4";
    }
    padded += " ]\n";
    const std::string formatted = formatScore(padded);
    EXPECT_NE(formatted.find("|\n  ~"), std::string::npos) << formatted;
    EXPECT_TRUE(compareMusic(padded, formatted).same) << compareMusic(padded, formatted).difference;
    EXPECT_EQ(withoutPlaces("Unknown notename (line 3, char 14)"),
              "Unknown notename (line #, char #)");
}

} // namespace
