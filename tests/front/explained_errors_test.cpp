// A failed conversion says in plain words what went wrong and, when it
// happened while the score was read, where: the line after "Error while
// processing (ID: n)".
#include "front/ErrorTexts.h"
#include "front/FrontTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// These two frame the expected output: every conversion below, failed ones included, prints the
// first, then its messages, then the second.
const std::string& kConverting = fronttest::kConvertingSong;
const std::string& kDone = fronttest::kDone;

// What the run prints from its "converting" line on.
std::string fromConverting(const std::string& out) {
    // Cuts off whatever the program prints before the conversion starts. If the line is missing,
    // the whole output comes back, so a failing comparison shows all that was printed.
    const size_t start = out.find(kConverting);
    return start == std::string::npos ? out : out.substr(start);
}

} // namespace

TEST(ExplainedErrors, AFailedConversionSaysWhatFailedAndWhere) {
    struct Case {
        std::string what, score;
        std::vector<std::string> options;
        // Compared character by character, with the blank that follows "(ID: n)".
        std::string explained; // the two lines after the "converting" line
        std::string log;       // standard error
    };
    const std::vector<Case> cases = {
        {"key above 127",
         "% a rising line\n[ c/4 d/4\n  e/4 c7/4 ]\n",
         {},
         "Error while processing (ID: 12) \n"
         "  a note outside the MIDI key range 0 to 127 at line 3, char 13\n"
         "  the note 'c7/4' at line 3, char 8: the keys reach from c-4 to g6, middle c is c1 "
         "(\\oct and \\transpose move them)\n",
         ""},
        // The reader stands at d when the note c8 fails: the hint names c8.
        {"a length written without its slash",
         "[ c1/4 c8 d e ]\n",
         {},
         "Error while processing (ID: 12) \n"
         "  a note outside the MIDI key range 0 to 127 at line 1, char 11\n"
         "  the note 'c8' at line 1, char 8: did you mean c/8?\n",
         ""},
        {"key below 0",
         "[ c-9/4 ]\n",
         {},
         "Error while processing (ID: 12) \n"
         "  a note outside the MIDI key range 0 to 127 at line 1, char 9\n"
         "  the note 'c-9/4' at line 1, char 3: the keys reach from c-4 to g6, middle c is c1 "
         "(\\oct and \\transpose move them)\n",
         ""},
        {"missing tag argument",
         "[ c/4\n  \\intens d/4 ]\n",
         {},
         "Error while processing (ID: 1111) \n"
         "  a tag lacks an argument it needs or has one out of range (see the message above) "
         "at line 2, char 12\n"
         "  the tag \\intens at line 2, char 4\n",
         "Missing option for '\\intens<s[,r]>'\n"
         "  for example \\intens<\"mf\", 0.65>\n"},
        {"staff channel 16",
         "[ \\staff<1,16,0> c/4 ]\n",
         {},
         "Error while processing (ID: 11) \n"
         "  a MIDI channel outside 0 to 15 at line 1, char 18\n"
         "  the tag \\staff at line 1, char 3: a channel is 0 to 15 (9 plays drums)\n",
         ""},
        {"program 300",
         "[ c/4 \\instr<\"piano\",\"MIDI 300\"> c/4 ]\n",
         {},
         "Error while processing (ID: 20) \n"
         "  an instrument (program) number outside 0 to 127 at line 1, char 34\n"
         "  the tag \\instr at line 1, char 7: a General MIDI program is 0 to 127\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh directory for each case, so that the check for song.mid can't be misled by a
        // file from an earlier one.
        TempDir dir;
        writeFile(dir.file("song.tsn"), c.score);
        std::vector<std::string> args = c.options;
        args.push_back("song");
        const RunResult result = testsupport::run(testsupport::tsn2midiBinary(), args, dir.path());
        EXPECT_EQ(result.status, 1);
        // The text must match up to the closing line, so an extra message fails the test as surely
        // as a missing one.
        EXPECT_EQ(fromConverting(result.out), kConverting + c.explained + kDone);
        EXPECT_EQ(result.err, c.log);
        EXPECT_FALSE(testsupport::fileExists(dir.file("song.mid")));
    }
}

TEST(ExplainedErrors, AFailureWhileWritingHasNoPlaceInTheScore) {
    TempDir dir;
    writeFile(dir.file("song.tsn"), "[ c/4 d/4 ]\n");
    // A directory where the output file should go.
    std::filesystem::create_directory(dir.file("song.mid"));
    // The score itself is valid and read to its end before the output is opened, so the
    // explanation has neither "at line" nor a hint about a note or tag.
    const RunResult result = testsupport::run(testsupport::tsn2midiBinary(), {"song"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(fromConverting(result.out), kConverting +
                                              "Error while processing (ID: 1) \n"
                                              "  the output file cannot be created\n" +
                                              kDone);
}

TEST(ExplainedErrors, ALogFileThatFillsUpIsNamedAsSuch) {
    // The device opens normally and fails each write with "no space left". Systems without it skip
    // the test.
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no device that is always full";
    }
    // Enough warnings to overflow the log stream's buffer.
    std::string score = "[";
    // The unknown tag \zzz gives one warning per round. A buffered stream meets the full device
    // only when its buffer is flushed, so with few warnings the failure would come after the
    // reading and have no place to report.
    for (int i = 0; i < 400; ++i) {
        score += " \\zzz c/4";
    }
    score += " ]\n";
    TempDir dir;
    writeFile(dir.file("song.tsn"), score);
    const RunResult result =
        testsupport::run(testsupport::tsn2midiBinary(), {"-l/dev/full", "song"}, dir.path());
    EXPECT_EQ(result.status, 1);
    const std::string explained = fromConverting(result.out);
    // Searching backwards from position 0 tests for a prefix. The column stays open, since it
    // depends on which warning fills the buffer.
    EXPECT_EQ(explained.rfind(kConverting + "Error while processing (ID: 2) \n"
                                            "  the log file could not be written completely "
                                            "(disk full?) at line 1, char ",
                              0),
              0u)
        << explained;
    EXPECT_EQ(explained.substr(explained.size() - kDone.size()), kDone);
}

// A syntax error prints its own place and hint, with no "Error while processing" line and no
// identifier, though the exit status is 1 as well.
TEST(ExplainedErrors, ASyntaxErrorKeepsItsOwnMessageOnly) {
    TempDir dir;
    writeFile(dir.file("song.tsn"), "[ c/4 ");
    const RunResult result = testsupport::run(testsupport::tsn2midiBinary(), {"song"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(fromConverting(result.out),
              kConverting + "\nERROR: parse error (line 1, char 6)\n" +
                  "  found the end of the file but the sequence opened at line 1, char 1 is "
                  "still open: close it with ']'\n" +
                  kDone);
}

TEST(ExplainedErrors, EveryIdentifierTheProgramThrowsHasItsText) {
    for (const auto& id : testsupport::declaredErrorIds()) {
        SCOPED_TRACE(id.name);
        // Stops here on a null text, because strlen must not be given one.
        ASSERT_NE(errorText(id.number), nullptr);
        EXPECT_GT(std::strlen(errorText(id.number)), 0u);
        ASSERT_NE(errorTextWhileReading(id.number), nullptr);
        // Only a failed write means something else while the score is read.
        if (id.number != 2) {
            EXPECT_STREQ(errorTextWhileReading(id.number), errorText(id.number));
        }
    }
    EXPECT_STRNE(errorTextWhileReading(2), errorText(2));
    // Numbers without a text must give null rather than an empty string; 1112 lies just past the
    // used 1111.
    for (unsigned long unknown : {0ul, 8ul, 42ul, 1112ul}) {
        EXPECT_EQ(errorText(unknown), nullptr) << unknown;
        EXPECT_EQ(errorTextWhileReading(unknown), nullptr) << unknown;
    }
}

TEST(ExplainedErrors, AnUnknownIdentifierIsAnUnexpectedFailure) {
    fronttest::Capture withPlace;
    const ScorePosition position{4, 2};
    // 42 has no text, so the general wording stands in for it. The place is passed by pointer, and
    // null leaves out the "at line" part.
    printErrorExplanation(withPlace.file(), 42, &position);
    EXPECT_EQ(withPlace.text(), "  an unexpected failure at line 4, char 2\n");

    fronttest::Capture withoutPlace;
    printErrorExplanation(withoutPlace.file(), 42, nullptr);
    EXPECT_EQ(withoutPlace.text(), "  an unexpected failure\n");
}
