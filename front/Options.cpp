#include "front/Options.h"

#include "base/Exception.h"
#include "base/Fatal.h"
#include "io/Platform.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The character at pos, or the zero character past the end, so that short
// options such as "-s" or "" can be examined at any position.
char charAt(const MString& text, unsigned long pos) {
    return pos < text.length() ? text.c_str()[pos] : '\0';
}

// The text from pos to the end; empty when pos lies past the end.
MString tail(const MString& text, unsigned long pos) {
    return pos < text.length() ? MString(text.c_str() + pos) : MString();
}

// A decimal value stored as a single-precision setting. Values beyond the
// float range become infinite, as the hardware conversion would make them,
// without leaving the defined range of the conversion.
float toFloat(double value) {
    if (value > FLT_MAX) {
        return std::numeric_limits<float>::infinity();
    }
    if (value < -FLT_MAX) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

char lowerCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

void reportUnknown(const MString& option, std::FILE* out) {
    std::fprintf(out, "unknown option: %s\n", option.c_str());
}

// The file name of a -l or -c option: the text from the third character on.
// A line of a configuration file brings its line end along, which is no part
// of the name.
MString fileNameOf(const MString& option, bool fromConfigFile) {
    MString name = tail(option, 2);
    if (fromConfigFile) {
        unsigned long length = name.length();
        if (length > 0 && name.c_str()[length - 1] == '\n') {
            --length;
            if (length > 0 && name.c_str()[length - 1] == '\r') {
                --length;
            }
            name.remove(length);
        }
    }
    return name;
}

// The registers that hold a decimal value: the default intensity and the
// seven articulation factors.
struct DecimalRegister {
    char letter;
    float ConversionSettings::*setting;
};

constexpr DecimalRegister kDecimalRegisters[] = {
    {'i', &ConversionSettings::defaultIntensity}, {'f', &ConversionSettings::defaultFactor},
    {'s', &ConversionSettings::staccatoFactor},   {'l', &ConversionSettings::slurFactor},
    {'e', &ConversionSettings::tenutoFactor},     {'r', &ConversionSettings::fermataFactor},
    {'a', &ConversionSettings::accentFactor},     {'z', &ConversionSettings::marcatoFactor},
};

} // namespace

void interpretRegisterOption(const MString& option, ConversionSettings& settings, std::FILE* out) {
    const MString value = tail(option, 3);
    const char letter = lowerCase(charAt(option, 2));
    for (const DecimalRegister& decimal : kDecimalRegisters) {
        if (decimal.letter == letter) {
            settings.*decimal.setting = toFloat(value.toDouble());
            return;
        }
    }
    switch (letter) {
    case 'q':
        settings.defaultTempo = static_cast<uint16_t>(value.toULong());
        break;
    case 't':
        settings.ticksPerQuarterNote = static_cast<uint16_t>(value.toULong());
        break;
    case 'c': {
        // -sc<use>,<channel>: the character after the use letter is skipped
        // whatever it is; only a lower-case "t" enables the channel.
        const unsigned long channel = tail(option, 5).toULong();
        if (channel >= static_cast<unsigned long>(ConversionSettings::channelCount)) {
            reportUnknown(option, out);
            break;
        }
        settings.channelUsage[channel] = charAt(option, 3) == 't' ? 1 : 0;
        break;
    }
    case 'm':
        settings.multipleTempi = 1;
        break;
    case 'd': {
        // -sd<name>,<intensity>. Without a comma the name is empty, since
        // a search that finds nothing answers 0 like a match at the start.
        Dynamic dynamic;
        dynamic.name = value;
        dynamic.name.remove(value.indexOf(','));
        dynamic.intensity = toFloat(tail(option, option.indexOf(',') + 1).toDouble());
        settings.dynamics.push_back(dynamic);
        break;
    }
    default:
        reportUnknown(option, out);
        break;
    }
}

bool namesConfigFile(const MString& option) {
    return lowerCase(charAt(option, 1)) == 'c';
}

namespace {

// True for a -l option, which names the log file (a comment "%l" does not).
bool namesLogFile(const MString& option) {
    return charAt(option, 0) != '%' && lowerCase(charAt(option, 1)) == 'l';
}

} // namespace

OptionInterpreter::OptionInterpreter(ConversionSettings& settings, std::FILE* out)
    : settings_(settings), out_(out),
      logStream_(std::make_unique<TextFileIO>(TextFileIO::standardError)) {}

void OptionInterpreter::addCommandLineOption(const MString& option) {
    if (namesConfigFile(option)) {
        commandLineNamesConfig_ = true;
    }
    optionQueue_.push_back(option);
    origins_.push_back(commandLine);
}

void OptionInterpreter::readDefaultConfigFile() {
    if (commandLineNamesConfig_) {
        return;
    }
    const auto notFound = [this] {
        std::fprintf(out_, "no configfile '%s' fond!\n", kDefaultConfigFile);
    };
    // Most runs have no configuration file: that is found out without an
    // exception, whose first throw costs more than a small conversion.
    const platform::FileKind kind = platform::fileKind(kDefaultConfigFile);
    if (kind == platform::FileKind::missing) {
        notFound();
        return;
    }
    // A pipe of that name would hold the run until someone writes to it; a
    // folder holds no lines. (A device such as /dev/null is read.)
    if (kind == platform::FileKind::pipe || kind == platform::FileKind::directory) {
        notFound();
        std::fprintf(out_, "'%s' is a pipe or a folder, not a file\n", kDefaultConfigFile);
        return;
    }
    std::unique_ptr<TextFileIO> file;
    try {
        file = std::make_unique<TextFileIO>(MString(kDefaultConfigFile), FileIO::read);
    } catch (const Exception&) {
        notFound();
        return;
    }
    std::fprintf(out_, "reading configfile: %s\n", kDefaultConfigFile);
    readLines(*file, enterConfigFile(MString(kDefaultConfigFile), commandLine));
}

