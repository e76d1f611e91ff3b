// The outputs of tsn2midi under conditions other than a plain new file:
// links, full devices, pipes, interruptions, replaced files and log files
// that would overwrite the run's own files. Run as the real binary in a
// scratch directory.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using testsupport::fileExists;
using testsupport::readBytes;
using testsupport::readFile;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::writeFile;

namespace fs = std::filesystem;

namespace {

const std::string kScore = "[ c/4 d/4 e/4 ]\n";
const std::string kCannotCreate = "Error while processing (ID: 1) \n"
                                  "  the output file cannot be created\n";

RunResult tsn2midi(const TempDir& dir, const std::vector<std::string>& args) {
    return testsupport::run(testsupport::tsn2midiBinary(), args, dir.path());
}

// The bytes tsn2midi writes for score into a plain new file.
std::vector<unsigned char> plainOutput(const std::string& score) {
    TempDir dir;
    writeFile(dir.file("song.tsn"), score);
    EXPECT_EQ(tsn2midi(dir, {"song"}).status, 0);
    return readBytes(dir.file("song.mid"));
}

bool hasTemporaryFile(const std::string& directory) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory, error)) {
        if (entry.path().extension() == ".tmp") {
            return true;
        }
    }
    return false;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(OutputLinks, ALinkStaysALinkAndItsTargetIsWritten) {
    const std::vector<unsigned char> expected = plainOutput(kScore);
    // The folder the link points into exists; the file there does not yet.
    TempDir dir;
    writeFile(dir.file("song.tsn"), kScore);
    fs::create_directory(dir.file("out"));
    fs::create_symlink("out/song.mid", dir.file("song.mid"));
    const RunResult result = tsn2midi(dir, {"song"});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_TRUE(fs::is_symlink(dir.file("song.mid")));
    EXPECT_EQ(readBytes(dir.file("out/song.mid")), expected);
    EXPECT_FALSE(hasTemporaryFile(dir.path()));
    EXPECT_FALSE(hasTemporaryFile(dir.file("out")));
}

