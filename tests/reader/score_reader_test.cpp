// Note names, values handed on from event to event, exact score times and
// tag arguments as the translator receives them.
#include "Recorder.h"

#include "reader/Fraction.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LogCase {
    const char* score;
    const char* calls; // without the score's and the sequence's begin and end
};

// The calls between beginSequence and endSequence of a one-sequence score.
std::string body(const std::string& score) {
    Parsed p = parse(score);
    EXPECT_EQ(p.result, 0) << score << p.out;
    const std::string open = "beginScore | beginSequence | ";
    const std::string close = " | endSequence | endScore";
    EXPECT_EQ(p.log.rfind(open, 0), 0u) << p.log;
    if (p.log.size() < open.size() + close.size()) {
        return p.log;
    }
    return p.log.substr(open.size(), p.log.size() - open.size() - close.size());
}

TEST(ScoreReader, ValuesHandedOnFromEventToEvent) {
    // "\e" closes each score to show the time after the last event.
    const LogCase cases[] = {
        {"[c d e \\e]", "note 0 1 0 1/4 0 @0/1 | note 2 1 0 1/4 0 @1/4 | note 4 1 0 1/4 0 @1/2 | "
                        "tag \\e:0 @3/4 | apply() | end @3/4 last 1/2"},
        {"[c/8 d e/2 f \\e]", "note 0 1 0 1/8 0 @0/1 | note 2 1 0 1/8 0 @1/8 | "
                              "note 4 1 0 1/2 0 @1/4 | note 5 1 0 1/2 0 @3/4 | "
                              "tag \\e:0 @5/4 | apply() | end @5/4 last 3/4"},
        // A divisor alone sets the multiplier back to 1, a multiplier alone
        // the divisor.
        {"[c*3/8 d/4 e*3 f]", "note 0 1 0 3/8 0 @0/1 | note 2 1 0 1/4 0 @3/8 | "
                              "note 4 1 0 3/1 0 @5/8 | note 5 1 0 3/1 0 @29/8"},
        {"[c*3/8 d*5 e/2]", "note 0 1 0 3/8 0 @0/1 | note 2 1 0 5/1 0 @3/8 | "
                            "note 4 1 0 1/2 0 @43/8"},
        // Dots are handed on too; a new duration clears them.
        {"[c/4. d e/8 f.. g \\e]", "note 0 1 0 1/4 1 @0/1 | note 2 1 0 1/4 1 @3/8 | "
                                   "note 4 1 0 1/8 0 @3/4 | note 5 1 0 1/8 2 @7/8 | "
                                   "note 7 1 0 1/8 2 @35/32 | "
                                   "tag \\e:0 @21/16 | apply() | end @21/16 last 35/32"},
        {"[c/4 d.]", "note 0 1 0 1/4 0 @0/1 | note 2 1 0 1/4 1 @1/4"},
        // The octave carries on; signs belong to one event.
        {"[c2 d e1 f# g-1 a+3 h]", "note 0 2 0 1/4 0 @0/1 | note 2 2 0 1/4 0 @1/4 | "
                                   "note 4 1 0 1/4 0 @1/2 | note 5 1 1 1/4 0 @3/4 | "
                                   "note 7 -1 0 1/4 0 @1/1 | note 9 3 0 1/4 0 @5/4 | "
                                   "note 11 3 0 1/4 0 @3/2"},
        {"[cis# e&& _/2 _3 d]", "note 1 1 1 1/4 0 @0/1 | note 4 1 -2 1/4 0 @1/4 | "
                                "note -1 1 0 1/2 0 @1/2 | note -1 3 0 1/2 0 @1/1 | "
                                "note 2 3 0 1/2 0 @3/2"},
        // Chord members start together; the chord lasts as long as its
        // longest member, and its last member's duration carries on.
        {"[c {c/2, e/4.} d \\e]",
         "note 0 1 0 1/4 0 @0/1 | note 0 1 0 1/2 0 @1/4 | note 4 1 0 1/4 1 @1/4 | "
         "note 2 1 0 1/4 1 @3/4 | tag \\e:0 @9/8 | apply() | end @9/8 last 3/4"},
        {"[c {d/8, e/2, f/8} \\e]", "note 0 1 0 1/4 0 @0/1 | note 2 1 0 1/8 0 @1/4 | "
                                    "note 4 1 0 1/2 0 @1/4 | note 5 1 0 1/8 0 @1/4 | "
                                    "tag \\e:0 @3/4 | apply() | end @3/4 last 0/1"},
        // A divisor of 0 never moves the time, not even as a chord member.
        {"[c/0 d {e, f/4} \\e]", "note 0 1 0 1/0 0 @0/1 | note 2 1 0 1/0 0 @0/1 | "
                                 "note 4 1 0 1/0 0 @0/1 | note 5 1 0 1/4 0 @0/1 | "
                                 "tag \\e:0 @1/4 | apply() | end @1/4 last 0/1"},
        {"[c*0 d/6 e/6 f/3 \\e]", "note 0 1 0 0/1 0 @0/1 | note 2 1 0 1/6 0 @0/1 | "
                                  "note 4 1 0 1/6 0 @1/6 | note 5 1 0 1/3 0 @1/3 | "
                                  "tag \\e:0 @2/3 | apply() | end @2/3 last 1/3"},
        {"[c<60> d<1>#/2]", "note 0 1 0 1/4 0 @0/1 | note 2 1 1 1/2 0 @1/4"},
        {"[do re mi fa sol la si ti b h]",
         "note 0 1 0 1/4 0 @0/1 | note 2 1 0 1/4 0 @1/4 | note 4 1 0 1/4 0 @1/2 | "
         "note 5 1 0 1/4 0 @3/4 | note 7 1 0 1/4 0 @1/1 | note 9 1 0 1/4 0 @5/4 | "
         "note 11 1 0 1/4 0 @3/2 | note 11 1 0 1/4 0 @7/4 | note 11 1 0 1/4 0 @2/1 | "
         "note 11 1 0 1/4 0 @9/4"},
        {"[dis fis gis ais]", "note 3 1 0 1/4 0 @0/1 | note 6 1 0 1/4 0 @1/4 | "
                              "note 8 1 0 1/4 0 @1/2 | note 10 1 0 1/4 0 @3/4"},
    };
    for (const LogCase& c : cases) {
        EXPECT_EQ(body(c.score), c.calls) << c.score;
    }
}

