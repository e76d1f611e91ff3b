/*
 * Picks one of four actions from the command line and turns its outcome into the exit status. The
 * listing reads the file twice: EventCounter takes the event counts first, then Lister prints each
 * track's count ahead of its events, so the counter must outlive the lister that refers to its
 * vector. The check collects findings in one pass and prints them afterwards, and the piano roll
 * is built whole in memory before its target is opened.
 */
#include "tools/mididump/MidiDump.h"

#include "base/Exception.h"
#include "base/Format.h"
#include "io/ByteFileIO.h"
#include "io/OutputFile.h"
#include "io/Platform.h"
#include "tools/mididump/EventText.h"
#include "tools/mididump/MidiLint.h"
#include "tools/mididump/MidiScan.h"
#include "tools/mididump/PianoRoll.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <new>
#include <system_error>

namespace {

const char usage[] = "usage: mididump file.mid                  list every event of every track\n"
                     "       mididump --check file.mid          report what is wrong in the file\n"
                     "       mididump --svg file.mid out.svg    draw its notes as a piano roll\n"
                     "       mididump --help                    show this help\n";

int usageError(std::FILE* err) {
    std::fputs(usage, err);
    return 2;
}

void write(const std::string& text, std::FILE* out) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

// The number of events of every track; reading the whole file first also
// makes sure that nothing is listed of a file that cannot be read.
class EventCounter : public MidiVisitor {
public:
    void header(const MidiHeader& h) override { counts.assign(h.tracks, 0); }
    void beginTrack(size_t) override {}
    // track_ already names the current track here: it starts at 0 and endTrack moves it on, which
    // relies on the tracks coming in order from 0.
    void event(const MidiMessage&) override { ++counts[track_]; }
    void endTrack(size_t track, size_t) override { track_ = track + 1; }

    std::vector<size_t> counts;

private:
    size_t track_ = 0;
};

// The listing, written out as it goes in pieces of about 64 KB.
class Lister : public MidiVisitor {
public:
    Lister(const std::vector<size_t>& counts, std::FILE* out) : counts_(counts), out_(out) {}
    // The final piece goes out here, and so do the lines gathered before a scan that broke off.
    ~Lister() override { flush(); }

    void header(const MidiHeader& h) override {
        text_ += formatText("format %u, %u track%s, division %u\n", h.format, unsigned{h.tracks},
                            h.tracks == 1 ? "" : "s", h.division);
    }
    void beginTrack(size_t track) override {
        const size_t n = counts_.at(track);
        text_ += formatText("track %zu: %zu event%s\n", track, n, n == 1 ? "" : "s");
        // Times count from the start of each track, so the sum of delays begins again.
        now_ = 0;
    }
    void event(const MidiMessage& m) override {
        const uint32_t delay = m.delay().value();
        // Kept in 64 bits because many 32-bit delays can add up to more than 32 bits hold. Delays
        // of 0, 480 and 240 give the times 0, 480 and 720.
        now_ += delay;
        appendNumber(text_, now_, 8);
        text_ += ' ';
        appendNumber(text_, delay, 6);
        text_ += "  ";
        appendEvent(text_, m);
        text_ += '\n';
        // Tested after a whole line is added, so no event is split between two pieces and a piece
        // can run a little over the limit.
        if (text_.size() >= 65536) {
            flush();
        }
    }
    void endTrack(size_t, size_t) override {}

    void flush() {
        std::fwrite(text_.data(), 1, text_.size(), out_);
        std::fflush(out_);
        text_.clear();
    }

private:
    const std::vector<size_t>& counts_;
    std::FILE* out_;
    std::string text_;
    uint64_t now_ = 0;
};

int listing(const char* name, std::FILE* out, std::FILE* err) {
    EventCounter counter;
    if (!scanMidiFile(name, counter, "read", err)) {
        return 1;
    }
    Lister lister(counter.counts, out);
    return scanMidiFile(name, lister, "read", err) ? 0 : 1;
}

int check(const char* name, std::FILE* out, std::FILE* err) {
    MidiLint lint;
    if (!scanMidiFile(name, lint, "check", err)) {
        return 2;
    }
    // The scan reports its own lack of memory, but the report is built after it and needs this
    // handler.
    try {
        write(lint.report(), out);
    } catch (const std::bad_alloc&) {
        std::fprintf(err, "mididump: cannot check %s: out of memory\n", name);
        return 2;
    }
    return lint.hasErrors() ? 1 : 0;
}

int pianoRoll(const char* name, const char* target, std::FILE* err) {
    // The input is read whole before the output is opened, so naming the
    // same file twice would replace the music by its picture.
    if (platform::fileKind(name) != platform::FileKind::missing &&
        platform::sameFile(name, target)) {
        std::fprintf(err, "mididump: %s is the input file; the piano roll needs another name\n",
                     target);
        return 2;
    }
    std::string svg;
    if (!pianoRollSvg(name, svg, err)) {
        return 1;
    }
    // Written whole or not at all: a failure keeps an earlier picture, and a
    // device or pipe is written to, never removed.
    try {
        OutputFile(target).write(svg);
    } catch (const OutputFileError& e) {
        const std::string reason = e.reason();
        std::fprintf(err, "mididump: cannot write %s%s%s\n", target, reason.empty() ? "" : ": ",
                     reason.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int runMididump(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    if (argc < 2) {
        return usageError(err);
    }
    const std::string first = argv[1];
    // A lone "-" or an empty argument counts as a file name, not as an option.
    if (first.size() < 2 || first[0] != '-') {
        return argc == 2 ? listing(argv[1], out, err) : usageError(err);
    }
    if (first == "--help" && argc == 2) {
        write(usage, out);
        return 0;
    }
    if (first == "--check" && argc == 3) {
        return check(argv[2], out, err);
    }
    if (first == "--svg" && argc == 4) {
        return pianoRoll(argv[2], argv[3], err);
    }
    // A known option with the wrong number of arguments gets the usage alone; only an unknown one
    // is named first.
    if (first != "--help" && first != "--check" && first != "--svg") {
        std::fprintf(err, "mididump: unknown option '%s'\n", argv[1]);
    }
    return usageError(err);
}