TEST(OutputLinks, ALinkThatLeadsNowhereIsAnOutputThatCannotBeCreated) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links; // name -> target
    };
    const std::vector<Case> cases = {
        {"into a missing folder", {{"song.mid", "nodir/song.mid"}}},
        {"to itself", {{"song.mid", "song.mid"}}},
        {"in a loop of two", {{"song.mid", "other.mid"}, {"other.mid", "song.mid"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFile(dir.file("song.tsn"), kScore);
        for (const auto& link : c.links) {
            fs::create_symlink(link.second, dir.file(link.first));
        }
        const RunResult result = tsn2midi(dir, {"song"});
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(contains(result.out, kCannotCreate)) << result.out;
        for (const auto& link : c.links) {
            EXPECT_TRUE(fs::is_symlink(dir.file(link.first)));
            EXPECT_EQ(fs::read_symlink(dir.file(link.first)), link.second);
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
                  static_cast<long>(c.links.size()) + 1);
    }
}

TEST(OutputLosses, BytesThatCannotBeStoredFailTheRun) {
    // /dev/full takes a file open and every write into the buffer, but
    // refuses the bytes when they leave it.
    if (!fileExists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    TempDir dir;
    writeFile(dir.file("song.tsn"), kScore);
    fs::create_symlink("/dev/full", dir.file("song.mid"));
    RunResult result = tsn2midi(dir, {"song"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(contains(result.out, "Error while processing (ID: 2) \n"
                                     "  the output file could not be written completely"))
        << result.out;

    // One warning in a log on a full disk.
    writeFile(dir.file("warn.tsn"), "[ \\foo c/4 ]\n");
    result = tsn2midi(dir, {"-l/dev/full", "warn"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(contains(result.out, "Error while processing (ID: 2) \n"
                                     "  the log file could not be written completely"))
        << result.out;
    // The MIDI file itself was written.
    EXPECT_EQ(readBytes(dir.file("warn.mid")), plainOutput("[ \\foo c/4 ]\n"));
}

TEST(OutputPipes, APipeGetsTheWholeFileFrontToBack) {
    // Several tracks, each of whose lengths stands in front of its events.
    const std::string score = "{ [ c/4 d/4 e/4 f/4 ], [ g/8 a/8 b/8 ] }\n";
    const std::vector<unsigned char> expected = plainOutput(score);
    TempDir dir;
    // In a folder of its own: a successful run copies the .mid files beside
    // the score for the MIDI check, which would wait on a pipe.
    fs::create_directory(dir.file("out"));
    writeFile(dir.file("out/song.tsn"), score);
    ASSERT_EQ(mkfifo(dir.file("out/song.mid").c_str(), 0600), 0);
    std::vector<unsigned char> got;
    std::thread reader([&] { got = readBytes(dir.file("out/song.mid")); });
    const RunResult result = tsn2midi(dir, {"out/song"});
    reader.join();
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(fs::is_fifo(dir.file("out/song.mid")));
    EXPECT_FALSE(hasTemporaryFile(dir.file("out")));
}

namespace {

// Runs tsn2midi song in dir, sends signal as soon as its temporary file
// appears and returns the wait status; -1 when the run ended before the
// file was seen.
int interruptWhileWriting(const TempDir& dir, int signal) {
    const pid_t pid =
        testsupport::startQuietly(dir.path(), testsupport::tsn2midiBinary(), {"song"});
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (hasTemporaryFile(dir.path())) {
            kill(pid, signal);
            waitpid(pid, &status, 0);
            return status;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return -1;
}

} // namespace

TEST(OutputInterrupted, AnInterruptionWhileWritingLeavesNoTemporaryFile) {
    // Large enough that writing takes a while.
    std::string score = "[ ";
    for (int i = 0; i < 250000; ++i) {
        score += "c/16 d/16 e/16 f/16 ";
    }
    score += "]\n";
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        writeFile(dir.file("song.tsn"), score);
        writeFile(dir.file("song.mid"), "earlier work");
        int status = -1;
        // The file is seen only while it exists: on a busy machine a run may
        // end before the poll finds it.
        for (int attempt = 0; attempt < 5 && status == -1; ++attempt) {
            status = interruptWhileWriting(dir, signal);
        }
        ASSERT_NE(status, -1) << "the temporary file was never seen";
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_FALSE(hasTemporaryFile(dir.path()));
        EXPECT_EQ(readFile(dir.file("song.mid")), "earlier work");
    }
}

TEST(OutputReplaced, TheNewFileKeepsOwnerGroupAndRightsAndALinkedCopyKeepsTheOld) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only the super-user may give a file to another owner";
    }
    TempDir dir;
    writeFile(dir.file("song.tsn"), kScore);
    writeFile(dir.file("song.mid"), "earlier work");
    ASSERT_EQ(chown(dir.file("song.mid").c_str(), 4321, 5432), 0);
    ASSERT_EQ(chmod(dir.file("song.mid").c_str(), 0640), 0);
    fs::create_hard_link(dir.file("song.mid"), dir.file("kept.old"));
    const RunResult result = tsn2midi(dir, {"song"});
    EXPECT_EQ(result.status, 0) << result.out;
    struct stat status;
    ASSERT_EQ(stat(dir.file("song.mid").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 4321u);
    EXPECT_EQ(status.st_gid, 5432u);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(readBytes(dir.file("song.mid")), plainOutput(kScore));
    EXPECT_EQ(readFile(dir.file("kept.old")), "earlier work");
}

TEST(LogOption, AFileTheRunReadsOrWritesIsRefused) {
    struct Case {
        std::string option;
        bool outputExists;
        std::string role;
    };
    const std::vector<Case> cases = {
        {"-lsong.tsn", false, "the score being converted"},
        {"-l./song.tsn", false, "the score being converted"},
        {"-lalias.tsn", false, "the score being converted"}, // a hard link to it
        {"-lsong.mid", true, "the output file being written"},
        {"-lsong.mid", false, "the output file being written"},
        {"-lsub/../song.mid", false, "the output file being written"},
        {"-lreal.mid", false, "the output file being written"}, // song.mid links to it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option + (c.outputExists ? " (output exists)" : ""));
        TempDir dir;
        writeFile(dir.file("song.tsn"), kScore);
        fs::create_hard_link(dir.file("song.tsn"), dir.file("alias.tsn"));
        fs::create_directory(dir.file("sub"));
        // Refused before the default configuration file's log is opened.
        writeFile(dir.file("tsn2midi.cfg"), "-lfirst.log\n");
        if (c.option == "-lreal.mid") {
            fs::create_symlink("real.mid", dir.file("song.mid"));
        } else if (c.outputExists) {
            writeFile(dir.file("song.mid"), "earlier work");
        }
        const RunResult result = tsn2midi(dir, {c.option, "song"});
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(contains(result.err, "'" + c.option.substr(2) + "' is " + c.role))
            << result.err;
        EXPECT_EQ(readFile(dir.file("song.tsn")), kScore);
        EXPECT_FALSE(contains(result.out, "converting '"));
        EXPECT_EQ(fileExists(dir.file("song.mid")) && !fs::is_symlink(dir.file("song.mid")),
                  c.outputExists);
        if (c.outputExists) {
            EXPECT_EQ(readFile(dir.file("song.mid")), "earlier work");
        }
        EXPECT_FALSE(fileExists(dir.file("real.mid")));
        EXPECT_FALSE(fileExists(dir.file("first.log")));
    }
    // Another name beside them is fine.
    TempDir dir;
    writeFile(dir.file("song.tsn"), kScore);
    EXPECT_EQ(tsn2midi(dir, {"-lsong.log", "song"}).status, 0);
}
