/*
 * Runs one of the modes that runMididump picks from the arguments: a listing, a check, a piano
 * roll or the help. The listing scans the file twice, first with EventCounter and then with
 * Lister, which prints the counts ahead of each track's events. The check passes a MidiLint
 * through the same scan and prints its report, and the piano roll is built in memory before its
 * file is opened. Event lines get their text from describeEvent. Each mode returns the exit status
 * of the program.
 */
#include "tools/mididump/MidiDump.h"

#include "base/ErrorTexts.h"
#include "base/Exception.h"
#include "base/Format.h"
#include "io/ByteFileIO.h"
#include "io/Platform.h"
#include "midi/MetaText.h"
#include "tools/mididump/MidiLint.h"
#include "tools/mididump/MidiScan.h"
#include "tools/mididump/PianoRoll.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <new>
#include <system_error>

namespace {

// Bytes as two upper-case hex digits each, separated by spaces, in brackets.
std::string hexBytes(const std::vector<unsigned char>& bytes) {
    std::string s = "[";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            s += ' ';
        }
        s += formatText("%02X", bytes[i]);
    }
    return s + "]";
}

// Tries the readable forms first and falls back to type and raw bytes, so a meta event that does
// not fit its form is still listed with its content.
std::string describeMeta(const MidiMetaEvent& m) {
    const std::vector<unsigned char>& b = m.bytes();
    const unsigned char type = m.type();
    if (type >= 0x01 && type <= 0x07) {
        return formatText("meta type=0x%02X text ", type) + quotedText(b);
    }
    // An end-of-track event that carries bytes goes on to the hex form, where they can be seen.
    if (type == MidiMetaEvent::typeEndOfTrack && b.empty()) {
        return "end-of-track";
    }
    if (const auto tempo = Tempo::from(m)) {
        return formatText("tempo %" PRIu32, tempo->microsecondsPerQuarter);
    }
    // The power is limited to 31 because shifting a 32-bit value by 32 or more is undefined. A
    // power of 3 is listed as denominator 8.
    if (const auto time = TimeSignature::from(m); time && time->denominatorPower <= 31) {
        return formatText("time-signature %u/%" PRIu32 " %u %u", time->numerator,
                          uint32_t{1} << time->denominatorPower, time->clocksPerClick,
                          time->thirtySecondsPerQuarter);
    }
    // A mode other than 0 or 1 has no name here and is left to the hex form.
    if (const auto key = KeySignature::from(m); key && key->mode <= 1) {
        return formatText("key-signature %d %s", key->sharps, key->mode == 0 ? "major" : "minor");
    }
    return formatText("meta type=0x%02X ", type) + hexBytes(b);
}

} // namespace

std::string describeEvent(const MidiMessage& m) {
    // Meta events must be tried before the switch at the end, where status 0xFF is named
    // system-reset.
    if (const auto* meta = asMidiMetaEvent(m)) {
        return describeMeta(*meta);
    }
    if (const auto* note = dynamic_cast<const MidiKeyMessage*>(&m)) {
        // One class stands for three messages, told apart by the status, which is compared here
        // without a channel.
        const char* name = m.status() == 0x80   ? "note-off"
                           : m.status() == 0x90 ? "note-on"
                                                : "key-pressure";
        const char* dynamic = m.status() == 0xA0 ? "pressure" : "vel";
        return formatText("%s ch=%u key=%u %s=%u", name, note->channel(), note->key(), dynamic,
                          note->dynamic());
    }
    if (const auto* cc = dynamic_cast<const MidiControlChange*>(&m)) {
        return formatText("control ch=%u ctl=%u val=%u", cc->channel(), cc->control(), cc->value());
    }
    if (const auto* pc = dynamic_cast<const MidiProgramChange*>(&m)) {
        return formatText("program ch=%u prog=%u", pc->channel(), pc->program());
    }
    if (const auto* cp = dynamic_cast<const MidiChannelPressure*>(&m)) {
        return formatText("channel-pressure ch=%u pressure=%u", cp->channel(), cp->pressure());
    }
    if (const auto* pb = dynamic_cast<const MidiPitchBendChange*>(&m)) {
        return formatText("pitch-bend ch=%u value=%u", pb->channel(), pb->pitchBend());
    }
    if (const auto* sx = dynamic_cast<const MidiSystemExclusive*>(&m)) {
        return formatText("sysex man=0x%02X ", sx->manufacturer()) + hexBytes(sx->bytes());
    }
    if (const auto* tc = dynamic_cast<const MidiTimeCode*>(&m)) {
        return formatText("time-code %u", tc->timeCode());
    }
    if (const auto* sp = dynamic_cast<const MidiSongPositionPointer*>(&m)) {
        return formatText("song-position %u", sp->position());
    }
    if (const auto* ss = dynamic_cast<const MidiSongSelect*>(&m)) {
        return formatText("song-select %u", ss->select());
    }
    // What is left has no values to print, so the status alone names it; a status not in the list
    // is shown as a number.
    switch (m.status()) {
    case 0xF6:
        return "tune-request";
    case 0xF7:
        return "end-of-exclusive";
    case 0xF8:
        return "timing-clock";
    case 0xFA:
        return "start";
    case 0xFB:
        return "continue";
    case 0xFC:
        return "stop";
    case 0xFE:
        return "active-sensing";
    case 0xFF:
        return "system-reset";
    default:
        return formatText("status 0x%02X", m.status());
    }
}

