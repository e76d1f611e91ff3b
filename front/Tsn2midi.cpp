#include "front/Tsn2midi.h"

#include "base/Exception.h"
#include "base/Fatal.h"
#include "front/ErrorTexts.h"
#include "front/MidiOutputFile.h"
#include "front/Options.h"
#include "front/ScoreFile.h"
#include "io/Platform.h"
#include "io/StandardOutput.h"
#include "reader/Reader.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace {

// What the reader answers for a file it cannot open.
constexpr int kInputNotOpened = -1;
constexpr int kWholeScoreRead = 0;

} // namespace

// Where an installation puts the programs and the guide, relative to its top
// ("." for the top itself), and the guide's place once installed; a build
// without them says what a Linux installation under /usr/local holds.
#ifndef TSN_INSTALL_BINDIR
#define TSN_INSTALL_BINDIR "bin"
#define TSN_INSTALL_DOCDIR "share/doc/tsn2midi/docs"
#define TSN_GUIDE_PATH "/usr/local/share/doc/tsn2midi/docs/tsn.md"
#endif

namespace {

// The top of the installation whose programs' folder is folder (ending with
// a separator), or empty when folder is no such place.
std::string installationTop(const std::string& folder) {
    const std::string bin = TSN_INSTALL_BINDIR;
    if (bin == ".") {
        return folder;
    }
    const std::string end = "/" + bin + "/";
    if (folder.size() <= end.size() ||
        folder.compare(folder.size() - end.size(), end.size(), end) != 0) {
        return std::string();
    }
    return folder.substr(0, folder.size() - end.size() + 1);
}

std::string findGuide() {
    const std::string folder = platform::programFolder();
    std::vector<std::string> places;
    if (!folder.empty()) {
        // The build folder, where the build copies the docs beside the
        // programs, or a program kept together with the docs.
        places.push_back(folder + "docs/tsn.md");
        // The installation the program belongs to, wherever it was put.
        const std::string top = installationTop(folder);
        if (!top.empty()) {
            places.push_back(top + TSN_INSTALL_DOCDIR "/tsn.md");
        }
    }
    // A program copied out of its installation.
    if (TSN_GUIDE_PATH[0] == '/') {
        places.push_back(TSN_GUIDE_PATH);
    }
    // Found nowhere near the program: where every copy of the sources has it.
    std::string guide = "docs/tsn.md in the tsn2midi sources";
    for (const std::string& place : places) {
        if (platform::fileKind(place.c_str()) == platform::FileKind::regular) {
            guide = place;
            break;
        }
    }
#ifdef _WIN32
    std::replace(guide.begin(), guide.end(), '/', '\\');
#endif
    return guide;
}

} // namespace

const char* guidePath() {
    static const std::string path = findGuide();
    return path.c_str();
}

void printBanner(std::FILE* out) {
    std::fprintf(out, "\nTSN2MIDI v1.0 \n\n");
    std::fprintf(out, "(c) 2024 by the tsn2midi developers, ");
    std::fprintf(out, "part of the TSN tools\n");
    std::fprintf(out, "more about the tesra music notation in the guide:\n");
    std::fprintf(out, "%s\n\n", guidePath());
}

