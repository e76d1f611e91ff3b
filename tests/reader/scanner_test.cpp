// Tokens, skipped text, modes, counters and fatal conditions of the scanner.
#include "Recorder.h"

#include "base/Fatal.h"
#include "reader/Scanner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tokens of a text as "NAME:c # INT:2 ..." plus whatever the scanner
// printed, in the order it happened.
std::string tokens(const std::string& text, bool plainNotesInOnePiece = true) {
    Scanner scanner;
    scanner.readPlainNotes(plainNotesInOnePiece);
    scanner.resetCounters();
    scanner.loadText(text.data(), text.size());
    std::string out;
    testing::internal::CaptureStdout();
    Token token;
    while (scanner.next(token) != kTokenEnd) {
        out += out.empty() ? "" : " ";
        std::string value(token.text ? token.text : "", token.length);
        switch (token.kind) {
        case kTokenInteger:
            out += "INT:" + std::to_string(token.integer);
            break;
        case kTokenDecimal:
            out += Recorder::format("DEC:%g", token.decimal);
            break;
        case kTokenUnit:
            out += "UNIT:" + value;
            break;
        case kTokenName:
            out += "NAME:" + value;
            break;
        case kTokenTagName:
            out += "TAG:" + value;
            break;
        case kTokenString:
            out += "STR:" + value;
            break;
        case kTokenBareNote:
            out += "BARE:" + value;
            break;
        case kTokenNote: {
            const PlainNote& n = token.note;
            out += "NOTE:" + value + std::string(n.accidentals > 0 ? n.accidentals : 0, '#') +
                   std::string(n.accidentals < 0 ? -n.accidentals : 0, '&');
            if (n.parts & PlainNote::kOctave)
                out += std::to_string(n.octave);
            if (n.parts & PlainNote::kMultiplier)
                out += "*" + std::to_string(n.multiplier);
            if (n.parts & PlainNote::kDivisor)
                out += "/" + std::to_string(n.divisor);
            break;
        }
        default:
            out += static_cast<char>(token.kind);
        }
    }
    std::string printed = testing::internal::GetCapturedStdout();
    // Messages shortened to "?<char>" (unknown character), "!<char>" (missing
    // "*)") and "N<char>" (number too large).
    for (std::size_t at; (at = printed.find("\nERROR: ")) != std::string::npos;) {
        std::size_t end = printed.find('\n', at + 1);
        std::string line = printed.substr(at + 8, end - at - 8);
        std::string column = line.substr(line.rfind(' ') + 1);
        column.pop_back();
        const char* mark = line[0] == 'U' ? " ?" : (line[0] == 'N' ? " N" : " !");
        out += mark + column;
        printed.erase(at, end - at + 1);
    }
    return out;
}

struct TokenCase {
    const char* text;
    const char* tokens;
};

TEST(Scanner, SequenceTokens) {
    const TokenCase cases[] = {
        {"[c #2/4.]", "[ NAME:c # INT:2 / INT:4 . ]"},
        {"[4.x .5 007 1.25 3.5.1]", "[ INT:4 . NAME:x . INT:5 INT:7 DEC:1.25 DEC:3.5 . INT:1 ]"},
        {"[cm mm in % cmaj inner i m]",
         "[ UNIT:cm UNIT:mm UNIT:in UNIT:% NAME:cmaj NAME:inner NAME:i NAME:m ]"},
        {"[c 1 c 1 fis_x]", "[ NAME:c INT:1 NAME:c INT:1 NAME:fis_x ]"},
        {"[&*+-{},<>:=()]", "[ & * + - { } , < > : = ( ) ]"},
        {"[|c|\t|]", "[ BARE:c ]"},
        {"[\\A$ \\$x \\_a9_b \\1]", "[ TAG:\\A TAG:\\$x TAG:\\_a9_b INT:1 ] ?3 ?16"},
        {"[% note]", "[ UNIT:% NAME:note ]"},
        {"[\\tag:3<x=-2>]", "[ TAG:\\tag : INT:3 < NAME:x = - INT:2 > ]"},
        {"[C]", "[ ] ?1"},
        {"[! ' ; ? @ ^ ` ~ [ $]", "[ ] ?1 ?3 ?5 ?7 ?9 ?11 ?13 ?15 ?17 ?19"},
        {"[\"\"]", "[ STR: ]"},
        // Outside sequences only braces, commas and "[" are tokens.
        {"{,}[]", "{ , } [ ]"},
        {"c|]*)(1", " ?0 ?1 ?2 ?3 ?4 ?5 ?6"},
    };
    for (const TokenCase& c : cases) {
        EXPECT_EQ(tokens(c.text), c.tokens) << c.text;
    }
}

