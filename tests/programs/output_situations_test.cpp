// What every program that writes a file promises, whatever stands at the
// output's name: an earlier file is replaced whole or kept whole, a link is
// followed and stays, a device or pipe is written and never removed, a name
// planted beside the output is never followed, rights and owner are kept, an
// interruption or a full disk leaves nothing behind, concurrent runs give a
// whole file. One table of situations, run against each program as the real
// binary in a scratch directory; and every program fails with status 2 and a
// message when its standard output cannot be written.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <poll.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace fs = std::filesystem;

namespace {

const std::string kScore = "{ [ c/4 d/4 e/4 f/4 ], [ g/8 a/8 b/8 c/8 ] }\n";
const std::string kEarlier = "earlier work";

// A program that writes one file: song.<in> in, song.<out> out.
struct Program {
    const char* name;
    std::string binary;
    const char* input;  // "song.tsn"
    const char* output; // "song.mid"
    // The arguments that write <stem>.<output's extension> from
    // <stem>.<input's extension>; replace: the program is told that an
    // existing file may be replaced.
    std::function<std::vector<std::string>(const std::string& stem, bool replace)> args;
    // The exit status and a part of the message when the output cannot be
    // written.
    int failure;
    const char* failureText;
    // Refuses an existing output unless told to replace it.
    bool asks;
};

struct RunResult {
    int wait = -1; // as from waitpid
    std::string out, err;
    int status() const { return WIFEXITED(wait) ? WEXITSTATUS(wait) : -1; }
    std::string text() const { return out + err; }
};

// Runs program in dir with its standard output and error read through pipes;
// prepare runs in the child before the program starts (limits, rights).
RunResult run(const std::string& dir, const std::string& program,
              const std::vector<std::string>& args,
              const std::function<void()>& prepare = nullptr) {
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        ADD_FAILURE() << "no pipe";
        return RunResult();
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull < 0 || chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        dup2(devNull, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], devNull}) {
            close(fd);
        }
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
            std::signal(s, SIG_DFL);
        }
        umask(022);
        if (prepare) {
            prepare();
        }
        testsupport::execProgram(program, args);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    RunResult result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* texts[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && fds[i].revents != 0) {
                char buffer[4096];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    texts[i]->append(buffer, static_cast<size_t>(n));
                } else {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    }
    waitpid(pid, &result.wait, 0);
    return result;
}

// The names in a folder.
std::set<std::string> entries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::string midiOf(const std::string& score) {
    TempDir dir;
    writeFile(dir.file("song.tsn"), score);
    const RunResult made = run(dir.path(), testsupport::tsn2midiBinary(), {"song"});
    EXPECT_EQ(made.status(), 0) << made.text();
    return readFile(dir.file("song.mid"));
}

// A score long enough that writing what is made of it takes a while: 48,000
// notes, which the piano roll still draws one by one.
std::string longScore() {
    std::string score = "{ [ ";
    for (int i = 0; i < 10000; ++i) {
        score += "c/16 d/16 e/16 f/16 ";
    }
    score += "], [ ";
    for (int i = 0; i < 4000; ++i) {
        score += "g/8 a/8 ";
    }
    return score + "] }\n";
}

// The input of program: a score, or the MIDI file made of it.
const std::string& inputOf(const Program& program, bool large) {
    static std::string inputs[2][2];
    const bool midi = fs::path(program.input).extension() == ".mid";
    std::string& input = inputs[midi][large];
    if (input.empty()) {
        const std::string score = large ? longScore() : kScore;
        input = midi ? midiOf(score) : score;
    }
    return input;
}

std::string extensionOf(const char* name) {
    return fs::path(name).extension().string();
}

// The file program writes for its small (or large) input into a new file.
const std::string& plainOutput(const Program& program, bool large = false) {
    static std::map<std::pair<std::string, bool>, std::string> outputs;
    std::string& output = outputs[{program.name, large}];
    if (output.empty()) {
        TempDir dir;
        writeFile(dir.file(program.input), inputOf(program, large));
        const RunResult made = run(dir.path(), program.binary, program.args("song", false));
        EXPECT_EQ(made.status(), 0) << made.text();
        output = readFile(dir.file(program.output));
        EXPECT_FALSE(output.empty());
    }
    return output;
}

