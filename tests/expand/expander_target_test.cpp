// The expander in front of a target other than the MIDI translator, as a
// notation model uses it: what reaches the target with repeats and swing
// carried out, and with them passed on as tags.
#include "expand/ChordTrack.h"
#include "expand/ScoreExpander.h"
#include "reader/Reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Writes down the notes ("key@time+length") and tags ("\name@time", "end")
// it is given, and the expander's messages.
class Target : public ExpansionTarget {
public:
    std::string calls, log;

    void beginScore() override {}
    void endScore() override {}
    void beginSequence() override {}
    void endSequence() override {}
    void addNote(int noteName, int octave, int accidentals, int32_t durNum, int32_t durDen,
                 int dots, int32_t timeNum, int32_t timeDen) override {
        const int key = noteName < 0 ? -1 : 60 + 12 * (octave - 1) + noteName + accidentals;
        calls += " " + std::to_string(key) + "@" + fraction(timeNum, timeDen) + "+" +
                 fraction(durNum, durDen) + std::string(dots, '.');
    }
    void beginTag(const char* name, int32_t, int32_t timeNum, int32_t timeDen) override {
        calls += std::string(" ") + name + "@" + fraction(timeNum, timeDen);
    }
    void applyTag(int) override {}
    void endTag(int32_t, int32_t, int32_t, int32_t) override { calls += " end"; }
    void addChordSymbol(const char* symbol, int32_t durNum, int32_t durDen, int dots,
                        int32_t timeNum, int32_t timeDen) override {
        calls += std::string(" \"") + symbol + "\"@" + fraction(timeNum, timeDen) + "+" +
                 fraction(durNum, durDen) + std::string(dots, '.');
    }
    void logText(const char* text) override { log += text; }

    static std::string fraction(int32_t num, int32_t den) {
        return std::to_string(num) + "/" + std::to_string(den);
    }
};

std::string expand(const char* score, ScoreExpander::Options options, std::string* log = nullptr) {
    Target target;
    ScoreExpander expander(target, options);
    EXPECT_EQ(parseText(score, std::strlen(score), expander), kParseComplete) << score;
    if (log)
        *log = target.log;
    return target.calls;
}

ScoreExpander::Options notation() {
    ScoreExpander::Options o;
    o.writeOutRepeats = false;
    o.applySwing = false;
    return o;
}

TEST(ExpanderTarget, RepeatsWithEndingsArePlayedOrPassedOnAsTags) {
    const char* score = "[ \\repeatBegin c1/4 \\pass<1>( d ) \\pass<2>( e ) \\repeatEnd f ]";
    // Written out: c d, then c e and f (the \pass tags taken by the
    // expander, the section's end marked after each pass).
    EXPECT_EQ(expand(score, ScoreExpander::Options{}),
              " \\repeatBegin@0/1 end 60@0/1+1/4 62@1/4+1/4 \\repeatEnd@1/2 end 60@1/2+1/4"
              " 64@3/4+1/4 \\repeatEnd@1/1 end 65@1/1+1/4");
    // For notation: every note once at its written time, the endings as tags.
    EXPECT_EQ(expand(score, notation()),
              " \\repeatBegin@0/1 end 60@0/1+1/4 \\pass@1/4 62@1/4+1/4 end \\pass@1/2 64@1/2+1/4"
              " end \\repeatEnd@3/4 end 65@3/4+1/4");
}

TEST(ExpanderTarget, NotationStillGetsMotifsWrittenOutAndTranspositionApplied) {
    std::string log;
    EXPECT_EQ(expand("[ \\motif<\"m\">( c1/4 \\pass<1>( d ) ) \\transpose<2> \\play<\"m\"> "
                     "\\swing<\"1/8\",0.6667> e/8 f/8 ]",
                     notation(), &log),
              " 60@0/1+1/4 \\pass@1/4 62@1/4+1/4 end 62@1/2+1/4 \\pass@3/4 64@3/4+1/4 end"
              " \\swing@1/1 end 66@1/1+1/8 67@9/8+1/8");
    EXPECT_EQ(log, "") << "no \\pass warning: the endings are the target's";
}

TEST(ExpanderTarget, SwingIsAppliedUnlessPassedOn) {
    const char* score = "[ \\swing<\"1/8\",0.75> c1/8 d ]";
    EXPECT_EQ(expand(score, ScoreExpander::Options{}), " 60@0/1+3/16 62@3/16+1/16");
    ScoreExpander::Options o;
    o.applySwing = false;
    EXPECT_EQ(expand(score, o), " \\swing@0/1 end 60@0/1+1/8 62@1/8+1/8");
}

} // namespace

// A notation target gets the chord symbols themselves, at their times after
// motifs, transposed with the music, and never from passes left out.
TEST(ExpanderTarget, NotationGetsChordSymbolsAsWritten) {
    Target target;
    ScoreExpander expander(target, notation());
    ChordTrack::Options keep;
    keep.playSymbols = false;
    ChordTrack chords(expander, keep);
    const char* score = "[ \\chords( \\motif<\"m\">( \"C\"/2 ) \\transpose<2>( \\play<\"m\"> "
                        "\"F/A\"/4 ) \"Bb7\". ) ]";
    ASSERT_EQ(parseText(score, std::strlen(score), chords), kParseComplete);
    EXPECT_EQ(target.calls, " \\chords@0/1 \"C\"@0/1+1/2 \"D\"@1/2+1/2 \"G/B\"@1/1+1/4"
                            " \"Bb7\"@5/4+1/4. end");
}
