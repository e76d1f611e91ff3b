// A pipe where a converter expects a file it reads (the configuration file
// beside the score, one named by -c, the score itself) is refused with a
// message at once: opening it for reading would wait for a writer that never
// comes. Each case runs the real program in a scratch directory; a guard
// opens the pipe for writing after a while, which ends a wait, so a program
// that does block fails the test instead of holding the suite.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Runs program in dir; if it has not ended after the deadline, a writer opens
// and closes the pipe, which wakes a reader that waits in open or read.
// blocked tells whether that was needed.
testsupport::RunResult runGuarded(const std::string& dir, const std::string& pipe,
                                  const std::string& program, const std::vector<std::string>& args,
                                  bool& blocked) {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::atomic<bool> released{false};
    std::thread guard([&] {
        std::unique_lock<std::mutex> lock(mutex);
        while (!ended.wait_for(lock, std::chrono::seconds(15), [&] { return done; })) {
            const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                released = true;
                close(writer);
            }
        }
    });
    const testsupport::RunResult result = testsupport::run(program, args, dir);
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    ended.notify_one();
    guard.join();
    blocked = released;
    return result;
}

struct PipeCase {
    const char* name;
    const char* pipe;                   // the name made a pipe
    std::vector<std::string> extraArgs; // before the score's name
    int status;
    const char* message; // a part of what the program prints
};

const PipeCase kCases[] = {
    // The run goes on without the configuration it cannot read.
    {"DefaultConfig", "tsn2midi.cfg", {}, 0, "'tsn2midi.cfg' is a pipe or a folder, not a file"},
    {"NamedConfig",
     "my.cfg",
     {"-cmy.cfg"},
     1,
     "Error while reading configfile\n'my.cfg' is a pipe or a folder, not a file"},
    {"Score",
     "pipe.tsn",
     {},
     1,
     "Could not open file (line 1, char 0)\n  the score is a pipe, not a file"},
};

struct Converter {
    const char* name;
    std::string binary;
    const char* output;
};

const Converter kConverters[] = {
    {"tsn2midi", testsupport::tsn2midiBinary(), ".mid"},
    {"tsn2xml", TSN2XML_BIN, ".musicxml"},
};

TEST(InputPipes, AreRefusedWithAMessageAndNeverWaitedFor) {
    for (const Converter& converter : kConverters) {
        for (const PipeCase& c : kCases) {
            SCOPED_TRACE(std::string(converter.name) + " " + c.name);
            TempDir dir;
            writeFile(dir.file("song.tsn"), "[ c/4 d/4 e/4 f/4 ]\n");
            const std::string pipe = dir.file(c.pipe);
            ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
            const std::string stem = std::string(c.pipe) == "pipe.tsn" ? "pipe" : "song";
            std::vector<std::string> args = c.extraArgs;
            args.push_back(stem);
            bool blocked = false;
            const testsupport::RunResult r =
                runGuarded(dir.path(), pipe, converter.binary, args, blocked);
            EXPECT_FALSE(blocked) << "the program waited on the pipe";
            EXPECT_EQ(r.status, c.status) << r.out << r.err;
            EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
            EXPECT_EQ(std::filesystem::exists(dir.file(stem + converter.output)), c.status == 0);
            EXPECT_TRUE(std::filesystem::is_fifo(pipe));
        }
    }
}

} // namespace
