/*
 * Runs programs in child processes for tests and gathers what they leave behind: exit status,
 * output, processor time and MIDI files. run() forks, sends the child's output into files of a
 * TempDir, waits and reads them back, while startQuietly() discards the output and leaves the
 * waiting to its caller. Both children end in execProgram(), which puts the emulator's words in
 * front of a cross-built program. A child that cannot be set up or started exits with 127, so a
 * test sees a status and not an exception.
 */
#include "support/TestSupport.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path().string()) {}

TempDir::TempDir(const std::string& parent) {
    std::string pattern = (std::filesystem::path(parent) / "tsn2midi-test-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs a writable, NUL-terminated copy of the
    // pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = buffer.data();
}

TempDir::~TempDir() {
    // With an error code, a directory that cannot be removed is left behind instead of throwing
    // out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const {
    return path_ + "/" + name;
}

void writeFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary);
    out << contents;
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

// A file that cannot be opened reads as an empty string; fileExists() tells it from an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool fileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

std::vector<unsigned char> readBytes(const std::string& path) {
    std::string s = readFile(path);
    return std::vector<unsigned char>(s.begin(), s.end());
}

namespace {
// Reads until end of file or an error; the caller still owns fd and closes it.
std::string slurp(int fd) {
    std::string result;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        result.append(buffer, static_cast<size_t>(n));
    }
    return result;
}
// The command (a CMake list) that runs the programs of a cross build on this
// machine, and the folder they were built in; empty in a native build.
#ifdef TSN_TEST_EMULATOR
const char* const kEmulator = TSN_TEST_EMULATOR;
const char* const kBinaryDir = TSN_BINARY_DIR;
#else
const char* const kEmulator = "";
const char* const kBinaryDir = "";
#endif

// The words in front of program that run it: the emulator for the programs
// of a cross build, nothing for the machine's own programs.
std::vector<std::string> emulator(const std::string& program) {
    std::vector<std::string> words;
    const std::string list = kEmulator;
    // rfind from position 0 matches only a prefix, so a program outside the build folder runs
    // directly.
    if (list.empty() || program.rfind(kBinaryDir, 0) != 0) {
        return words;
    }
    // Splits at semicolons: "run;-x" gives "run" and "-x". The <= lets a trailing semicolon yield
    // a last, empty word.
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t end = list.find(';', start);
        end = end == std::string::npos ? list.size() : end;
        words.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return words;
}
} // namespace

void archiveMidi(const std::string& path) {
    const char* archive = std::getenv("TSN_MIDI_ARCHIVE");
    if (archive == nullptr || *archive == '\0' || !std::filesystem::exists(path)) {
        return;
    }
    static unsigned long counter = 0;
    std::error_code ec;
    std::filesystem::create_directories(archive, ec);
    std::string name = std::filesystem::path(path).stem().string();
    // The process id keeps test programs that run side by side apart, the counter the copies
    // within one: song.mid may become song-4711-0.mid, then song-4711-1.mid.
    std::filesystem::path target =
        std::filesystem::path(archive) /
        (name + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".mid");
    std::filesystem::copy_file(path, target, std::filesystem::copy_options::overwrite_existing, ec);
}

// Returns -1 when fork fails, where run() throws.
int startQuietly(const std::string& dir, const std::string& program,
                 const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull < 0 || chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        for (int fd : {0, 1, 2}) {
            dup2(devNull, fd);
        }
        // An ignored signal stays ignored across exec, so the default action has to be restored
        // before it.
        for (int s : {SIGINT, SIGTERM, SIGHUP}) {
            std::signal(s, SIG_DFL);
        }
        execProgram(program, args);
    }
    return static_cast<int>(pid);
}

bool runsUnderEmulator() {
    return *kEmulator != '\0';
}

void execProgram(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> words = emulator(program);
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    // argv points into the strings of words, which must not change from here until execv.
    std::vector<char*> argv;
    for (const std::string& w : words) {
        argv.push_back(const_cast<char*>(w.c_str()));
    }
    argv.push_back(nullptr);
    // execv searches no PATH, and both callers have changed directory by now, so a relative
    // program path is resolved against the child's directory.
    execv(argv[0], argv.data());
    _exit(127);
}

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& dir, const RunLimits& limits) {
    // Output goes to temporary files so that large outputs cannot block.
    TempDir capture;
    std::string outPath = capture.file("out");
    std::string errPath = capture.file("err");
    pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int inFd = ::open("/dev/null", O_RDONLY);
        if (outFd < 0 || errFd < 0 || inFd < 0 || ::chdir(dir.c_str()) != 0) {
            // _exit skips destructors, so the child does not delete the capture directory the
            // parent still needs.
            _exit(127);
        }
        dup2(inFd, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        // Limits set before exec carry over to the program, and to the emulator that runs it.
        if (limits.cpuSeconds > 0) {
            // SIGXCPU at the soft limit, SIGKILL a second later.
            const rlimit cpu{limits.cpuSeconds, limits.cpuSeconds + 1};
            setrlimit(RLIMIT_CPU, &cpu);
        }
#ifndef __SANITIZE_ADDRESS__
        // (A sanitized program reserves more address space than any limit
        // would leave.)
        if (limits.addressSpaceBytes > 0) {
            const rlimit space{limits.addressSpaceBytes, limits.addressSpaceBytes};
            setrlimit(RLIMIT_AS, &space);
        }
#endif
        execProgram(program, args);
    }
    int wstatus = 0;
    rusage usage{};
    // wait4 reports the usage of this child alone, not the sum over earlier runs.
    wait4(pid, &wstatus, 0, &usage);
    RunResult result;
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    // Seconds and microseconds are summed apart: 1.2 s user and 0.9 s system give 1 + 1100000 /
    // 1e6 = 2.1.
    result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    int outFd = ::open(outPath.c_str(), O_RDONLY);
    int errFd = ::open(errPath.c_str(), O_RDONLY);
    if (outFd >= 0) {
        result.out = slurp(outFd);
        ::close(outFd);
    }
    if (errFd >= 0) {
        result.err = slurp(errFd);
        ::close(errFd);
    }
    // Files an earlier run left in dir are copied again, under a new number.
    if (result.status == 0 && program == tsn2midiBinary()) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            if (entry.path().extension() == ".mid") {
                archiveMidi(entry.path().string());
            }
        }
    }
    return result;
}

std::string tsn2midiBinary() {
    return TSN2MIDI_BIN;
}
std::string mididumpBinary() {
    return MIDIDUMP_BIN;
}
std::string sourceDir() {
    return TSN_SOURCE_DIR;
}

std::vector<DeclaredErrorId> declaredErrorIds() {
    const std::string header = readFile(sourceDir() + "/base/ErrorId.h");
    // Matches only enumerators with an explicit decimal number and a comma after it: a line "
    // Foo = 12," gives {"Foo", 12}. The match stops at the comma, leaving the next newline for the
    // following enumerator.
    const std::regex enumerator(R"(\n\s+(\w+) = (\d+),)");
    std::vector<DeclaredErrorId> ids;
    for (std::sregex_iterator it(header.begin(), header.end(), enumerator), end; it != end; ++it)
        ids.push_back({(*it)[1].str(), std::stoul((*it)[2].str())});
    return ids;
}

} // namespace testsupport