// A known note name, alone or directly followed by its parts, is one token
// when nothing after it can belong to it; otherwise the note is read token
// by token.
TEST(Scanner, PlainNotes) {
    const std::string deep = "[" + std::string(13, '(') + "c2 ]";
    const TokenCase cases[] = {
        {"[c#2/4.]", "[ NOTE:c#2/4 . ]"},
        {"[c1 c 1 fis_x]", "[ NOTE:c1 NAME:c INT:1 NAME:fis_x ]"},
        {"[c-1 f&&+2*3/2 _/8 sol2|{cis*2,d}]",
         "[ NOTE:c-1 NOTE:f&&2*3/2 NOTE:_/8 NOTE:sol2 { NOTE:cis*2 , BARE:d } ]"},
        {"[c2/8 \\t d]", "[ NOTE:c2/8 TAG:\\t BARE:d ]"},
        {"[c d\n_ | e]", "[ BARE:c BARE:d BARE:_ BARE:e ]"},
        // A part after spaces, after a skipped character or after a comment.
        {"[c2 /8 d]", "[ NAME:c INT:2 / INT:8 BARE:d ]"},
        {"[c2$/8 d]", "[ NAME:c INT:2 / INT:8 BARE:d ] ?3"},
        {"[c2 (* x *) /8 d]", "[ NAME:c INT:2 / INT:8 BARE:d ]"},
        // An unknown name, a decimal, a number too large, the end of the text.
        {"[x2/8 d]", "[ NAME:x INT:2 / INT:8 BARE:d ]"},
        {"[c2.5 d]", "[ NAME:c DEC:2.5 BARE:d ]"},
        {"[c1234567890 d]", "[ NAME:c INT:1234567890 BARE:d ]"},
        {"[c2", "[ NAME:c INT:2"},
        // Tag arguments, and ranges nested deeper than a note in one piece.
        {"[\\t<c2> d2]", "[ TAG:\\t < NAME:c INT:2 > NOTE:d2 ]"},
        {deep.c_str(), "[ ( ( ( ( ( ( ( ( ( ( ( ( ( NAME:c INT:2 ]"},
        // The columns after a note in one piece count all of it.
        {"[c2/8 d $]", "[ NOTE:c2/8 NAME:d ] ?8"},
        {"[c <3> d # e]", "[ NAME:c < INT:3 > NAME:d # BARE:e ]"},
    };
    for (const TokenCase& c : cases) {
        EXPECT_EQ(tokens(c.text), c.tokens) << c.text;
    }
    // Switched off, every note is read token by token, the columns after it
    // counted as before.
    EXPECT_EQ(tokens("[c#2*3/8. d _ $]"), "[ NOTE:c#2*3/8 . BARE:d NAME:_ ] ?14");
    EXPECT_EQ(tokens("[c#2*3/8. d _ $]", false),
              "[ NAME:c # INT:2 * INT:3 / INT:8 . NAME:d NAME:_ ] ?14");
}

TEST(Scanner, Strings) {
    const TokenCase cases[] = {
        // The string runs to the last quote that can close it.
        {"[\"a\\\"b\"]", "[ STR:a\\\"b ]"},
        {"[\"a\\\" b]", "[ STR:a\\ BARE:b ]"},
        {"[\"a\" x \"b\"]", "[ STR:a NAME:x STR:b ]"},
        {"[\"\\\"\"\"]", "[ STR:\\\" ] ?5"},
        {"[\"two\nlines\" c]", "[ STR:two\nlines BARE:c ]"},
        // Without a closing quote the quote alone is unknown.
        {"[\"no end]", "[ NAME:no NAME:end ] ?1"},
    };
    for (const TokenCase& c : cases) {
        EXPECT_EQ(tokens(c.text), c.tokens) << c.text;
    }
}

TEST(Scanner, Comments) {
    const TokenCase cases[] = {
        {"(* (* *) *)[c]", "[ BARE:c ]"},
        {"[c(* a (* b *) c *)d]", "[ NAME:c BARE:d ]"},
        {"(*)[c]*)[d]", "[ BARE:d ]"},
        {"% note [c]\n[d]", "[ BARE:d ]"},
        {"[c] % [d] *)", "[ BARE:c ]"},
        {"(* open [c]", ""},
        // Code 1 is skipped outside sequences, unknown inside them and a
        // hint of a missing "*)" in comments (where it is not counted).
        {"\x01[\x01]", "[ ] ?2"},
        {"(* \x01\x01 *)", " !3 !3"},
        {"[ (* \x01 *) ]", "[ ] !5"},
    };
    for (const TokenCase& c : cases) {
        EXPECT_EQ(tokens(c.text), c.tokens) << c.text;
    }
}

TEST(Scanner, InputIsReadAsText) {
    const TokenCase cases[] = {
        // Carriage returns vanish, also inside tokens.
        {"[c\r\nd\re]", "[ BARE:c NAME:de ]"},
        {"\r\r[c\r\r\rd]\r", "[ NAME:cd ]"},
        {"\r", ""},
        // Ctrl-Z ends the input.
        {"[c]\x1a[d]", "[ BARE:c ]"},
        {"[\"ab\x1a\"]", "[ NAME:ab ?1"},
        // NUL bytes and bytes above 127 are unknown characters.
        {"[c\xe4\xff]", "[ NAME:c ] ?2 ?3"},
        {"(* \xe4 *)\xe4[", "[ ?7"},
    };
    for (const TokenCase& c : cases) {
        EXPECT_EQ(tokens(c.text), c.tokens) << c.text;
    }
    EXPECT_EQ(tokens(std::string("[c\0d]", 5)), "[ NAME:c BARE:d ] ?2");
    EXPECT_EQ(tokens(std::string("[\"a\0b\"]", 7)), std::string("[ STR:a\0b ]", 11));
}

