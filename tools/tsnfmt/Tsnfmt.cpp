/*
 * Formats scores from files or standard input and prints them, rewrites them in place or reports
 * which would change. The arguments go into one Settings before the first score is read; then
 * formatOne takes the names in turn. It reads a score whole, formats it in memory and, unless only
 * checking, compares the music of both texts before a changed score is put out. Errors go to
 * standard error, apart from the scores on standard output, and the exit status is the highest
 * result of the files.
 */
#include "tools/tsnfmt/Tsnfmt.h"

#include "format/Formatter.h"
#include "format/MusicCheck.h"
#include "io/OutputFile.h"
#include "io/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kUsage =
    "usage: tsnfmt [-i | --check] [--width N] [score.tsn ...]\n"
    "  prints each score formatted; without a file (or with \"-\") reads standard input\n"
    "  -i         rewrite each file in place\n"
    "  --check    change nothing; exit status 1 when a file is not formatted\n"
    "  --width N  break lines longer than N characters at bar lines (default 100)\n";

// The largest score the converter reads; a larger one is not formatted.
constexpr std::size_t kMaxScoreBytes = std::size_t(256) << 20;

void say(const std::string& text) {
    std::fputs(("tsnfmt: " + text + "\n").c_str(), stderr);
}

// Returns false for a text over the limit as well as for a failed read; text then holds only the
// part read so far.
bool readAll(std::FILE* file, std::string& text) {
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // Tested before the piece is added, so text does not grow past the limit; a score of
        // exactly that size passes.
        if (text.size() + got > kMaxScoreBytes) {
            return false;
        }
        text.append(buffer, got);
    }
    // fread returns 0 at the end of the file and on an error alike; only ferror tells which it
    // was.
    return !std::ferror(file);
}

bool writeAll(std::FILE* file, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

// Writes text in the place of name in one step (io/OutputFile: a temporary
// file beside it, links followed, rights kept).
bool replaceContents(const std::string& name, const std::string& text, std::string& error) {
    // The exception becomes a return value, so that a file that cannot be written does not keep
    // the following ones from their turn.
    try {
        OutputFile file(name);
        file.write(text);
        return true;
    } catch (const OutputFileError& e) {
        const std::string reason = e.reason();
        error = "cannot write" + (reason.empty() ? std::string() : ": " + reason);
        return false;
    }
}

struct Settings {
    bool inPlace = false;
    bool check = false;
    FormatOptions format;
    std::vector<std::string> files;
};

// 0 formatted already, 1 not formatted (and handled as asked), 2 failed.
int formatOne(const std::string& name, const Settings& settings) {
    const bool standardInput = name == "-";
    const std::string shown = standardInput ? "standard input" : name;
    std::string text;
    // Asked before opening, because some systems open a folder like a file and fail only when it
    // is read.
    if (!standardInput && platform::fileKind(name.c_str()) == platform::FileKind::directory) {
        say(shown + " is a folder, not a score");
        return 2;
    }
    std::FILE* file = standardInput ? stdin : platform::openFile(name.c_str(), "rb");
    if (!file) {
        say("cannot open " + shown + ": " + std::strerror(errno));
        return 2;
    }
    const bool read = readAll(file, text);
    // Closed before the file may be replaced below; standard input was not opened here and stays
    // open.
    if (!standardInput) {
        std::fclose(file);
    }
    if (!read) {
        say(shown + ": cannot be read whole (larger than 256 MB, or a read failed)");
        return 2;
    }
    const std::string formatted = formatScore(text, settings.format);
    const bool changed = formatted != text;
    // Checking ends here, before the music is compared and before anything is written. Only this
    // mode returns 1.
    if (settings.check) {
        if (changed) {
            std::printf("%s is not formatted\n", shown.c_str());
        }
        return changed ? 1 : 0;
    }
    if (changed) {
        // Formatting may change the layout but not the music; an unchanged text needs no
        // comparison.
        const MusicComparison comparison = compareMusic(text, formatted);
        if (!comparison.same) {
            say(shown + " is left as it is: formatted, " + comparison.difference +
                " (please report this score)");
            // Whoever reads the output still gets the score, unformatted; the status 2 tells that
            // it was not formatted.
            if (!settings.inPlace) {
                writeAll(stdout, text);
            }
            return 2;
        }
    }
    if (!settings.inPlace) {
        return writeAll(stdout, formatted) ? 0 : 2;
    }
    std::string error;
    // A file that is formatted already is not written again.
    if (changed && !replaceContents(name, formatted, error)) {
        say(shown + ": " + error);
        return 2;
    }
    return 0;
}

} // namespace

int runTsnfmt(const std::vector<std::string>& arguments) {
    Settings settings;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "-i") {
            settings.inPlace = true;
        } else if (a == "--check") {
            settings.check = true;
        } else if (a == "--width") {
            char* end = nullptr;
            // Without a value the empty string is parsed; strtol then leaves end at value, and the
            // message below follows.
            const char* value = i + 1 < arguments.size() ? arguments[++i].c_str() : "";
            const long width = std::strtol(value, &end, 10);
            // The whole argument must be a number: "80x" stops at the x and is refused. A number
            // too large for long comes back as the largest long and fails the upper limit.
            if (end == value || *end != '\0' || width < 20 || width > 10000) {
                say("--width takes a number from 20 to 10000");
                return 2;
            }
            settings.format.lineWidth = static_cast<std::size_t>(width);
        } else if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a.size() > 1 && a[0] == '-') {
            // A single "-" does not come here; it is kept as a name and stands for standard input.
            say("unknown option " + a);
            std::fputs(kUsage, stderr);
            return 2;
        } else {
            settings.files.push_back(a);
        }
    }
    if (settings.inPlace && settings.check) {
        say("-i and --check cannot be used together");
        return 2;
    }
    if (settings.files.empty()) {
        settings.files.push_back("-");
    }
    int status = 0;
    for (const std::string& name : settings.files) {
        // Also catches -i without any file, since the empty list has become "-" above.
        if (settings.inPlace && name == "-") {
            say("-i needs a file name");
            return 2;
        }
        const int result = formatOne(name, settings);
        // A failure does not end the loop, and the worst result stays: 0, 2 and 1 give 2.
        status = result > status ? result : status;
    }
    return status;
}