// Runs in the child: the program runs as an ordinary user, to whom the
// rights of files apply (the super-user may write anything).
void asOrdinaryUser() {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
        _exit(126);
    }
}

std::string modeOf(const std::string& name) {
    struct stat status;
    if (stat(name.c_str(), &status) != 0) {
        return "missing";
    }
    char text[8];
    std::snprintf(text, sizeof text, "%04o", status.st_mode & 07777);
    return text;
}

// One situation at the output's name: sets it up in dir, runs the program
// and checks what it promised.
struct Situation {
    const char* name;
    void (*check)(const Program& program, TempDir& dir);
};

void aNewFile(const Program& p, TempDir& dir) {
    const RunResult r = run(dir.path(), p.binary, p.args("song", false));
    EXPECT_EQ(r.status(), 0) << r.text();
    EXPECT_EQ(readFile(dir.file(p.output)), plainOutput(p));
    EXPECT_EQ(modeOf(dir.file(p.output)), "0644");
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{p.input, p.output}));
}

void anExistingFile(const Program& p, TempDir& dir) {
    const std::string out = dir.file(p.output);
    writeFile(out, kEarlier);
    ASSERT_EQ(chmod(out.c_str(), 0600), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(out.c_str(), 4321, 5432), 0);
    }
    fs::create_hard_link(out, dir.file("kept.old"));
    if (p.asks) {
        const RunResult refused = run(dir.path(), p.binary, p.args("song", false));
        EXPECT_EQ(refused.status(), 1) << refused.text();
        EXPECT_EQ(readFile(out), kEarlier);
    }
    const RunResult r = run(dir.path(), p.binary, p.args("song", true));
    EXPECT_EQ(r.status(), 0) << r.text();
    EXPECT_EQ(readFile(out), plainOutput(p));
    EXPECT_EQ(modeOf(out), "0600");
    if (root) {
        struct stat status;
        ASSERT_EQ(stat(out.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 4321u);
        EXPECT_EQ(status.st_gid, 5432u);
    }
    // A second name of the earlier file still reads the earlier bytes: the
    // new file took the name's place instead of overwriting them.
    EXPECT_EQ(readFile(dir.file("kept.old")), kEarlier);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{p.input, p.output, "kept.old"}));
}

void aLink(const Program& p, TempDir& dir) {
    fs::create_directory(dir.file("real"));
    const std::string target = std::string("real/") + p.output;
    writeFile(dir.file(target), kEarlier);
    ASSERT_EQ(chmod(dir.file(target).c_str(), 0640), 0);
    fs::create_symlink(target, dir.file(p.output));
    const RunResult r = run(dir.path(), p.binary, p.args("song", true));
    EXPECT_EQ(r.status(), 0) << r.text();
    EXPECT_TRUE(fs::is_symlink(dir.file(p.output)));
    EXPECT_EQ(fs::read_symlink(dir.file(p.output)), target);
    EXPECT_EQ(readFile(dir.file(target)), plainOutput(p));
    EXPECT_EQ(modeOf(dir.file(target)), "0640");
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{p.input, p.output, "real"}));
    EXPECT_EQ(entries(dir.file("real")), (std::set<std::string>{p.output}));
}

void aDanglingLink(const Program& p, TempDir& dir) {
    const std::string target = std::string("elsewhere") + extensionOf(p.output);
    fs::create_symlink(target, dir.file(p.output));
    if (p.asks) {
        // A name that is taken, though it leads nowhere yet.
        const RunResult refused = run(dir.path(), p.binary, p.args("song", false));
        EXPECT_EQ(refused.status(), 1) << refused.text();
        EXPECT_FALSE(fs::exists(dir.file(target)));
    }
    const RunResult r = run(dir.path(), p.binary, p.args("song", true));
    EXPECT_EQ(r.status(), 0) << r.text();
    EXPECT_TRUE(fs::is_symlink(dir.file(p.output)));
    EXPECT_EQ(readFile(dir.file(target)), plainOutput(p));
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{p.input, p.output, target}));

    // Into a folder that does not exist: nothing can be written there.
    TempDir other;
    writeFile(other.file(p.input), inputOf(p, false));
    fs::create_symlink("nodir/x", other.file(p.output));
    const RunResult failed = run(other.path(), p.binary, p.args("song", true));
    EXPECT_EQ(failed.status(), p.failure) << failed.text();
    EXPECT_NE(failed.text().find(p.failureText), std::string::npos) << failed.text();
    EXPECT_EQ(fs::read_symlink(other.file(p.output)), "nodir/x");
    EXPECT_EQ(entries(other.path()), (std::set<std::string>{p.input, p.output}));
}

