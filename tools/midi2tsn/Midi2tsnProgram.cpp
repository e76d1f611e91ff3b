/*
 * Runs one conversion from the command line: options are gathered into a Settings, the last
 * argument gives both file names, the whole input is read into memory, and the bytes go to
 * midiBytesToTsn, which returns the score as text. The output file is written only after a
 * successful conversion, so a file that fails to convert leaves an existing score alone. Each step
 * that fails prints its message to err and ends the run; progress and the statistics go to out.
 */
#include "tools/midi2tsn/Midi2tsnProgram.h"

#include "io/OutputFile.h"
#include "io/Platform.h"
#include "tools/midi2tsn/Midi2tsn.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

const char kHelp[] =
    "midi2tsn: a Standard MIDI File as a TSN score\n"
    "usage: midi2tsn [options] song       reads song.mid, writes song.tsn\n"
    "  -gauto   note starts exact when the music lies on a grid of 1/64 notes and\n"
    "           their triplets, otherwise on the nearer of the sixteenth and the\n"
    "           eighth-triplet grid, beat by beat (the default)\n"
    "  -g16     note starts on the sixteenth grid (-g12 eighth triplets, -g32, -g24, ...)\n"
    "  -g0      every time exactly as in the file, whatever the timing\n"
    "  -st<n>   the ticks per quarter note the score will be converted with (2880)\n"
    "  -f       overwrite song.tsn if it exists\n"
    "  -v       print how the score reads: notes, tags, ties, accidentals, size\n";

// The options go on to the converter; force and verbose matter to this program alone.
struct Settings {
    Midi2tsnOptions options;
    bool force = false;
    bool verbose = false;
};

// The whole text must be a number: strtol leaves end at the first character it cannot use, so
// "16x" is refused. A number too large for long comes back as the largest long, which the range
// check then turns down. On failure value may have been overwritten.
bool parseNumber(const char* text, long low, long high, long& value) {
    if (*text == '\0')
        return false;
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return *end == '\0' && value >= low && value <= high;
}

bool parseOption(const char* arg, Settings& s) {
    long value = 0;
    if (std::strcmp(arg, "-f") == 0) {
        s.force = true;
    } else if (std::strcmp(arg, "-v") == 0) {
        s.verbose = true;
    } else if (std::strcmp(arg, "-gauto") == 0) {
        s.options.grid = Midi2tsnOptions::gridAuto;
    } else if (std::strncmp(arg, "-g", 2) == 0 && parseNumber(arg + 2, 0, 192, value)) {
        s.options.grid = static_cast<int>(value);
    } else if (std::strncmp(arg, "-st", 3) == 0 && parseNumber(arg + 3, 1, 32767, value)) {
        s.options.scoreDivision = static_cast<uint32_t>(value);
    } else {
        return false;
    }
    return true;
}

// song and song.mid read song.mid; the score is song.tsn.
void fileNames(const std::string& argument, std::string& input, std::string& output) {
    // The last ".mid" is looked for anywhere in the argument, not only at its end: song.midi is
    // read as it stands and gives song.tsn.
    const size_t extension = argument.rfind(".mid");
    if (extension == std::string::npos) {
        input = argument + ".mid";
        output = argument + ".tsn";
    } else {
        input = argument;
        output = argument.substr(0, extension) + ".tsn";
    }
}

// Reads the whole of f, a pipe too, and closes it; false when it cannot be
// read. A file larger than limit is read only to limit + 1 bytes.
bool readInput(std::FILE* f, size_t limit, std::vector<unsigned char>& bytes) {
    const size_t expected = static_cast<size_t>(platform::regularFileSize(f));
    // The extra byte lets the first fread come up short when the size was right, which shows the
    // end of the file: 100 bytes in a buffer of 101 need one pass.
    bytes.resize(std::min(expected, limit) + 1);
    size_t size = 0;
    for (;;) {
        size += std::fread(bytes.data() + size, 1, bytes.size() - size, f);
        if (size < bytes.size() || size > limit)
            break;
        // Reached only with a full buffer of at most limit bytes, so the new size is larger and
        // the loop moves on.
        bytes.resize(std::min(bytes.size() * 2, limit + 1));
    }
    // The error flag has to be asked for before fclose, as the stream is gone afterwards.
    const bool read = !std::ferror(f);
    std::fclose(f);
    bytes.resize(size);
    return read;
}

} // namespace

int runMidi2tsn(int argc, char** argv, std::FILE* out, std::FILE* err) {
    if (argc < 2 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kHelp, out);
        return 0;
    }
    Settings settings;
    // Stops before the last argument, which is taken as the song even when it begins with a dash.
    for (int i = 1; i + 1 < argc; ++i) {
        if (!parseOption(argv[i], settings)) {
            std::fprintf(err, "midi2tsn: unknown option '%s' (midi2tsn alone lists the options)\n",
                         argv[i]);
            return 1;
        }
    }
    std::string input;
    std::string output;
    fileNames(argv[argc - 1], input, output);

    std::FILE* in = platform::openFile(input.c_str(), "rb");
    if (!in) {
        std::fprintf(err, "midi2tsn: cannot open '%s'\n", input.c_str());
        return 1;
    }
    std::vector<unsigned char> bytes;
    if (!readInput(in, kMidi2tsnMaxFileBytes, bytes)) {
        std::fprintf(err, "midi2tsn: cannot read '%s'\n", input.c_str());
        return 1;
    }
    if (bytes.size() > kMidi2tsnMaxFileBytes) {
        std::fprintf(
            err, "midi2tsn: '%s' is larger than %zu MB, more than a score of it could be read\n",
            input.c_str(), kMidi2tsnMaxFileBytes >> 20);
        return 1;
    }
    if (!settings.force && OutputFile::exists(output)) {
        std::fprintf(err, "midi2tsn: '%s' exists already; -f overwrites it\n", output.c_str());
        return 1;
    }
    std::fprintf(out, "converting '%s' to '%s' ... \n", input.c_str(), output.c_str());

    // Taken now because the call below takes the bytes over, and the statistics still need their
    // number.
    const size_t fileBytes = bytes.size();
    const Midi2tsnResult result = midiBytesToTsn(std::move(bytes), settings.options);
    // Printed before the result is checked, so warnings show for a failed conversion too.
    for (const std::string& w : result.warnings)
        std::fprintf(err, "midi2tsn: warning: %s\n", w.c_str());
    if (!result.ok) {
        std::fprintf(err, "midi2tsn: '%s': %s\n", input.c_str(), result.error.c_str());
        return 1;
    }
    try {
        OutputFile(output).write(result.tsn);
    } catch (const OutputFileError& e) {
        const std::string reason = e.reason();
        std::fprintf(err, "midi2tsn: cannot write '%s'%s%s\n", output.c_str(),
                     reason.empty() ? "" : ": ", reason.c_str());
        return 2;
    }
    if (settings.verbose) {
        const Midi2tsnStats& s = result.stats;
        // The temporary string behind c_str() lives until the whole fprintf call has ended, so the
        // pointer holds while it prints.
        std::fprintf(
            out,
            "%zu notes in %zu sequences, %zu tags, %zu ties, %zu accidentals against the key, "
            "%zu bytes of score from %zu bytes of MIDI%s\n",
            s.notes, s.sequences, s.tags, s.ties, s.accidentals, result.tsn.size(), fileBytes,
            s.exact ? ""
                    : (", " + std::to_string(s.quantised) + " starts moved onto the grid").c_str());
    }
    std::fputs("... done.\n", out);
    return 0;
}