void printHelp(std::FILE* out) {
    static const char* const lines[] = {
        "description:\n",
        "  converts TSN (tesra music notation) files to MIDI\n\n",
        "call syntax:\n",
        "  tsn2midi [options] <filename>\n",
        "  tsn2midi [options] <filename>.tsn\n",
        "  -> creates file <filename>.mid from <filename>.tsn\n",
        "\n",
        " options: -help                 -> displays this information\n",
        "          -l<logfile>           -> set logfile (stderr)\n",
        "          -c<configfile>        -> set configfile\n",
        "          -0                    -> save as MIDI format 0 \n",
        "                                   intead of MIDI format 1 \n",
        "          -s<register>          -> set register\n",
        "            q<quater per minute> - default tempo (100)\n",
        "            t<ticks per quater>  - ticks per quater for delay (64*9*5)\n",
        "            i<intensity>         - default intensity [0.0 ... 1.0] (0.8)\n",
        "            c<use>,<channel>     - use: t - uese channel \n",
        "                                        f - dont uese channel (10) \n",
        "            m                    - allow multipel tempi \n",
        "            d<name>,<intensity>  - set dynamic [any text],[0.0 ... 1.0] \n",
        "            f<factor>            - factor to multiply for default (0.8)\n",
        "            s<factor>            - factor to multiply for staccato (0.5)\n",
        "            l<factor>            - factor to multiply for slur (1.0)\n",
        "            e<factor>            - factor to multiply for tenuto (0.95)\n",
        "            r<factor>            - factor to multiply for fermata (2.0)\n",
        "            a<factor>            - factor to multiply for accent (1.1)\n",
        "            z<factor>            - factor to multiply for marcato (1.2)\n",
        "\n",
    };
    // fputs adds no line end, so each entry brings its own.
    for (const char* line : lines) {
        std::fputs(line, out);
    }
}

// Only the first argument is compared, exactly and with regard to case: "-help" matches, "-HELP"
// does not. An empty list counts as a request, so runTsn2midi may call arguments.back() once this
// has returned false.
bool isHelpRequest(const std::vector<MString>& arguments) {
    if (arguments.empty()) {
        return true;
    }
    static const char* const requests[] = {"-h", "/h", "-help", "/help", "-?", "/?"};
    const MString& first = arguments.front();
    return std::any_of(std::begin(requests), std::end(requests),
                       [&first](const char* request) { return std::strcmp(request, first) == 0; });
}

FileNames deriveFileNames(const MString& lastArgument, const char* outputExtension) {
    FileNames names{lastArgument, lastArgument};
    const unsigned long extension = names.output.lastIndexOf(MString(".tsn"));
    if (extension == 0) {
        names.input += MString(".tsn");
    } else {
        names.output.remove(extension);
    }
    names.output += MString(outputExtension);
    return names;
}

namespace {

int runProgram(int argc, char** argv, ProgramRun run) {
    try {
        std::vector<MString> arguments;
        for (const std::string& argument : platform::arguments(argc, argv)) {
            arguments.emplace_back(argument.c_str());
        }
        return run(arguments, stdout);
    } catch (const FatalError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", e.what());
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", kOutOfMemory);
    } catch (const Exception& e) {
        // Every failure of a conversion is reported by the conversion run;
        // this only keeps an unforeseen one from aborting the program.
        std::fflush(stdout);
        std::fprintf(stderr, "unexpected error (ID: %lu)\n", e.id());
    }
    return 1;
}

} // namespace

int runProgramEntry(const char* name, int argc, char** argv, ProgramRun run) {
    // The progress lines and the log, when it goes to standard output, must
    // all have arrived for the run to count.
    return closeStandardOutput(name, runProgram(argc, argv, run));
}

namespace {

// The reader prints on the run's stream while the score is read, and on
// standard output again afterwards.
struct ReaderMessagesTo {
    explicit ReaderMessagesTo(std::FILE* out) { setMessageStream(out); }
    ~ReaderMessagesTo() { setMessageStream(stdout); }
    ReaderMessagesTo(const ReaderMessagesTo&) = delete;
    ReaderMessagesTo& operator=(const ReaderMessagesTo&) = delete;
};

} // namespace

// The explanation in convertScore spells the limit out as text, 65,535 tracks being one tempo
// track and 65,534 sequences. A changed limit stops the build here until that text is changed too.
static_assert(Midi::kMaxTracks == 65535, "the explanation names the most tracks");

