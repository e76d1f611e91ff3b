// The embedding API against the real program: the same score and options
// must give the same MIDI bytes, exit status, log and printed text, and the
// messages must come back as diagnostics at their place in the score.
#include "front/Embedding.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using testsupport::TempDir;

namespace {

// One conversion to run both ways. The name is the stem of the score file written for the program
// and also the name handed to convertText, so both sides print the same "converting" line. The
// options go to both unchanged.
struct Case {
    std::string name;
    std::string score;
    std::vector<std::string> options;
};

// Each example score yields two cases, one plain and one with five options, so a new .tsn file in
// examples/ is covered without a change here. The directory is walked in no fixed order, which is
// harmless because every case gets a directory of its own.
std::vector<Case> cases() {
    std::vector<Case> all;
    for (const auto& entry :
         std::filesystem::directory_iterator(testsupport::sourceDir() + "/examples")) {
        if (entry.path().extension() == ".tsn") {
            const std::string name = entry.path().stem().string();
            const std::string score = testsupport::readFile(entry.path().string());
            all.push_back({name, score, {}});
            all.push_back({name, score, {"-0", "-sq72", "-st480", "-sdff,0.9", "-ss0.3"}});
        }
    }
    // Broken scores: messages of the reader, of the translator's log and a
    // failed conversion, which still leaves the part translated so far.
    all.push_back({"broken", "[ c d\n e x7 ! ]\n[ c \\foo d ]\n[ c ", {"-sct,9"}});
    // The \staff tag has no argument here, which ends the conversion with status 1 rather than
    // with a mere warning.
    all.push_back({"failing", "[ c d\n  \\staff c ]\n", {"-sx"}});
    return all;
}

TEST(Embedding, GivesWhatTheProgramGivesForTheSameScore) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name + " with " + std::to_string(c.options.size()) + " options");
        TempDir dir;
        testsupport::writeFile(dir.file(c.name + ".tsn"), c.score);
        // The program takes the score's name as its last argument, after the options, while
        // convertText takes the two separately.
        std::vector<std::string> args = c.options;
        args.push_back(c.name);
        const testsupport::RunResult program =
            testsupport::run(testsupport::tsn2midiBinary(), args, dir.path());
        const EmbeddedConversion embedded = convertText(c.score, c.options, c.name);

        // The statuses are compared with each other and not with 0, since some of the cases fail
        // on purpose.
        EXPECT_EQ(embedded.status, program.status);
        EXPECT_EQ(embedded.log, program.err);
        // The program's output begins with its banner and the line about the
        // configuration file, which the embedding has no reason to print.
        ASSERT_GE(program.out.size(), embedded.printed.size());
        // Only the tail of the program's output is compared. With 300 characters from the program
        // and 220 from the embedding, the comparison starts at 80. The size check above keeps this
        // unsigned subtraction from wrapping round.
        EXPECT_EQ(program.out.substr(program.out.size() - embedded.printed.size()),
                  embedded.printed);
        // An empty printed text would match any tail, so the "converting" line is required as
        // well.
        EXPECT_NE(embedded.printed.find("converting '" + c.name + ".tsn'"), std::string::npos);
        EXPECT_EQ(embedded.midiBytes, testsupport::readBytes(dir.file(c.name + ".mid")));
        // The two forms of the result must agree on whether there is any MIDI data.
        EXPECT_EQ(embedded.midi.size() > 0, !embedded.midiBytes.empty());
    }
}

struct Expected {
    int32_t line;
    int32_t column;
    Diagnostic::Severity severity;
    std::string message;
    std::string hint;
    std::string fault; // the text of the source span: what an editor underlines
};

