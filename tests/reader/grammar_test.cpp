// The language the reader accepts, the order of the translator calls and the
// parser's results and messages.
#include "Recorder.h"

#include "base/Exception.h"
#include "base/Fatal.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct StreamCase {
    const char* score;
    const char* calls;
};

TEST(Grammar, ActionStreams) {
    const StreamCase cases[] = {
        {"[ c/8 \\tag<1>( d ) ]",
         "beginScore | beginSequence | note 0 1 0 1/8 0 @0/1 | tag \\tag:0 @1/8 | apply(i:1) | "
         "note 2 1 0 1/8 0 @1/8 | end @1/4 last 1/8 | endSequence | endScore"},
        {"{ [c], [d] }",
         "beginScore | beginSequence | note 0 1 0 1/4 0 @0/1 | endSequence | beginSequence | "
         "note 2 1 0 1/4 0 @0/1 | endSequence | endScore"},
        {"[ {c, e} ]", "beginScore | beginSequence | note 0 1 0 1/4 0 @0/1 | "
                       "note 4 1 0 1/4 0 @0/1 | endSequence | endScore"},
        {"[ c*3/8.. ]", "beginScore | beginSequence | note 0 1 0 3/8 2 @0/1 | endSequence | "
                        "endScore"},
        // Tags without a range are begun, applied and ended in a row.
        {"[ \\t \\u:3<> c ]", "beginScore | beginSequence | tag \\t:0 @0/1 | apply() | "
                              "end @0/1 last 0/1 | tag \\u:3 @0/1 | apply() | end @0/1 last 0/1 | "
                              "note 0 1 0 1/4 0 @0/1 | endSequence | endScore"},
        // An enclosing range's arguments are gone when the inner tag ends.
        {"[ \\a<1>( \\b<2> c ) ]",
         "beginScore | beginSequence | tag \\a:0 @0/1 | apply(i:1) | tag \\b:0 @0/1 | "
         "apply(i:2) | end @0/1 last 0/1 | note 0 1 0 1/4 0 @0/1 | end @1/4 last 0/1 | "
         "endSequence | endScore"},
        {"{ }", "beginScore | endScore"},
        {"{ , [ ] }", "beginScore | beginSequence | endSequence | endScore"},
        // Nothing after a syntax error: no end of the open tag, sequence or score.
        {"[ \\t( c ", "beginScore | beginSequence | tag \\t:0 @0/1 | apply() | "
                      "note 0 1 0 1/4 0 @0/1"},
    };
    for (const StreamCase& c : cases) {
        EXPECT_EQ(parse(c.score).log, c.calls) << c.score;
    }
}

TEST(Grammar, AcceptedScores) {
    const char* accepted[] = {
        "[ ]",
        "{ }",
        "{ , [ ] }",
        "{ [c], [d], [e] }",
        "[ c ]",
        "[ c#&1*3/8.. ]",
        "[ c<7> ]",
        "[ {c} ]",
        "[ {c, e/8., g+2*3} ]",
        "[ \\t ]",
        "[ \\t<> ]",
        "[ \\t( ) ]",
        "[ \\t<1>( c \\u( d ) ) ]",
        "[ \\t:3<1cm, -2.5in, x=+4> ]",
        "[ \\t<\\u> ]",
        "[ \\t<\"only a text\"> ]",
        "[ \\t<a=1, b=\"x\", 2.5mm, -3%, +1.5> ]",
        "[ c -2 d +3 e 0 ]",
        "(* before *) [ c (* inside *) ] % after\n",
    };
    for (const char* score : accepted) {
        Parsed p = parse(score);
        EXPECT_EQ(p.result, 0) << score << p.out;
        EXPECT_EQ(p.out, "") << score;
    }
}

TEST(Grammar, RejectedScores) {
    const char* rejected[] = {
        "",
        "{ [ ] , }",
        "[ ] [ ]",
        "[ c . . . ]",
        "[ c/4*3 ]",
        "[ c 1 2 ]",
        "[ c 1 # ]",
        "[ { } ]",
        "[ { c, {e} } ]",
        "[ { \\t } ]",
        "[ \\t<x> ]",
        "[ \\t<1 2> ]",
        "[ \\t<,> ]",
        "[ \\t<1,> ]",
        "[ \\t:-1 ]",
        "[ c - 1.5 ]",
        "[ \\t<\"text\"cm> ]",
        "[ c % x ]",
        "[ c",
        "{ [c] [d] }",
        "[ c< > ]",
        "[ \\t<1>( c ]",
    };
    for (const char* score : rejected) {
        Parsed p = parse(score);
        EXPECT_EQ(p.result, 1) << score;
        EXPECT_NE(p.out.find("\nERROR: parse error (line"), std::string::npos) << score;
        // One message at most: the parse stops at the first error.
        EXPECT_EQ(p.out.find("parse error", p.out.find("parse error") + 1), std::string::npos)
            << score;
    }
}