TEST(Scanner, LineAndColumnCounting) {
    const TokenCase cases[] = {
        // After a line feed the first character of a line is char 1.
        {"x\nx", " ?0 ?1"},
        {"[\nC\n\tC]", "[ ] ?1 ?2"},
        // A string's line feeds do not count as lines, but as columns.
        {"[\"a\nb\" C]", "[ STR:a\nb ] ?7"},
        // The "%" of a line comment is not counted, its text is.
        {"(*x*)x", " ?5"},
        {"%abc", ""},
        {"[C(*\n*) C]", "[ ] ?1 ?4"},
    };
    for (const TokenCase& c : cases) {
        EXPECT_EQ(tokens(c.text), c.tokens) << c.text;
    }
    Parsed p = parse("{ [c] %abc");
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.messages, errorText("parse error", 1, 9));
    p = parse("\n\n{\n");
    EXPECT_EQ(p.messages, errorText("parse error", 4, 0 + 1));
}

TEST(Scanner, LargeNumbersAreReportedAndLimited) {
    EXPECT_EQ(tokens("[2147483647 2147483648 99999999999999999999]"),
              "[ INT:2147483647 INT:2147483647 INT:2147483647 ] N12 N23");
    Parsed p = parse("[ c/4294967297 ]");
    EXPECT_EQ(p.out, errorText("Number too large, replaced by 2147483647.", 1, 4));
    EXPECT_NE(p.log.find("note 0 1 0 1/2147483647 0"), std::string::npos);
    EXPECT_EQ(tokens("[0.000000000000000000000000000000000000000000000000000000000000000000000000"
                     "000000000000000000000000000000000000000000000000000000000000000000000000"
                     "000000000000000000000000000000000000000000000000000000000000000000000000"
                     "000000000000000000000000000000000000000000000000000000000000000000000000"
                     "000000000000000000000000000000000000000000000000000000000000000000000001]"),
              "[ DEC:0 ]");
    // Tiny, but not too tiny for a (subnormal) double: kept, not reported.
    EXPECT_EQ(tokens("[0." + std::string(310, '0') + "1]"), "[ DEC:1e-311 ]");
    std::string huge = "[" + std::string(400, '9') + ".5]";
    EXPECT_EQ(tokens(huge), "[ DEC:2.14748e+09 ] N1");
}

TEST(Scanner, TokenMustFitTheBuffer) {
    const std::size_t fits = Scanner::kMaxTokenLength - 1; // 16382 characters
    const std::string name(fits, 'a');
    const std::string tag = "\\" + std::string(fits - 1, 'T');
    const std::string inQuotes(fits - 2, 'x');
    // Each token arrives whole, not cut short.
    struct FitCase {
        std::string text;
        std::string tokens;
    };
    const FitCase cases[] = {
        {name, "[ NAME:" + name + " ]"},
        {std::string(fits, '7'), "[ INT:2147483647 ] N1"},
        {tag, "[ TAG:" + tag + " ]"},
        {"\"" + inQuotes + "\"", "[ STR:" + inQuotes + " ]"},
    };
    for (const FitCase& c : cases) {
        const std::string& text = c.text;
        std::string score = "[" + text + "]";
        const std::string got = tokens(score);
        EXPECT_TRUE(got == c.tokens) << text.size() << " characters: " << got.size()
                                     << " characters of tokens, " << c.tokens.size() << " expected";
        // One character more does not fit.
        std::string tooLong = "[" + text.substr(0, 2) + text.substr(1) + "]";
        Scanner scanner;
        scanner.loadText(tooLong.data(), tooLong.size());
        Token token;
        try {
            testing::internal::CaptureStdout();
            while (scanner.next(token) != kTokenEnd) {
            }
            testing::internal::GetCapturedStdout();
            ADD_FAILURE() << "no fatal error for " << tooLong.size() - 2 << " characters";
        } catch (const FatalError& e) {
            testing::internal::GetCapturedStdout();
            EXPECT_STREQ(e.what(), "fatal error - scanner input buffer overflow");
        }
    }
    // Long comments, white space and text outside sequences are no tokens.
    std::string longComment = "(*" + std::string(40000, ' ') + "*)[ " + std::string(40000, '|') +
                              " ] %" + std::string(40000, 'x');
    EXPECT_EQ(tokens(longComment), "[ ]");
}

TEST(Scanner, FatalErrorLeavesTheNextParseClean) {
    std::string score = "[ c " + std::string(20000, 'd') + " ]";
    Recorder recorder;
    EXPECT_THROW(parseText(score.data(), score.size(), recorder), FatalError);
    Parsed p = parse("{ [c] }");
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.out, "");
}

} // namespace
