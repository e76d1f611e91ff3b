// Plain notes take shortcuts: the scanner reads a plain note ("c2/8", the
// "d" of "c d e") in one piece, past the grammar's token-by-token reading of
// it, and the translator writes a note that nothing shapes straight into
// the track. The shortcuts must change nothing: every score converts with
// them and without them to the same file, the same printed text and log,
// the same messages at the same places and the same note sources.
#include "front/Embedding.h"
#include "support/TestSupport.h"
#include "translate/NaParse.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Score {
    std::string what;
    std::string text;
};

// Places where the shortcut and the grammar could part: a note's parts and
// what may follow them, bar lines and line ends between its parts and after
// it, comments, the end of the input, argument lists and deep ranges (read
// token by token), and messages that point at a note's parts.
std::vector<Score> edgeScores() {
    std::vector<Score> scores = {
        {"every part", "[ c#&#1*3/2. d&&-1/16.. e+2*5 f/4 g1 _/8 _ h*2 ]"},
        {"bar lines touching notes", "[ \\meter<\"2/4\"> c/4|d/4 |e/4| f/4|| g/2 |]"},
        {"a bar that does not add up", "[ \\meter<\"4/4\"> c/1 | c/4 | d | e/2 ]"},
        {"line ends and tabs", "[ c/4\n d\t\te/8\n\n|f\n]"},
        {"comments inside and after", "[ c(* x *)d c2(* y *)/8 e/8(* z *) ]"},
        {"a bare name with a number after", "[ c<1> d <2> e ]"},
        {"parts out of range", "[ c99999999999/8 d/0 e*0 f2147483648 g/99999999999 ]"},
        {"a part cut short", "[ c2/ d* e+ f- ]"},
        {"letters after a note", "[ c2/8x d2y c/4z ]"},
        {"unknown characters", "[ c$ d/8$ e? ]"},
        {"argument lists", "[ \\grace<c>( d ) \\t<\"la\", c/8>( e ) f ]"},
        {"a chord", "[ {c e g}/4 { c/8 e } f ]"},
        {"the end inside a note", "[ c d/8"},
        {"the end right after a note", "[ c e/4"},
        {"Ctrl-Z within the music", std::string("[ c d/8\x1a e ]")},
        {"carriage returns", "[ c/4\r\n d\r\n]\r\n"},
        {"a note after a sequence", "[ c ] d/4"},
        {"names of more letters", "[ cis/8 des b h ces/4 ]"},
        // Notes directly followed by notes are read as a run, ahead of the
        // parser: its errors, messages and places must not move.
        {"a syntax error at a run", "[ \\t: c d e ]"},
        {"a run where a chord goes on", "[ {c/4, e g} ]"},
        {"a failing note before a run", "[ c/4 g#6. c d e ]"},
        {"a failing note inside a run", "[ c d g#6 e f ]"},
        {"bar checks inside a run", "[ \\meter<\"1/4\"> c/4 | d/8 | e/4 f |\n g | a/2 h/8 | c ]"},
        {"a run to the end of the input", "[ c\n d\n e"},
        // A bar check's log line takes the place where the parser stands:
        // after the token that follows the note's name (found by the fuzz
        // target).
        {"a bar check at a note with parts",
         "[ \\meter<\"3/4\"> \\key<\"\n\"> d/8 c/3 \\r( c | g2. ]"},
        {"a run inside ranges", "[ \\stacc( c d \\tie( e e ) f ) g a ]"},
        // The translator's shortcut takes a note only when nothing shapes
        // it: notes on either side of the state that does, note-offs of a
        // melody beside those of chords, repeats and ramps, delta times
        // past what a file can hold.
        {"notes beside ties, ornaments, fermatas, tremolos and cues",
         "[ c/4 \\tie( d/8 d/8 ) e \\trill( d1/32 c ) c/4 g \\grace( h0/16 ) c1/4 h\n"
         " \\fermata( c/8 ) d \\trem<16>( e/4 ) f \\cue( g/4 ) a \\mord( c1/32 h0 ) c1/4 d\n"
         " \\tie( c/2 ) c/4 \\grace( d/4 ) c/8 e ]"},
        {"a melody's note-offs beside a chord's", "[ c/2 {e/8 g/2} d/8 c/16 {c/1 e/16} f/4 ]"},
        {"note-offs that fall due together", "[ \\ten( c/8 d ) \\stacc( e/4 ) f/1 ]"},
        {"a repeat and a ramp over plain notes",
         "[ \\repeatBegin c/8 d e \\repeatEnd \\accel<160>( f g a ) h ]"},
        {"a note too long for a delta time", "[ c/4 d*99999999 e ]"},
        {"a rest too long for a delta time", "[ c/4 _*99999999 e ]"},
        {"voices of plain notes", "{ [ c/4 d e ], [ e/8 f g a ] }"},
        {"a motif of plain notes played as a chord pattern",
         "[ \\meter<\"4/4\"> \\motif<\"stride\">( c-1/4 {e0, g0, c1} g-1 {e0, g0, c1} )\n"
         "  \\chords<\"stride\">( \"F\"/1 | \"G7\"/2 \"C7\" ) | c/4 d e f ]"},
        {"plain notes transposed, swung and played again",
         "[ \\transpose<2>( c/8 d ) \\swing<\"1/8\", 0.6667>( c/8 d e f ) \\motif<\"m\">( c/4 d ) "
         "\\play<\"m\"> ]"},
    };
    std::string longRun = "[ \\meter<\"4/4\"> ";
    for (int i = 0; i < 300; ++i) {
        longRun += i % 4 == 3 ? "g/4 | " : "c/4 ";
    }
    scores.push_back({"a run longer than one read ahead", longRun + "c/2 ]"});
    // A bare name right before a token too long for the scanner: its
    // warning of the bar before must come where the grammar puts it.
    scores.push_back({"a bare name before an overlong token",
                      "[ \\meter<\"4/4\"> c/1 | c/4 | d " + std::string(17000, 'a') + " ]"});
    std::string deep = "[ ";
    for (int i = 0; i < 300; ++i) {
        deep += "\\stacc( c/8 ";
    }
    deep += std::string(300, ')') + " ]";
    scores.push_back({"ranges nested deeply", deep});
    return scores;
}

