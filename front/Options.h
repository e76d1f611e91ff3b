// Options: the option queue and its interpretation into the conversion
// settings, the configuration files that feed the queue and the log stream
// that a -l option redirects.
//
// Every option is one text in the command-line form ("-sq120", "-lrun.log",
// "-cmy.cfg", "-0"); its second character selects the action. Command-line
// options join the queue at the back, configuration-file lines at the front,
// and options are always taken from the front, so a configuration file is
// interpreted right where it was named and the command line overrides the
// default configuration file.
#pragma once

#include "base/MString.h"
#include "front/ConversionSettings.h"
#include "io/TextFileIO.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// The name of the configuration file read from the working directory when
// no option names one.
inline constexpr const char* kDefaultConfigFile = "tsn2midi.cfg";

// The deepest nesting of configuration files naming further ones.
inline constexpr int kMaxConfigNesting = 32;

// Interprets one register option ("-s<letter><value>") into settings.
// Unknown letters and channel numbers outside 0 to 15 are reported on out
// as "unknown option: <text>".
void interpretRegisterOption(const MString& option, ConversionSettings& settings, std::FILE* out);

// True when the option names a configuration file, that is when its second
// character is "c" or "C" (also for a comment such as "%c").
bool namesConfigFile(const MString& option);

class OptionInterpreter {
public:
    // Messages go to out; the log stream starts on standard error.
    OptionInterpreter(ConversionSettings& settings, std::FILE* out);

    // Adds a command-line option at the back of the queue.
    void addCommandLineOption(const MString& option);

    // The score being converted and the output being written: a -l option
    // naming either of them (however it is written) is refused, one on the
    // command line at once (call after the command-line options are added).
    void protectFromLog(const MString& score, const MString& output);

    // Reads "tsn2midi.cfg" into the front of the queue unless a command-line
    // option names a configuration file.
    void readDefaultConfigFile();

    // Interprets the queue until it is empty. Returns false when a
    // configuration file named by -c cannot be opened: the program must end
    // with status 1. Throws FatalError for a log file that cannot be opened
    // or is a protected file, and for configuration files that include
    // themselves.
    bool interpretAll();

    // The log stream as the options left it, handed on to the conversion.
    std::unique_ptr<TextFileIO> takeLogStream() { return std::move(logStream_); }

    const std::deque<MString>& queue() const { return optionQueue_; }

private:
    // Where an entry of the queue came from: the command line, or a
    // configuration file (an index into files_).
    static constexpr int commandLine = -1;

    struct ConfigFile {
        std::string identity; // device and file number, to recognise the file again
        int parent;           // the file whose -c line named it, or commandLine
        int depth;            // 1 for a file named on the command line
    };

    // One pass: interprets the front entry, then removes it.
    bool interpretFront();
    bool interpretConfigOption(const MString& option, int origin);
    void interpretLogOption(const MString& option, int origin);
    // Throws FatalError when name is one of the protected files.
    void refuseProtectedLog(const MString& name) const;
    void readLines(TextFileIO& file, int fileIndex);
    void pushFront(const MString& text, int origin);
    void popFront();
    // Registers a configuration file being opened, or throws FatalError when
    // it is already being read along the chain that named it.
    int enterConfigFile(const MString& name, int origin);

    ConversionSettings& settings_;
    std::FILE* out_;
    std::unique_ptr<TextFileIO> logStream_;
    std::deque<MString> optionQueue_;
    std::deque<int> origins_; // parallel to optionQueue_
    std::vector<ConfigFile> files_;
    bool commandLineNamesConfig_ = false;
    struct ProtectedFile {
        std::string name;
        const char* role;
    };
    std::vector<ProtectedFile> protected_;
};