void plantedNames(const Program& p, TempDir& dir) {
    // Links another user could plant beside the output, under the names a
    // program might take for its temporary file, all to a file of theirs.
    writeFile(dir.file("victim"), kEarlier);
    const std::string out = p.output;
    const std::vector<std::string> planted = {out + ".part", out + ".tmp", "." + out + ".tmp",
                                              out + "~", "." + out + ".part"};
    for (const std::string& name : planted) {
        fs::create_symlink("victim", dir.file(name));
    }
    const RunResult r = run(dir.path(), p.binary, p.args("song", false));
    EXPECT_EQ(r.status(), 0) << r.text();
    EXPECT_EQ(readFile(dir.file(p.output)), plainOutput(p));
    EXPECT_EQ(readFile(dir.file("victim")), kEarlier);
    for (const std::string& name : planted) {
        EXPECT_TRUE(fs::is_symlink(dir.file(name))) << name;
    }
    EXPECT_EQ(entries(dir.path()).size(), planted.size() + 3);
}

// A character device at name, its own node where the process may make one
// (a test that went wrong then harms no device of the machine), else a link
// to the machine's. The node's numbers are the system's for /dev/null (1, 3)
// and /dev/full (1, 7).
bool makeDevice(const std::string& name, const char* device, unsigned minor) {
    if (mknod(name.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0) {
        return true;
    }
    if (!fs::exists(device)) {
        return false;
    }
    fs::create_symlink(device, name);
    return true;
}

void aDevice(const Program& p, TempDir& dir) {
    const std::string out = dir.file(p.output);
    if (!makeDevice(out, "/dev/null", 3)) {
        GTEST_SKIP() << "no /dev/null";
    }
    const RunResult r = run(dir.path(), p.binary, p.args("song", true));
    EXPECT_EQ(r.status(), 0) << r.text();
    EXPECT_TRUE(fs::is_character_file(out));
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{p.input, p.output}));

    // A device that takes no byte: the run fails and the device stays.
    fs::remove(out);
    if (!makeDevice(out, "/dev/full", 7)) {
        GTEST_SKIP() << "no /dev/full";
    }
    const RunResult full = run(dir.path(), p.binary, p.args("song", true));
    EXPECT_EQ(full.status(), p.failure) << full.text();
    EXPECT_NE(full.text().find(p.failureText), std::string::npos) << full.text();
    EXPECT_TRUE(fs::is_character_file(out));
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{p.input, p.output}));
}

void aPipe(const Program& p, TempDir& dir) {
    const std::string out = dir.file(p.output);
    ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = readFile(out); });
    const RunResult r = run(dir.path(), p.binary, p.args("song", true));
    // A run that never opened the pipe leaves the reader waiting: a writer
    // that opens and closes ends its wait.
    const int writer = open(out.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) {
        close(writer);
    }
    reader.join();
    EXPECT_EQ(r.status(), 0) << r.text();
    EXPECT_EQ(got, plainOutput(p));
    EXPECT_TRUE(fs::is_fifo(out));
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{p.input, p.output}));
}

void aFullDisk(const Program& p, TempDir& dir) {
    // The disk takes the first bytes of a file and no more.
    const std::string out = dir.file(p.output);
    writeFile(out, kEarlier);
    const RunResult r = run(dir.path(), p.binary, p.args("song", true), [] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {8, 8};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(r.status(), p.failure) << r.text();
    EXPECT_NE(r.text().find(p.failureText), std::string::npos) << r.text();
    EXPECT_EQ(readFile(out), kEarlier);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{p.input, p.output}));
}