TEST(ScoreReader, OctaveAndLastEventCarryAcrossSequences) {
    Parsed p = parse("{ [c2/8 d], [e \\t], [f3] }");
    EXPECT_EQ(p.log, "beginScore | beginSequence | note 0 2 0 1/8 0 @0/1 | "
                     "note 2 2 0 1/8 0 @1/8 | endSequence | beginSequence | "
                     "note 4 2 0 1/4 0 @0/1 | tag \\t:0 @1/4 | apply() | end @1/4 last 0/1 | "
                     "endSequence | beginSequence | note 5 3 0 1/4 0 @0/1 | endSequence | "
                     "endScore");
    // The next parse starts again with octave 1 and the last event at 0.
    EXPECT_EQ(body("[\\t c]"), "tag \\t:0 @0/1 | apply() | end @0/1 last 0/1 | "
                               "note 0 1 0 1/4 0 @0/1");
}

TEST(ScoreReader, UnknownNoteNameBecomesRest) {
    Parsed p = parse("[c des cis#]");
    EXPECT_EQ(p.messages, errorText("Unknown notename, replaced by rest.", 1, 10));
    EXPECT_NE(p.log.find("note -1 1 0 1/4 0 @1/4 | note 1 1 1 1/4 0 @1/2"), std::string::npos);
    // One letter that names no note; the rest "_" is no error.
    Parsed q = parse("[k _ e]");
    EXPECT_EQ(q.messages, errorText("Unknown notename, replaced by rest.", 1, 4));
    EXPECT_NE(q.log.find("note -1 1 0 1/4 0 @0/1 | note -1 1 0 1/4 0 @1/4 | note 4 1 0 1/4 0 @1/2"),
              std::string::npos);
}