TEST(Embedding, ReportsEveryMessageAtItsPlace) {
    using S = Diagnostic::Severity;
    const struct {
        std::string score;
        std::vector<Expected> expected;
    } table[] = {
        // The reader notices the unknown name at the token after it, but the
        // name is what is underlined.
        {"[ c d\n e x7 ! ]\n",
         {{2, 6, S::error, "Unknown notename, replaced by rest.",
           "'x' at line 2, char 5 is not a note name: notes are c d e f g a h (or b), cis dis fis "
           "gis ais, do re mi fa sol la si (or ti), with # and & for sharps and flats; _ is a "
           "rest",
           "x"},
          {2, 7, S::error, "Unknown character", "'!' means nothing in a sequence: remove it", ""}}},
        {"[ c \\foo d ]\n[ c ",
         {{1, 5, S::warning, "WARING unknown tag: \\foo",
           "no tag has this name, so it does nothing (the guide lists the tags)", "\\foo"},
          {2, 2, S::error, "parse error", "found '[' where the end of the file was expected", ""}}},
        // The log's message of a failing tag is an error at the tag, placed
        // as the hint of the failure names it.
        {"[ c d\n  \\staff c ]\n",
         {{2, 4, S::error, "Missing option for '\\staff<id[,channel,port]>'",
           "for example \\staff<1, 9, 0> (id, channel, program) or \\staff<1>", "\\staff"},
          {2, 11, S::error,
           "a tag lacks an argument it needs or has one out of range (see the message above)",
           "the tag \\staff at line 2, char 4", "\\staff"}}},
        // A failed conversion underlines the note it was adding, not the
        // token where the reader stood.
        {"[ c/4 c8 d e ]\n",
         {{1, 10, S::error, "a note outside the MIDI key range 0 to 127",
           "the note 'c8' at line 1, char 7: did you mean c/8?", "c8"}}},
        // The place names the letter not understood, the whole symbol is
        // underlined.
        {"[ \\chords<\"comp\">( \"Cm7\"/4 \"Qx\" ) ]\n",
         {{1, 29, S::warning, "Warning: chord symbol \"Qx\" is not understood",
           "a chord symbol starts with its root, a letter from A to G; it is played as its root's "
           "major triad",
           "\"Qx\""}}},
        // A character of several bytes is one message.
        {"[ c \xF0\x9D\x84\x9E d ]\n",
         {{1, 4, S::error, "Unknown character",
           "'\xF0\x9D\x84\x9E' (U+1D11E) means nothing in a score: remove it", ""}}},
        {"[ c d e ]\n", {}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.score);
        const EmbeddedConversion result = convertText(row.score, {});
        ASSERT_EQ(result.diagnostics.size(), row.expected.size());
        for (size_t i = 0; i < row.expected.size(); ++i) {
            const Diagnostic& got = result.diagnostics[i];
            const Expected& want = row.expected[i];
            EXPECT_EQ(got.line, want.line) << i;
            EXPECT_EQ(got.column, want.column) << i;
            EXPECT_EQ(got.severity, want.severity) << i;
            EXPECT_EQ(got.message, want.message) << i;
            EXPECT_EQ(got.hint, want.hint) << i;
            EXPECT_EQ(row.score.substr(got.source.begin, got.source.end - got.source.begin),
                      want.fault)
                << i;
        }
    }
}

TEST(Embedding, TouchesNoFileAndEndsFatalFailuresWithTheirMessage) {
    TempDir dir;
    const std::filesystem::path before = std::filesystem::current_path();
    // convertText runs inside this process, so a file it opened by a relative name would be looked
    // up or created in dir.
    std::filesystem::current_path(dir.path());
    // A configuration file in the working directory is not read, and
    // options that name files are refused.
    testsupport::writeFile(dir.file("tsn2midi.cfg"), "-st0\n");
    // Two of these options name files and give one diagnostic each. The third, -sq90, is accepted
    // without a message.
    const EmbeddedConversion ignored =
        convertText("[ c ]", {"-lrun.log", "-cother.cfg", "-sq90"}, "song");
    const EmbeddedConversion fatal = convertText("[ c ]", {"-st0"});
    // The old directory is restored before the first ASSERT, which could otherwise leave the test
    // early and the later tests in the wrong place.
    std::filesystem::current_path(before);

    // Had the configuration file been read, its -st0 would have ended this conversion with status
    // 1, as the same option does in the second one.
    EXPECT_EQ(ignored.status, 0);
    EXPECT_FALSE(ignored.midiBytes.empty());
    ASSERT_EQ(ignored.diagnostics.size(), 2u);
    EXPECT_EQ(ignored.diagnostics[0].message, "ignored option (it names a file): -lrun.log");
    EXPECT_EQ(ignored.diagnostics[1].severity, Diagnostic::Severity::warning);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        files.push_back(entry.path().filename().string());
    }
    // Neither run.log nor song.mid has appeared beside the configuration file.
    EXPECT_EQ(files, std::vector<std::string>{"tsn2midi.cfg"});

    EXPECT_EQ(fatal.status, 1);
    EXPECT_TRUE(fatal.midiBytes.empty());
    ASSERT_EQ(fatal.diagnostics.size(), 1u);
    EXPECT_EQ(fatal.diagnostics[0].severity, Diagnostic::Severity::error);
    EXPECT_EQ(fatal.log, "invalid ticks per quarter note (-st): 0; a MIDI file needs a value "
                         "from 1 to 32767\n");
}

} // namespace

// A text is held to the size a score file may have, with the file's message.
TEST(Embedding, RefusesATextLargerThanAScoreFileMayBe) {
    const std::string largest = std::string((std::size_t(256) << 20) - 5, ' ') + "[ c ]";
    const EmbeddedConversion fits = convertText(largest, {});
    EXPECT_EQ(fits.status, 0);
    EXPECT_FALSE(fits.midiBytes.empty());
    const EmbeddedConversion tooLarge = convertText(" " + largest, {});
    EXPECT_EQ(tooLarge.status, 1);
    EXPECT_TRUE(tooLarge.midiBytes.empty());
    ASSERT_FALSE(tooLarge.diagnostics.empty());
    EXPECT_EQ(tooLarge.diagnostics[0].message, "Score file too large, not read");
}