void aReadOnlyFolder(const Program& p, TempDir& dir) {
    // For the ordinary user the program runs as.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    fs::create_directory(dir.file("ro"));
    writeFile(dir.file(std::string("ro/") + p.input), inputOf(p, false));
    writeFile(dir.file(std::string("ro/") + p.output), kEarlier);
    ASSERT_EQ(chmod(dir.file("ro").c_str(), 0555), 0);
    const RunResult r = run(dir.path(), p.binary, p.args("ro/song", true), asOrdinaryUser);
    ASSERT_NE(r.status(), 126) << "cannot run as an ordinary user";
    EXPECT_EQ(r.status(), p.failure) << r.text();
    EXPECT_NE(r.text().find(p.failureText), std::string::npos) << r.text();
    EXPECT_EQ(readFile(dir.file(std::string("ro/") + p.output)), kEarlier);
    EXPECT_EQ(entries(dir.file("ro")), (std::set<std::string>{p.input, p.output}));
    chmod(dir.file("ro").c_str(), 0755);

    // A file the user may not write, in a folder they may.
    fs::create_directory(dir.file("rw"));
    ASSERT_EQ(chmod(dir.file("rw").c_str(), 0777), 0);
    writeFile(dir.file(std::string("rw/") + p.input), inputOf(p, false));
    writeFile(dir.file(std::string("rw/") + p.output), kEarlier);
    ASSERT_EQ(chmod(dir.file(std::string("rw/") + p.output).c_str(), 0444), 0);
    const RunResult refused = run(dir.path(), p.binary, p.args("rw/song", true), asOrdinaryUser);
    EXPECT_EQ(refused.status(), p.failure) << refused.text();
    EXPECT_EQ(readFile(dir.file(std::string("rw/") + p.output)), kEarlier);
    EXPECT_EQ(entries(dir.file("rw")), (std::set<std::string>{p.input, p.output}));
}

// Starts program and sends signal as soon as a name appears in dir that was
// not there before; the wait status, or -1 when the run ended first.
int interruptWhileWriting(const Program& p, const TempDir& dir, int signal) {
    const std::set<std::string> before = entries(dir.path());
    const pid_t pid = testsupport::startQuietly(dir.path(), p.binary, p.args("song", true));
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (entries(dir.path()) != before) {
            kill(pid, signal);
            waitpid(pid, &status, 0);
            return status;
        }
    }
    return -1;
}

void anInterruption(const Program& p, TempDir& dir) {
    writeFile(dir.file(p.input), inputOf(p, true));
    writeFile(dir.file(p.output), kEarlier);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        int status = -1;
        // The temporary file is seen only while it exists: on a busy machine
        // a run may end before the poll finds it, or put the whole new file
        // in place before the signal arrives.
        for (int attempt = 0; attempt < 20 && status == -1; ++attempt) {
            status = interruptWhileWriting(p, dir, signal);
            if (readFile(dir.file(p.output)) == plainOutput(p, true)) {
                status = -1;
            }
            if (status == -1) {
                writeFile(dir.file(p.output), kEarlier);
            }
        }
        ASSERT_NE(status, -1) << "never interrupted while writing";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(readFile(dir.file(p.output)), kEarlier);
        EXPECT_EQ(entries(dir.path()), (std::set<std::string>{p.input, p.output}));
    }
}