TEST(ScoreReader, TagArguments) {
    const LogCase cases[] = {
        {"[\\t<1cm, x=-2.5, +4>]", "tag \\t:0 @0/1 | apply(i:1cm, f:x=-2.5, i:4) | "
                                   "end @0/1 last 0/1"},
        {"[\\t:7<-3mm, +1.5in, 2.25%, -0.5cm, y=\"a \\\" b\", z=0>]",
         "tag \\t:7 @0/1 | apply(i:-3mm, f:1.5in, f:2.25%, f:-0.5cm, s:y=\"a \\\" b\", i:z=0) | "
         "end @0/1 last 0/1"},
        // A tag name as an argument adds nothing, and its name is dropped.
        {"[\\t<x=\\u, 5>]", "tag \\t:0 @0/1 | apply(i:5) | end @0/1 last 0/1"},
        {"[\\t<1, x=\\u>]", "tag \\t:0 @0/1 | apply(i:1) | end @0/1 last 0/1"},
        {"[\\t<\\u>]", "tag \\t:0 @0/1 | apply() | end @0/1 last 0/1"},
        {"[\\t<\"\">]", "tag \\t:0 @0/1 | apply(s:\"\") | end @0/1 last 0/1"},
        {"[c \\t:2147483647<2147483647>( d )]",
         "note 0 1 0 1/4 0 @0/1 | tag \\t:2147483647 @1/4 | apply(i:2147483647) | "
         "note 2 1 0 1/4 0 @1/4 | end @1/2 last 1/4"},
    };
    for (const LogCase& c : cases) {
        EXPECT_EQ(body(c.score), c.calls) << c.score;
    }
}

// Reads the accessors outside the collected range while a tag is applied.
class AccessorProbe : public Recorder {
public:
    int twoArgumentApplies = 0;
    void applyTag(int argCount) override {
        Recorder::applyTag(argCount);
        for (int n : {0, -1, argCount + 1}) {
            EXPECT_EQ(argumentKind(n), '-');
            EXPECT_EQ(argumentName(n), nullptr);
            EXPECT_EQ(argumentInt(n), 0);
            EXPECT_EQ(argumentFloat(n), 0.0);
            EXPECT_EQ(argumentUnit(n), nullptr);
            EXPECT_EQ(argumentString(n), nullptr);
        }
        // Only a string argument has a text; name and unit are empty texts.
        if (argCount >= 2) {
            ++twoArgumentApplies;
            EXPECT_EQ(argumentString(1), nullptr);
            EXPECT_STREQ(argumentName(2), "");
            EXPECT_STREQ(argumentUnit(2), "");
            EXPECT_EQ(argumentInt(2), 0);
            EXPECT_EQ(argumentFloat(1), 0.0);
        }
    }
};

TEST(ScoreReader, AccessorsOutsideTheArgumentsGiveNothing) {
    AccessorProbe probe;
    const std::string score = "[\\t<1cm, \"x\"> \\u( c )]";
    EXPECT_EQ(parseText(score.data(), score.size(), probe), 0);
    EXPECT_EQ(probe.log(), "beginScore | beginSequence | tag \\t:0 @0/1 | apply(i:1cm, s:\"x\") | "
                           "end @0/1 last 0/1 | tag \\u:0 @0/1 | apply() | note 0 1 0 1/4 0 @0/1 | "
                           "end @1/4 last 0/1 | endSequence | endScore");
    EXPECT_EQ(probe.twoArgumentApplies, 1);
    // Between parses no arguments are left over.
    EXPECT_EQ(argumentKind(1), '-');
}