int convertScore(const ScoreFile& score, const ConversionSettings& settings,
                 std::unique_ptr<FileIO> logStream, std::FILE* out, const MidiDelivery& deliver) {
    bool complete = false;
    // Set once the score has been read: a failure after it, while writing,
    // has no place in the score.
    bool translated = false;
    // A format 1 file of more tracks than its header can count.
    bool tooManyTracks = false;
    try {
        const ReaderMessagesTo readerMessages(out);
        int parseResult = kInputNotOpened;
        Midi midi =
            score.toMidi(settings.ticksPerQuarterNote, settings, logStream.get(), &parseResult);
        translated = true;
        // Without an input there is nothing to write. After a syntax error
        // the part translated so far is still worth keeping.
        if (parseResult != kInputNotOpened) {
            SourceMap* sources = score.sourceMap();
            if (sources) {
                sources->resolve(midi);
            }
            if (settings.formatZero) {
                std::fprintf(out, "converting to format 0 \n");
                midi.convertToType0();
                if (sources) {
                    sources->mergeTracks();
                }
            }
            tooManyTracks = midi.size() > Midi::kMaxTracks;
            deliver(midi);
        }
        complete = parseResult == kWholeScoreRead;
    } catch (const Exception& e) {
        std::fprintf(out, "Error while processing (ID: %lu) \n", e.id());
        ScorePosition position{};
        const bool inScore = !translated && lastFailurePosition(position.line, position.column);
        if (tooManyTracks) {
            std::fprintf(out, "  the score has too many sequences for one MIDI file (at most "
                              "65,535 tracks: the tempo track and 65,534 sequences); -0 writes "
                              "them all into one track\n");
        } else {
            printErrorExplanation(out, e.id(), inScore ? &position : nullptr);
            const std::string hint =
                inScore ? failureHint(e.id(), lastFailureCause()) : std::string();
            if (!hint.empty()) {
                std::fprintf(out, "  %s\n", hint.c_str());
            }
        }
    }
    // The last lines of a log file may reach the disk only now.
    try {
        logStream->close();
    } catch (const Exception& e) {
        std::fprintf(out, "Error while processing (ID: %lu) \n", e.id());
        printLogErrorExplanation(out, e.id());
        complete = false;
    }
    logStream.reset();
    std::fprintf(out, "... done.\n\n");
    return complete ? 0 : 1;
}

int runConversion(const FileNames& names, const ConversionSettings& settings,
                  std::unique_ptr<TextFileIO> logStream, std::FILE* out) {
    // The temporary ScoreFile lives until convertScore returns, and the callback, which holds
    // names by reference, is used only within that call.
    return convertScore(ScoreFile(names.input), settings, std::move(logStream), out,
                        [&names](Midi& midi) { writeMidiFile(midi, names.output); });
}

int runTsn2midi(const std::vector<MString>& arguments, std::FILE* out) {
    printBanner(out);
    if (isHelpRequest(arguments)) {
        printHelp(out);
        return 0;
    }
    ConversionSettings settings;
    OptionInterpreter options(settings, out);
    // The last argument is the file name, everything before it an option.
    for (size_t i = 0; i + 1 < arguments.size(); ++i) {
        // With a single argument the loop does not run, since 0 + 1 < 1 is false, and that
        // argument is the file name.
        options.addCommandLineOption(arguments[i]);
    }
    const FileNames names = deriveFileNames(arguments.back());
    // Has to follow the loop, because the log options already queued are checked here, and to
    // precede interpretAll, which opens the log files and so empties them.
    options.protectFromLog(names.input, names.output);
    // The file's lines go in front of the queued options, so the command line has the last word:
    // -sq90 in the file and -sq120 as an argument leave a tempo of 120.
    options.readDefaultConfigFile();
    if (!options.interpretAll()) {
        return 1;
    }
    checkSettings(settings);
    std::fprintf(out, "converting '%s' to '%s' ... \n", names.input.c_str(), names.output.c_str());
    return runConversion(names, settings, options.takeLogStream(), out);
}
