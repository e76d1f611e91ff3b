// Helpers shared by the test programs: temporary directories, files and
// running the real binaries.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// A fresh directory under the system's temporary directory (or under
// parent), removed with everything in it when the object goes away.
class TempDir {
public:
    TempDir();
    explicit TempDir(const std::string& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

void writeFile(const std::string& path, const std::string& contents);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
std::vector<unsigned char> readBytes(const std::string& path);

struct RunResult {
    int status = -1; // exit status, or -1 when the program did not exit normally
    std::string out; // standard output
    std::string err; // standard error
    // Processor time the program used (user and system), in seconds: unlike
    // the time on the clock it does not grow when the machine is busy.
    double cpuSeconds = 0;
};

// Limits a run puts on the program (0: no limit). A program that exceeds
// its processor time is killed (status -1); one that exceeds its address
// space sees its allocations fail (sanitizer builds set no address space
// limit).
struct RunLimits {
    unsigned cpuSeconds = 0;
    unsigned long long addressSpaceBytes = 0;
};

// Runs program with args in directory dir (no shell involved) and collects
// its output and exit status.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& dir, const RunLimits& limits = RunLimits());

// True in a cross build, whose programs run under an emulator.
bool runsUnderEmulator();

// Replaces the calling process (a child of fork) with program and args, run
// through the emulator when a cross build made the program; exits with
// status 127 when the program cannot be started.
[[noreturn]] void execProgram(const std::string& program, const std::vector<std::string>& args);

// Starts program with args in directory dir as a child process with its
// standard streams on /dev/null and the interruptions at their default
// action (the test may have been started with them ignored), for a test
// that waits for it itself (waitpid, wait4) or interrupts it; returns the
// child's process id.
int startQuietly(const std::string& dir, const std::string& program,
                 const std::vector<std::string>& args);

// When the environment variable TSN_MIDI_ARCHIVE names a directory, a copy of
// the MIDI file at path is kept there, so that CI can check every file the
// tests write with an independent reader. run() does this by itself for every
// .mid file left in the directory of a successful tsn2midi run.
void archiveMidi(const std::string& path);

// The error identifiers declared in base/ErrorId.h, read from the source:
// each enumerator's name and number.
struct DeclaredErrorId {
    std::string name;
    unsigned long number;
};
std::vector<DeclaredErrorId> declaredErrorIds();

// The built binaries.
std::string tsn2midiBinary();
std::string mididumpBinary();
// The project's source directory (for examples and fixtures).
std::string sourceDir();

} // namespace testsupport