TEST(Fraction, Arithmetic) {
    struct ReduceCase {
        int64_t num, den, wantNum, wantDen;
    };
    const ReduceCase reduce[] = {
        {6, 8, 3, 4}, {6, -8, -3, 4}, {-6, -8, 3, 4}, {0, -5, 0, 1}, {5, 0, 5, 0}, {-7, 7, -1, 1},
    };
    for (const ReduceCase& c : reduce) {
        FractionWide num = c.num, den = c.den;
        reduceFraction(num, den);
        EXPECT_EQ(static_cast<int64_t>(num), c.wantNum) << c.num << "/" << c.den;
        EXPECT_EQ(static_cast<int64_t>(den), c.wantDen) << c.num << "/" << c.den;
    }
    int32_t num = 1, den = 4;
    EXPECT_TRUE(addFraction(num, den, 1, 4));
    EXPECT_EQ(num, 1);
    EXPECT_EQ(den, 2);
    EXPECT_TRUE(addFraction(num, den, 1, 0)); // a zero denominator adds nothing
    EXPECT_EQ(num, 1);
    EXPECT_EQ(den, 2);
    // Beyond 32 bits on the way, within them after reducing.
    num = 3;
    den = 2147483647;
    EXPECT_TRUE(addFraction(num, den, 2147483644, 2147483647));
    EXPECT_EQ(num, 1);
    EXPECT_EQ(den, 1);
    // Beyond 32 bits after reducing: unchanged.
    num = 1;
    den = 46337;
    EXPECT_FALSE(addFraction(num, den, 1, 46349));
    EXPECT_EQ(num, 1);
    EXPECT_EQ(den, 46337);

    EXPECT_EQ(compareFractions(1, 2, 1, 3), 1);
    EXPECT_EQ(compareFractions(1, 3, 1, 2), -1);
    EXPECT_EQ(compareFractions(2, 4, 1, 2), 0);
    EXPECT_EQ(compareFractions(1, 0, 1, 2), 0);
    EXPECT_EQ(compareFractions(1, -2, 1, 2), -1);
    EXPECT_EQ(compareFractions(7LL * 2147483647, 4, 2147483647, 1), 1);

    const Length dotted = noteLength(2147483647, 3, 1);
    EXPECT_EQ(dotted.num, 2147483647);
    EXPECT_EQ(dotted.den, 2);
    const Length doubleDotted = noteLength(2147483647, 1, 2);
    EXPECT_EQ(doubleDotted.num, 7LL * 2147483647);
    EXPECT_EQ(doubleDotted.den, 4);
}

TEST(ScoreReader, MixedTupletsStayExact) {
    // A hundred bars of sevenths, elevenths and thirteenths, each long
    // enough that the products of a 32-bit addition would overflow.
    std::string score = "[";
    for (int i = 0; i < 100; ++i) {
        score += " c*10000/7 d*10000/11 e*10000/13";
    }
    Parsed p = parse(score + " \\e ]");
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.out, "");
    EXPECT_NE(p.log.find("note 4 1 0 10000/13 0 @310230000/1001 | tag \\e:0 @311000000/1001"),
              std::string::npos);
}

TEST(ScoreReader, TimeBeyondThirtyTwoBitsIsKept) {
    // 1/46337 + 1/46349 needs a denominator beyond 32 bits: the time stays.
    Parsed p = parse("[c/46337 d/46349 e/4 \\e]");
    EXPECT_EQ(p.messages, errorText("Score time out of range, time not advanced.", 1, 18));
    EXPECT_NE(p.log.find("note 2 1 0 1/46349 0 @1/46337 | note 4 1 0 1/4 0 @1/46337 | "
                         "tag \\e:0 @46341/185348"),
              std::string::npos)
        << p.log;
    // Lengths of dotted notes that need more than 32 bits, in a chord too.
    p = parse("[{c*2147483647.., d} e*2147483647 \\e f]");
    EXPECT_EQ(p.messages, errorText("Score time out of range, time not advanced.", 1, 20) +
                              errorText("Score time out of range, time not advanced.", 1, 39));
    EXPECT_NE(p.log.find("note 4 1 0 2147483647/1 0 @0/1 | tag \\e:0 @2147483647/1"),
              std::string::npos)
        << p.log;
}

} // namespace
