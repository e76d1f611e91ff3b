// Small scores that write large files: a tremolo over a long note, a repeat
// played millions of times, a long mark in a repeat. tsn2midi holds the file's
// events until it writes them, and each must take about as much memory as
// its bytes in the file: the peak memory of the run stays within about twice
// the size of the file it writes (a note's record is 8 bytes, its bytes in
// the file 4).
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using testsupport::TempDir;

namespace {

// The peak resident memory of tsn2midi args run in dir, in bytes; -1 when it
// does not end with status 0.
long long peakMemoryOfRun(const TempDir& dir, const std::vector<std::string>& args) {
    const pid_t pid = testsupport::startQuietly(dir.path(), testsupport::tsn2midiBinary(), args);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return static_cast<long long>(usage.ru_maxrss) * 1024; // kilobytes on Linux
}

} // namespace

TEST(MemoryBound, ALargeFileFromASmallScoreTakesAboutTwiceItsSizeInMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' own memory would be measured";
#endif
    if (testsupport::runsUnderEmulator()) {
        GTEST_SKIP() << "the emulator's memory would be measured";
    }
    struct Case {
        const char* what;
        std::string score;
        std::vector<std::string> options;
    };
    const std::vector<Case> cases = {
        // 2.4 million cuts and strikes, 9.8 MB.
        {"a tremolo", "[ \\trem<1200000>( c1*20000/1 ) ]\n", {"-st480"}},
        // 400,000 texts of the repeat's end, 5.6 MB.
        {"a repeat of an empty pass", "[ \\repeatBegin \\pass<1>( ) \\repeatEnd<400000> ]\n", {}},
        // A 16,000-character mark on every pass, 4.8 MB.
        {"a long mark in a repeat",
         "[ \\repeatBegin \\mark<\"" + std::string(16000, 'x') + "\"> c \\repeatEnd<300> ]\n",
         {}},
    };
    TempDir small;
    testsupport::writeFile(small.file("song.tsn"), "[ c ]\n");
    const long long base = peakMemoryOfRun(small, {"song"});
    ASSERT_GT(base, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        testsupport::writeFile(dir.file("song.tsn"), c.score);
        std::vector<std::string> args = c.options;
        args.push_back("song");
        const long long peak = peakMemoryOfRun(dir, args);
        ASSERT_GT(peak, 0) << "the conversion failed";
        const auto file = static_cast<long long>(std::filesystem::file_size(dir.file("song.mid")));
        ASSERT_GT(file, 4000000) << "the file is large beside the program itself";
        EXPECT_LE(peak - base, file * 9 / 4)
            << "peak " << peak << " bytes, " << base << " for a note, file " << file;
    }
}