bool OptionInterpreter::interpretAll() {
    while (!optionQueue_.empty()) {
        if (!interpretFront()) {
            return false;
        }
    }
    return true;
}

bool OptionInterpreter::interpretFront() {
    // A copy: a configuration option changes the queue while it is read.
    const MString option = optionQueue_.front();
    const int origin = origins_.front();
    if (charAt(option, 0) != '%') {
        switch (charAt(option, 1)) {
        case 'l':
        case 'L':
            interpretLogOption(option, origin);
            break;
        case 'c':
        case 'C':
            if (!interpretConfigOption(option, origin)) {
                return false;
            }
            break;
        case '0':
            settings_.formatZero = 1;
            break;
        case 's':
        case 'S':
            interpretRegisterOption(option, settings_, out_);
            break;
        default:
            reportUnknown(option, out_);
            break;
        }
    }
    popFront();
    return true;
}

bool OptionInterpreter::interpretConfigOption(const MString& option, int origin) {
    const MString name = fileNameOf(option, origin != commandLine);
    std::fprintf(out_, "reading configfile: %s\n", name.c_str());
    std::unique_ptr<TextFileIO> file;
    const platform::FileKind kind = platform::fileKind(name.c_str());
    if (kind == platform::FileKind::pipe || kind == platform::FileKind::directory) {
        std::fprintf(out_, "Error while reading configfile\n");
        std::fprintf(out_, "'%s' is a pipe or a folder, not a file\n", name.c_str());
        return false;
    }
    try {
        file = std::make_unique<TextFileIO>(name, FileIO::read);
    } catch (const Exception&) {
        std::fprintf(out_, "Error while reading configfile\n");
        return false;
    }
    const int fileIndex = enterConfigFile(name, origin);
    popFront();
    readLines(*file, fileIndex);
    // Stands in for the option just removed: the pass that interpreted it
    // removes this entry, and the file's lines come next.
    pushFront(MString("delete me"), fileIndex);
    file->close();
    return true;
}

void OptionInterpreter::protectFromLog(const MString& score, const MString& output) {
    protected_.clear();
    protected_.push_back(ProtectedFile{score.c_str(), "the score being converted"});
    // The output's links are followed as writing it will follow them.
    std::string target;
    if (!platform::resolveLinks(output.c_str(), target)) {
        target = output.c_str();
    }
    protected_.push_back(ProtectedFile{target, "the output file being written"});
    // The command line's log files are known now: one of them is refused
    // before a configuration file's log is opened.
    for (const MString& option : optionQueue_) {
        if (namesLogFile(option)) {
            refuseProtectedLog(fileNameOf(option, false));
        }
    }
}

void OptionInterpreter::refuseProtectedLog(const MString& name) const {
    // Opening the log empties it: it must not be a file the run needs.
    for (const ProtectedFile& file : protected_) {
        if (platform::sameFile(name.c_str(), file.name.c_str())) {
            throw FatalError("log file '" + std::string(name.c_str()) + "' is " + file.role +
                             "; name another file for the log");
        }
    }
}

void OptionInterpreter::interpretLogOption(const MString& option, int origin) {
    const MString name = fileNameOf(option, origin != commandLine);
    refuseProtectedLog(name);
    logStream_.reset();
    try {
        logStream_ = std::make_unique<TextFileIO>(name, FileIO::write);
    } catch (const Exception&) {
        throw FatalError("cannot open log file '" + std::string(name.c_str()) + "' for writing");
    }
}

void OptionInterpreter::readLines(TextFileIO& file, int fileIndex) {
    // The lines go to the front one by one as they are read, so the last
    // line of the file is interpreted first. The end of the file, or any
    // read failure, ends the file.
    try {
        for (bool first = true;; first = false) {
            MString line;
            file >> line;
            // A byte-order mark, as some editors write one at the start of
            // a text file, is not part of the first option.
            if (first && std::strncmp(line.c_str(), "\xEF\xBB\xBF", 3) == 0) {
                line = MString(line.c_str() + 3);
            }
            pushFront(line, fileIndex);
        }
    } catch (const Exception&) {
    }
}

int OptionInterpreter::enterConfigFile(const MString& name, int origin) {
    // The same file under any name (another path, a link) is recognised.
    platform::FileId id;
    const std::string identity = platform::fileId(name.c_str(), id)
                                     ? std::to_string(id.device) + ":" + std::to_string(id.index)
                                     : std::string(name.c_str());
    for (int index = origin; index != commandLine; index = files_[index].parent) {
        if (files_[index].identity == identity) {
            throw FatalError("configuration file '" + std::string(name.c_str()) +
                             "' includes itself; remove the -c line that names it again");
        }
    }
    const int depth = origin == commandLine ? 1 : files_[origin].depth + 1;
    if (depth > kMaxConfigNesting) {
        throw FatalError("configuration files nested more than " +
                         std::to_string(kMaxConfigNesting) + " deep at '" +
                         std::string(name.c_str()) + "'");
    }
    files_.push_back(ConfigFile{identity, origin, depth});
    return static_cast<int>(files_.size()) - 1;
}

void OptionInterpreter::pushFront(const MString& text, int origin) {
    optionQueue_.push_front(text);
    origins_.push_front(origin);
}

void OptionInterpreter::popFront() {
    optionQueue_.pop_front();
    origins_.pop_front();
}