std::string describeReadFailure(unsigned long id) {
    const ErrorTexts* texts = errorTexts(id);
    // Both the entry and its brief text may be absent, and the general words stand in for either.
    return texts && texts->brief ? texts->brief : "read failure";
}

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
    // Sized by the track count of the header, so header() has to come before the first event, and
    // the scan may not deliver more tracks than the header names.
    void header(const MidiHeader& h) override { counts.assign(h.tracks, 0); }
    void beginTrack(size_t) override {}
    void event(const MidiMessage&) override { ++counts[track_]; }
    // event() is not told its track, so the index moves on when a track ends. This relies on
    // tracks arriving in order from 0.
    void endTrack(size_t track, size_t) override { track_ = track + 1; }

    std::vector<size_t> counts;

private:
    size_t track_ = 0;
};

// The listing, written out as it goes in pieces of about 64 KB.
class Lister : public MidiVisitor {
public:
    Lister(const std::vector<size_t>& counts, std::FILE* out) : counts_(counts), out_(out) {}
    // Writes the remainder that never reached the limit in event(). It also runs after a failed
    // scan, so lines gathered by then still come out.
    ~Lister() override { flush(); }

    void header(const MidiHeader& h) override {
        text_ += formatText("format %u, %u track%s, division %u\n", h.format, unsigned{h.tracks},
                            h.tracks == 1 ? "" : "s", h.division);
    }
    void beginTrack(size_t track) override {
        // at() throws if a track arrives that the first pass did not count.
        const size_t n = counts_.at(track);
        text_ += formatText("track %zu: %zu event%s\n", track, n, n == 1 ? "" : "s");
        // Absolute times are per track, so each one starts again from 0.
        now_ = 0;
    }
    void event(const MidiMessage& m) override {
        const uint32_t delay = m.delay().value();
        // Delays of 0, 480 and 240 give the times 0, 480 and 720. The sum has 64 bits, since many
        // 32-bit delays could exceed 32.
        now_ += delay;
        text_ += formatText("%8" PRIu64 " %6" PRIu32 "  ", now_, delay);
        text_ += describeEvent(m);
        text_ += '\n';
        // Checked after a whole line has been added, so a piece can be larger than the limit but
        // does not split a line.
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
    // A reference, so the counts must outlive the Lister; listing() declares the counter first for
    // that reason.
    const std::vector<size_t>& counts_;
    std::FILE* out_;
    std::string text_;
    uint64_t now_ = 0;
};

int listing(const char* name, std::FILE* out, std::FILE* err) {
    EventCounter counter;
    // If the first pass fails, nothing has been written to out yet.
    if (!scanMidiFile(name, counter, "read", err)) {
        return 1;
    }
    Lister lister(counter.counts, out);
    return scanMidiFile(name, lister, "read", err) ? 0 : 1;
}

int check(const char* name, std::FILE* out, std::FILE* err) {
    MidiLint lint;
    if (!scanMidiFile(name, lint, "check", err)) {
        // Status 2 keeps a file that could not be examined apart from one with errors in it, which
        // gives 1.
        return 2;
    }
    // Building the report allocates strings after the scan is over, so running out of memory here
    // needs its own message.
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
    std::FILE* file = platform::openFile(target, "wb");
    if (file == nullptr) {
        std::fprintf(err, "mididump: cannot write %s: %s\n", target, std::strerror(errno));
        return 1;
    }
    const bool written = std::fwrite(svg.data(), 1, svg.size(), file) == svg.size();
    // Saved at once, because fclose below may change errno before the message is made.
    const int error = errno;
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts too, since buffered bytes may fail to reach the disk only then.
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(err, "mididump: cannot write %s: %s\n", target,
                     std::strerror(written ? errno : error));
        platform::removeFile(target); // no half picture behind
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
    // An empty name or a lone "-" is taken as a file name, not as an option.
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
    // A known option with the wrong number of arguments gets the usage alone; an unknown one is
    // named first.
    if (first != "--help" && first != "--check" && first != "--svg") {
        std::fprintf(err, "mididump: unknown option '%s'\n", argv[1]);
    }
    return usageError(err);
}