TEST(Grammar, MessagePositions) {
    const StreamCase cases[] = {
        // The parser's message shows the position after its look-ahead.
        {"", "\nERROR: parse error (line 1, char 0)\n"},
        {"[ c 1 2 ]", "\nERROR: parse error (line 1, char 7)\n"},
        {"[ c\n  d\n", "\nERROR: parse error (line 3, char 1)\n"},
        {"[ c ] x", "\nERROR: Unknown character (line 1, char 6)\n"},
        // The unknown name is reported once the token after it is read.
        {"[ des e ]", "\nERROR: Unknown notename, replaced by rest. (line 1, char 7)\n"},
        {"[ xyz<3> e ]", "\nERROR: Unknown notename, replaced by rest. (line 1, char 8)\n"},
        {"[ des2/8 e ]", "\nERROR: Unknown notename, replaced by rest. (line 1, char 6)\n"},
        // A note read in one piece is found where its name is.
        {"[ \\t: c2/8 ]", "\nERROR: parse error (line 1, char 7)\n"},
        {"[ c2/8 d#1*3/2 2 ]", "\nERROR: parse error (line 1, char 16)\n"},
    };
    for (const StreamCase& c : cases) {
        EXPECT_EQ(parse(c.score).messages, c.calls) << c.score;
    }
}

std::string nestedRanges(int depth, const std::string& arguments) {
    std::string score = "[ ";
    for (int i = 0; i < depth; ++i) {
        score += "\\t" + arguments + "( ";
    }
    score += "c ";
    for (int i = 0; i < depth; ++i) {
        score += ") ";
    }
    return score + "]";
}

TEST(Grammar, StackCapacityLimitsNesting) {
    struct DepthCase {
        int depth;
        const char* arguments;
        int result;
    };
    const DepthCase cases[] = {{35, "", 0}, {36, "", 2}, {20, "<1>", 0}, {21, "<1>", 2}};
    for (const DepthCase& c : cases) {
        Parsed p = parse(nestedRanges(c.depth, c.arguments));
        EXPECT_EQ(p.result, c.result) << c.depth << c.arguments;
        EXPECT_EQ(p.out.find("parser stack overflow") != std::string::npos, c.result == 2)
            << c.depth << c.arguments << p.out;
    }
    // Long flat sequences need no depth at all.
    std::string flat = "[ ";
    for (int i = 0; i < 5000; ++i) {
        flat += "\\t<1>( c ) {c, e} ";
    }
    EXPECT_EQ(parse(flat + "]").result, 0);
}

TEST(Grammar, OverflowStopsWithoutFurtherCalls) {
    Parsed p = parse(nestedRanges(36, ""));
    EXPECT_EQ(p.out, errorText("parser stack overflow", 1, 147));
    EXPECT_EQ(p.log.find("note"), std::string::npos);
    EXPECT_EQ(p.log.find("end"), std::string::npos);
}

// A translator that fails at its n-th note.
class FailingTranslator : public Recorder {
public:
    explicit FailingTranslator(int failAt) : failAt_(failAt) {}
    void addNote(int noteName, int octave, int accidentals, int32_t durNum, int32_t durDen,
                 int dots, int32_t timeNum, int32_t timeDen) override {
        if (--failAt_ == 0) {
            throw Exception(ErrorId::Key);
        }
        Recorder::addNote(noteName, octave, accidentals, durNum, durDen, dots, timeNum, timeDen);
    }

private:
    int failAt_;
};

TEST(Grammar, TranslatorExceptionPassesThroughAndNextParseIsClean) {
    FailingTranslator failing(2);
    const std::string score = "[ c2/8 \\t<\"x\">( d e ) ]";
    try {
        parseText(score.data(), score.size(), failing);
        FAIL() << "the exception did not reach the caller";
    } catch (const Exception& e) {
        EXPECT_EQ(e.id(), static_cast<unsigned long>(ErrorId::Key));
    }
    // Where the scanner stood as the exception passed: on the "e" whose
    // look-ahead let the parser see the note "d" complete.
    int32_t line = 0;
    int32_t column = 0;
    EXPECT_TRUE(lastFailurePosition(line, column));
    EXPECT_EQ(line, 1);
    EXPECT_EQ(column, 19);
    // The next parse starts afresh: sequence mode, octave, times and the
    // open tag of the aborted parse are gone.
    Parsed p = parse("[ c ]");
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.log, "beginScore | beginSequence | note 0 1 0 1/4 0 @0/1 | endSequence | endScore");
    EXPECT_FALSE(lastFailurePosition(line, column));
    // A syntax error is no exception either.
    EXPECT_EQ(parse("[ c ").result, 1);
    EXPECT_FALSE(lastFailurePosition(line, column));
}