void concurrentRuns(const Program& p, TempDir& dir) {
    std::vector<RunResult> runs(8);
    std::vector<std::thread> threads;
    for (RunResult& r : runs) {
        threads.emplace_back([&] { r = run(dir.path(), p.binary, p.args("song", true)); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (const RunResult& r : runs) {
        EXPECT_EQ(r.status(), 0) << r.text();
    }
    EXPECT_EQ(readFile(dir.file(p.output)), plainOutput(p));
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{p.input, p.output}));
}

const Situation kSituations[] = {
    {"ANewFile", aNewFile},
    {"AnExistingFile", anExistingFile},
    {"ALink", aLink},
    {"ADanglingLink", aDanglingLink},
    {"PlantedTemporaryNames", plantedNames},
    {"ADevice", aDevice},
    {"APipe", aPipe},
    {"AFullDisk", aFullDisk},
    {"AReadOnlyFolder", aReadOnlyFolder},
    {"AnInterruption", anInterruption},
    {"ConcurrentRuns", concurrentRuns},
};

const std::vector<Program>& programs() {
    static const std::vector<Program> list = {
        {"tsn2midi", testsupport::tsn2midiBinary(), "song.tsn", "song.mid",
         [](const std::string& stem, bool) { return std::vector<std::string>{stem}; }, 1,
         "Error while processing (ID: ", false},
        {"midi2tsn", MIDI2TSN_BIN, "song.mid", "song.tsn",
         [](const std::string& stem, bool replace) {
             return replace ? std::vector<std::string>{"-f", stem + ".mid"}
                            : std::vector<std::string>{stem + ".mid"};
         },
         2, "midi2tsn: cannot write '", true},
        {"mididump", testsupport::mididumpBinary(), "song.mid", "song.svg",
         [](const std::string& stem, bool) {
             return std::vector<std::string>{"--svg", stem + ".mid", stem + ".svg"};
         },
         1, "mididump: cannot write ", false},
        {"tsn2xml", TSN2XML_BIN, "song.tsn", "song.musicxml",
         [](const std::string& stem, bool) { return std::vector<std::string>{stem}; }, 1,
         "Error while processing (ID: ", false},
    };
    return list;
}

class OutputSituations : public ::testing::TestWithParam<std::tuple<size_t, const Situation*>> {};

TEST_P(OutputSituations, KeepTheOutputPromises) {
    const Program& program = programs()[std::get<0>(GetParam())];
    TempDir dir;
    writeFile(dir.file(program.input), inputOf(program, false));
    std::get<1>(GetParam())->check(program, dir);
}

std::string
situationName(const ::testing::TestParamInfo<std::tuple<size_t, const Situation*>>& info) {
    return std::string(programs()[std::get<0>(info.param)].name) + "_" +
           std::get<1>(info.param)->name;
}

std::vector<const Situation*> situations() {
    std::vector<const Situation*> list;
    for (const Situation& s : kSituations) {
        list.push_back(&s);
    }
    return list;
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, OutputSituations,
                         ::testing::Combine(::testing::Range<size_t>(0, programs().size()),
                                            ::testing::ValuesIn(situations())),
                         situationName);

} // namespace

TEST(StandardOutput, AnOutputThatCannotBeWrittenIsStatusTwoWithAMessage) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    struct Case {
        const char* what;
        std::string binary;
        std::vector<std::string> args;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"tsn2midi's progress lines",
         testsupport::tsn2midiBinary(),
         {"song"},
         "tsn2midi: cannot write standard output: No space left on device\n"},
        {"midi2tsn's progress lines",
         MIDI2TSN_BIN,
         {"-f", "song.mid"},
         "midi2tsn: cannot write standard output: No space left on device\n"},
        {"mididump's listing",
         testsupport::mididumpBinary(),
         {"song.mid"},
         "mididump: cannot write standard output"},
        {"mididump's check",
         testsupport::mididumpBinary(),
         {"--check", "song.mid"},
         "mididump: cannot write standard output"},
        {"tsn2xml's progress lines",
         TSN2XML_BIN,
         {"song"},
         "tsn2xml: cannot write standard output: No space left on device\n"},
        {"tsnfmt's score", TSNFMT_BIN, {"song.tsn"}, "tsnfmt: cannot write standard output"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFile(dir.file("song.tsn"), kScore);
        writeFile(dir.file("song.mid"), midiOf(kScore));
        const RunResult r = run(dir.path(), c.binary, c.args, [] {
            const int full = open("/dev/full", O_WRONLY);
            dup2(full, 1);
        });
        EXPECT_EQ(r.status(), 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The same run to a working output succeeds.
        EXPECT_EQ(run(dir.path(), c.binary, c.args).status(), 0);
    }
}

namespace {

// A program that rewrites its file in place: tsnfmt -i. The situations that
// exist for a file that is read first: its rights and owner, a link to it,
// names planted beside it, a full disk, a read-only folder, concurrent runs.
const std::string kUnformatted = "{ [ c/4   d/4 e/4 f/4 ],[ g/8 a/8  b/8 c/8 ] }\n";
const std::string kFormatted = "{ [ c/4 d/4 e/4 f/4 ], [ g/8 a/8 b/8 c/8 ] }\n";

RunResult tsnfmtInPlace(const std::string& dir, const std::string& name,
                        const std::function<void()>& prepare = nullptr) {
    return run(dir, TSNFMT_BIN, {"-i", name}, prepare);
}

} // namespace