std::vector<Score> fileScores(const std::string& folder, std::size_t skip) {
    std::vector<Score> scores;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() != ".cfg") {
            const std::string text = testsupport::readFile(entry.path().string());
            scores.push_back({entry.path().filename().string(),
                              text.size() > skip ? text.substr(skip) : std::string()});
        }
    }
    return scores;
}

EmbeddedConversion convert(const std::string& score, bool shortcuts,
                           const std::vector<std::string>& options, bool withSources) {
    takePlainNoteShortcuts(shortcuts);
    EmbeddedConversion result = convertText(score, options, "score", withSources);
    takePlainNoteShortcuts(true);
    return result;
}

void expectSameBothWays(const Score& score, const std::vector<std::string>& options,
                        bool withSources) {
    SCOPED_TRACE(score.what + (withSources ? " (with sources)" : ""));
    const EmbeddedConversion fast = convert(score.text, true, options, withSources);
    const EmbeddedConversion slow = convert(score.text, false, options, withSources);
    EXPECT_EQ(fast.status, slow.status);
    EXPECT_EQ(fast.printed, slow.printed);
    EXPECT_EQ(fast.log, slow.log);
    EXPECT_TRUE(fast.midiBytes == slow.midiBytes);
    EXPECT_TRUE(fast.noteSources == slow.noteSources);
    ASSERT_EQ(fast.diagnostics.size(), slow.diagnostics.size());
    for (std::size_t i = 0; i < fast.diagnostics.size(); ++i) {
        EXPECT_EQ(fast.diagnostics[i].line, slow.diagnostics[i].line) << i;
        EXPECT_EQ(fast.diagnostics[i].column, slow.diagnostics[i].column) << i;
        EXPECT_EQ(fast.diagnostics[i].severity, slow.diagnostics[i].severity) << i;
        EXPECT_EQ(fast.diagnostics[i].message, slow.diagnostics[i].message) << i;
        EXPECT_EQ(fast.diagnostics[i].hint, slow.diagnostics[i].hint) << i;
    }
}

// With the note sources, and without them, where notes skip the layers
// that only pass them on (a layer hands on each note's text when they are
// kept).
void expectSameBothWays(const Score& score, const std::vector<std::string>& options) {
    for (const bool withSources : {true, false})
        expectSameBothWays(score, options, withSources);
}

TEST(PlainNotes, EdgeScoresReadTheSameBothWays) {
    for (const Score& score : edgeScores()) {
        expectSameBothWays(score, {});
    }
}

TEST(PlainNotes, ExamplesAndFuzzSeedsReadTheSameBothWays) {
    const std::string root = testsupport::sourceDir();
    // A fuzz seed's first two bytes pick its settings; the score follows.
    for (const auto& [folder, skip] :
         {std::pair<std::string, std::size_t>{"/examples", 0}, {"/fuzz/score_fuzz/seeds", 2}}) {
        const std::vector<Score> scores = fileScores(root + folder, skip);
        ASSERT_FALSE(scores.empty()) << folder;
        for (const Score& score : scores) {
            expectSameBothWays(score, {});
            expectSameBothWays(score, {"-0", "-st96"});
        }
    }
}

} // namespace
