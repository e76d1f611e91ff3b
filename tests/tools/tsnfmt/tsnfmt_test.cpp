// tsnfmt as a user runs it: printing, rewriting in place and checking.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::readFile;
using testsupport::run;
using testsupport::TempDir;
using testsupport::writeFile;

// The two strings hold the same score, so the first must format to the second, and the second must
// already satisfy --check, as b.tsn shows below.
const char* const kMessy = "[c d   e|f]\n";
const char* const kFormatted = "[ c d e | f ]\n";

TEST(Tsnfmt, PrintsRewritesAndChecks) {
    TempDir dir;
    writeFile(dir.file("a.tsn"), kMessy);
    writeFile(dir.file("b.tsn"), kFormatted);

    const auto printed = run(TSNFMT_BIN, {"a.tsn"}, dir.path());
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(printed.out, kFormatted);
    // Without -i the result goes to standard output alone. The --check run that follows relies on
    // a.tsn still being unformatted.
    EXPECT_EQ(readFile(dir.file("a.tsn")), kMessy);

    const auto check = run(TSNFMT_BIN, {"--check", "a.tsn", "b.tsn"}, dir.path());
    // One unformatted file among several is enough for status 1, and only that file is named; a
    // refused command line ends with 2 instead.
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, "a.tsn is not formatted\n");
    EXPECT_EQ(run(TSNFMT_BIN, {"--check", "b.tsn"}, dir.path()).status, 0);

    // In place through a link, keeping the file's rights and the link.
    chmod(dir.file("a.tsn").c_str(), 0640);
    ASSERT_EQ(symlink("a.tsn", dir.file("link.tsn").c_str()), 0);
    const auto inPlace = run(TSNFMT_BIN, {"-i", "link.tsn"}, dir.path());
    EXPECT_EQ(inPlace.status, 0) << inPlace.err;
    EXPECT_EQ(inPlace.out, "");
    EXPECT_EQ(readFile(dir.file("a.tsn")), kFormatted);
    struct stat info {};
    // lstat describes the link itself. stat would follow it to a.tsn, and S_ISLNK could not tell
    // whether the link had been replaced by a plain file.
    ASSERT_EQ(lstat(dir.file("link.tsn").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat(dir.file("a.tsn").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(run(TSNFMT_BIN, {"--check", "a.tsn"}, dir.path()).status, 0);
}

TEST(Tsnfmt, RefusesWhatItCannotDo) {
    TempDir dir;
    writeFile(dir.file("a.tsn"), kMessy);
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // A width of 3 gets the same message as a --width with no value after it.
    const Case cases[] = {
        {{"missing.tsn"}, "cannot open missing.tsn"},
        {{"-i", "--check", "a.tsn"}, "cannot be used together"},
        {{"-i"}, "-i needs a file name"},
        {{"--width", "3", "a.tsn"}, "--width takes a number"},
        {{"-x", "a.tsn"}, "unknown option -x"},
        {{"a.tsn", "--width"}, "--width takes a number"},
        {{"folder"}, "folder is a folder, not a score"},
    };
    // The folder has to exist before the loop, or its case would meet a missing path instead.
    mkdir(dir.file("folder").c_str(), 0700);
    for (const Case& c : cases) {
        const auto result = run(TSNFMT_BIN, c.args, dir.path());
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    // Several cases name a.tsn, one of them with -i, so a refusal must come before anything is
    // written.
    EXPECT_EQ(readFile(dir.file("a.tsn")), kMessy);
}

} // namespace