TEST(InPlaceOutput, TsnfmtKeepsTheOutputPromisesOfAFileItRewrites) {
    {
        SCOPED_TRACE("rights, owner and a second name of the file");
        TempDir dir;
        writeFile(dir.file("song.tsn"), kUnformatted);
        ASSERT_EQ(chmod(dir.file("song.tsn").c_str(), 0600), 0);
        const bool root = geteuid() == 0;
        if (root) {
            ASSERT_EQ(chown(dir.file("song.tsn").c_str(), 4321, 5432), 0);
        }
        fs::create_hard_link(dir.file("song.tsn"), dir.file("kept.old"));
        const RunResult r = tsnfmtInPlace(dir.path(), "song.tsn");
        EXPECT_EQ(r.status(), 0) << r.text();
        EXPECT_EQ(readFile(dir.file("song.tsn")), kFormatted);
        EXPECT_EQ(modeOf(dir.file("song.tsn")), "0600");
        if (root) {
            struct stat status;
            ASSERT_EQ(stat(dir.file("song.tsn").c_str(), &status), 0);
            EXPECT_EQ(status.st_uid, 4321u);
            EXPECT_EQ(status.st_gid, 5432u);
        }
        EXPECT_EQ(readFile(dir.file("kept.old")), kUnformatted);
        EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"song.tsn", "kept.old"}));
    }
    {
        SCOPED_TRACE("a link to the file, and names planted beside it");
        TempDir dir;
        fs::create_directory(dir.file("real"));
        writeFile(dir.file("real/song.tsn"), kUnformatted);
        fs::create_symlink("real/song.tsn", dir.file("song.tsn"));
        writeFile(dir.file("victim"), kEarlier);
        for (const char* name : {"song.tsn.part", "song.tsn.tmp", ".song.tsn.tmp", "song.tsn~"}) {
            fs::create_symlink("victim", dir.file(name));
        }
        const RunResult r = tsnfmtInPlace(dir.path(), "song.tsn");
        EXPECT_EQ(r.status(), 0) << r.text();
        EXPECT_TRUE(fs::is_symlink(dir.file("song.tsn")));
        EXPECT_EQ(readFile(dir.file("real/song.tsn")), kFormatted);
        EXPECT_EQ(readFile(dir.file("victim")), kEarlier);
        EXPECT_EQ(entries(dir.path()).size(), 7u);
        EXPECT_EQ(entries(dir.file("real")), (std::set<std::string>{"song.tsn"}));
    }
    {
        SCOPED_TRACE("a full disk");
        TempDir dir;
        writeFile(dir.file("song.tsn"), kUnformatted);
        const RunResult r = tsnfmtInPlace(dir.path(), "song.tsn", [] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {8, 8};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        EXPECT_EQ(r.status(), 2) << r.text();
        EXPECT_NE(r.err.find("tsnfmt: song.tsn: cannot write"), std::string::npos) << r.err;
        EXPECT_EQ(readFile(dir.file("song.tsn")), kUnformatted);
        EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"song.tsn"}));
    }
    {
        SCOPED_TRACE("a read-only folder");
        TempDir dir;
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        fs::create_directory(dir.file("ro"));
        writeFile(dir.file("ro/song.tsn"), kUnformatted);
        ASSERT_EQ(chmod(dir.file("ro").c_str(), 0555), 0);
        const RunResult r = tsnfmtInPlace(dir.path(), "ro/song.tsn", asOrdinaryUser);
        ASSERT_NE(r.status(), 126) << "cannot run as an ordinary user";
        EXPECT_EQ(r.status(), 2) << r.text();
        EXPECT_EQ(readFile(dir.file("ro/song.tsn")), kUnformatted);
        EXPECT_EQ(entries(dir.file("ro")), (std::set<std::string>{"song.tsn"}));
        chmod(dir.file("ro").c_str(), 0755);
    }
    {
        SCOPED_TRACE("concurrent runs");
        TempDir dir;
        writeFile(dir.file("song.tsn"), kUnformatted);
        std::vector<RunResult> runs(8);
        std::vector<std::thread> threads;
        for (RunResult& r : runs) {
            threads.emplace_back([&] { r = tsnfmtInPlace(dir.path(), "song.tsn"); });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        for (const RunResult& r : runs) {
            EXPECT_EQ(r.status(), 0) << r.text();
        }
        EXPECT_EQ(readFile(dir.file("song.tsn")), kFormatted);
        EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"song.tsn"}));
    }
}