// A note is complete only once the parser has read the token after it: a
// translator that fails at a note fails where the scanner stands then, also
// when that token is a note read in one piece (after its name).
TEST(Grammar, TranslatorFailsWhereTheParserStood) {
    struct FailureCase {
        const char* score;
        int failAt;
        int32_t column;
    };
    const FailureCase cases[] = {
        {"[ c2/8 d2/8 ]", 1, 8},      {"[ c2/8 d#1*3/2 ]", 1, 8},   {"[ c2/8 d ]", 1, 8},
        {"[ c2/8 d2/8 ]", 2, 13},     {"[ c2/8 {d2/8, e} ]", 1, 8}, {"[ c2/8 {d2/8, e} ]", 2, 13},
        {"[ c2 /8 \\t d/4 ]", 1, 10}, {"[ c2/8 sol-1 ]", 1, 10},    {"[ c2/8 d e ]", 2, 10},
        {"[ c d | e ]", 1, 5},
    };
    for (const FailureCase& c : cases) {
        FailingTranslator failing(c.failAt);
        EXPECT_THROW(parseText(c.score, std::strlen(c.score), failing), Exception) << c.score;
        int32_t line = 0;
        int32_t column = 0;
        EXPECT_TRUE(lastFailurePosition(line, column)) << c.score;
        EXPECT_EQ(column, c.column) << c.score << " at note " << c.failAt;
    }
}

TEST(Grammar, ParseFile) {
    testsupport::TempDir dir;
    Recorder recorder;

    testing::internal::CaptureStdout();
    EXPECT_EQ(parseFile(dir.file("missing.tsn").c_str(), recorder), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), errorText("Could not open file", 1, 0));
    EXPECT_TRUE(recorder.calls.empty());

    testsupport::writeFile(dir.file("song.tsn"), "{ [c d],\r\n [e] }\r\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(parseFile(dir.file("song.tsn").c_str(), recorder), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The carriage returns vanish: two sequences, the second starting afresh.
    EXPECT_EQ(recorder.log(), "beginScore | beginSequence | note 0 1 0 1/4 0 @0/1 | "
                              "note 2 1 0 1/4 0 @1/4 | endSequence | beginSequence | "
                              "note 4 1 0 1/4 0 @0/1 | endSequence | endScore");

    // A directory opens but cannot be read.
    try {
        parseFile(dir.path().c_str(), recorder);
        FAIL() << "reading a directory did not fail";
    } catch (const FatalError& e) {
        EXPECT_STREQ(e.what(), "read() in flex scanner failed");
    }
    EXPECT_EQ(parse("[ c ]").result, 0);
}

// The file is read in pieces: one that ends exactly at a piece's end, or
// a byte after it, or pieces later, is read whole, up to its last note.
TEST(Grammar, ParseFileOfManyPieces) {
    testsupport::TempDir dir;
    for (const std::size_t bytes : {std::size_t{8192}, std::size_t{8193}, std::size_t{20000}}) {
        // "[ " and "e ]\n" around notes "c " and a padding of spaces.
        const std::size_t notes = (bytes - 6) / 2;
        std::string score = "[ ";
        for (std::size_t i = 0; i < notes; ++i) {
            score += "c ";
        }
        score += std::string(bytes - 6 - 2 * notes, ' ') + "e ]\n";
        ASSERT_EQ(score.size(), bytes);
        testsupport::writeFile(dir.file("long.tsn"), score);
        Recorder recorder;
        EXPECT_EQ(parseFile(dir.file("long.tsn").c_str(), recorder), 0) << bytes;
        std::size_t recorded = 0;
        for (const std::string& call : recorder.calls) {
            recorded += call.rfind("note ", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(recorded, notes + 1) << bytes;
        ASSERT_GE(recorder.calls.size(), 3u);
        EXPECT_EQ(recorder.calls[recorder.calls.size() - 3].rfind("note 4 ", 0), 0u) << bytes;
    }
}

} // namespace
