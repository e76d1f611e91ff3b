/*
 * Reads a Standard MIDI File into a Midi and prints it as text. runMididump loads the file,
 * listMidi walks the tracks and sums the delays, and describeEvent words an event by its class,
 * passing meta events on to describeMeta. The listing is built whole in memory before anything is
 * printed, so a file that fails to read leaves nothing on out. Short pieces go through format,
 * which has a fixed buffer; data of free length is appended by hexBytes and quoted.
 */
#include "front/MidiDump.h"

#include "base/Exception.h"
#include "io/ByteFileIO.h"

#include <cinttypes>
#include <cstdarg>
#include <new>

namespace {

// Declared separately because GCC takes an attribute in this position on a declaration but not on
// a definition; it makes the compiler check the arguments of each call against the format string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Keeps at most 255 characters of the result, so data bytes must be appended by the caller instead
// of passed through here; a formatting failure gives an empty string.
std::string format(const char* fmt, ...) {
    char buffer[256];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return n < 0 ? std::string() : std::string(buffer);
}

// Bytes as two upper-case hex digits each, separated by spaces, in brackets.
std::string hexBytes(const std::vector<unsigned char>& bytes) {
    std::string s = "[";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            s += ' ';
        }
        s += format("%02X", bytes[i]);
    }
    return s + "]";
}

// A text in double quotes: printable characters as they are, the quote and
// the backslash escaped, everything else as \xNN.
std::string quoted(const std::vector<unsigned char>& bytes) {
    std::string s = "\"";
    // As unsigned char, bytes from 0x80 up stay positive and print as two digits: 0xE9 becomes
    // \xE9.
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c >= 0x20 && c <= 0x7E) {
            s += static_cast<char>(c);
        } else {
            s += format("\\x%02X", c);
        }
    }
    return s + "\"";
}

// Each decoded form first checks the length it indexes, so an event of a known type with an
// unexpected length falls through to the plain hex line at the end.
std::string describeMeta(const MidiMetaEvent& m) {
    const std::vector<unsigned char>& b = m.bytes();
    const unsigned char type = m.type();
    if (type >= 0x01 && type <= 0x07) {
        return format("meta type=0x%02X text ", type) + quoted(b);
    }
    if (type == MidiMetaEvent::typeEndOfTrack && b.empty()) {
        return "end-of-track";
    }
    if (type == MidiMetaEvent::typeSetTempo && b.size() == 3) {
        // Three bytes, highest first: 07 A1 20 gives 500000 microseconds per quarter note.
        return format("tempo %" PRIu32, static_cast<uint32_t>(b[0] << 16 | b[1] << 8 | b[2]));
    }
    // The denominator is stored as a power of two: 06 03 18 08 prints as 6/8 24 8. An exponent
    // above 31 would overshift the 32-bit value, so it is left to the hex line.
    if (type == MidiMetaEvent::typeTimeSignature && b.size() == 4 && b[1] <= 31) {
        return format("time-signature %u/%" PRIu32 " %u %u", b[0], uint32_t{1} << b[1], b[2], b[3]);
    }
    if (type == MidiMetaEvent::typeKeySignature && b.size() == 2 && b[1] <= 1) {
        // The byte is a signed count, negative for flats: 0xFD is 253, which becomes -3.
        const int sharps = b[0] < 128 ? b[0] : b[0] - 256;
        return format("key-signature %d %s", sharps, b[1] == 0 ? "major" : "minor");
    }
    return format("meta type=0x%02X ", type) + hexBytes(b);
}

} // namespace

std::string describeEvent(const MidiMessage& m) {
    if (const auto* meta = asMidiMetaEvent(m)) {
        return describeMeta(*meta);
    }
    if (const auto* note = dynamic_cast<const MidiKeyMessage*>(&m)) {
        // The status is compared whole, so one that carried channel bits, such as 0x91, would be
        // named key-pressure. A note-on with velocity 0 stays a note-on here.
        const char* name = m.status() == 0x80   ? "note-off"
                           : m.status() == 0x90 ? "note-on"
                                                : "key-pressure";
        const char* dynamic = m.status() == 0xA0 ? "pressure" : "vel";
        return format("%s ch=%u key=%u %s=%u", name, note->channel(), note->key(), dynamic,
                      note->dynamic());
    }
    if (const auto* cc = dynamic_cast<const MidiControlChange*>(&m)) {
        return format("control ch=%u ctl=%u val=%u", cc->channel(), cc->control(), cc->value());
    }
    if (const auto* pc = dynamic_cast<const MidiProgramChange*>(&m)) {
        return format("program ch=%u prog=%u", pc->channel(), pc->program());
    }
    if (const auto* cp = dynamic_cast<const MidiChannelPressure*>(&m)) {
        return format("channel-pressure ch=%u pressure=%u", cp->channel(), cp->pressure());
    }
    if (const auto* pb = dynamic_cast<const MidiPitchBendChange*>(&m)) {
        return format("pitch-bend ch=%u value=%u", pb->channel(), pb->pitchBend());
    }
    if (const auto* sx = dynamic_cast<const MidiSystemExclusive*>(&m)) {
        return format("sysex man=0x%02X ", sx->manufacturer()) + hexBytes(sx->bytes());
    }
    if (const auto* tc = dynamic_cast<const MidiTimeCode*>(&m)) {
        return format("time-code %u", tc->timeCode());
    }
    if (const auto* sp = dynamic_cast<const MidiSongPositionPointer*>(&m)) {
        return format("song-position %u", sp->position());
    }
    if (const auto* ss = dynamic_cast<const MidiSongSelect*>(&m)) {
        return format("song-select %u", ss->select());
    }
    // Whatever matched no class above is told by its status byte alone; an unlisted one is still
    // printed with its number.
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
        return format("status 0x%02X", m.status());
    }
}

std::string listMidi(const Midi& m) {
    std::string out = format("format %u, %zu track%s, division %u\n", m.format(), m.size(),
                             m.size() == 1 ? "" : "s", m.division());
    size_t number = 0;
    for (const auto& track : m) {
        out += format("track %zu: %zu event%s\n", number++, track->size(),
                      track->size() == 1 ? "" : "s");
        // Starts again at 0 for each track, since delays count within their own track: delays 0,
        // 480, 480 are listed at 0, 480, 960. The sum has 64 bits because many long delays can
        // exceed 32.
        uint64_t now = 0;
        for (const auto& e : *track) {
            const uint32_t delay = e->delay().value();
            now += delay;
            out += format("%8" PRIu64 " %6" PRIu32 "  ", now, delay);
            out += describeEvent(*e);
            out += '\n';
        }
    }
    return out;
}

std::string describeReadFailure(unsigned long id) {
    switch (id) {
    case 1:
        return "cannot open the file";
    case 3:
        return "read error";
    case 4:
        return "unexpected end of file";
    case 10:
        return "variable-length quantity too large";
    case 11:
    case 12:
    case 13:
    case 18:
    case 20:
    case 22:
    case 24:
    case 26:
    case 28:
    case 30:
        return "data byte out of range";
    case 34:
        return "not a MIDI file";
    case 35:
        return "track chunk expected";
    case 36:
        return "undefined status byte";
    case 47:
        return "time-code division not supported";
    // Identifiers without words of their own can still be told apart, as runMididump prints the
    // number too.
    default:
        return "read failure";
    }
}

int runMididump(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    // argv[0] is the program's name, so 2 means exactly one argument.
    if (argc != 2) {
        std::fputs("usage: mididump file.mid\n", err);
        return 1;
    }
    const char* name = argv[1];
    try {
        Midi midi;
        {
            MotorolaFileIO file(MString(name), FileIO::read);
            file >> midi;
        }
        const std::string listing = listMidi(midi);
        std::fwrite(listing.data(), 1, listing.size(), out);
        std::fflush(out);
        return 0;
    } catch (const Exception& e) {
        std::fprintf(err, "mididump: cannot read %s: %s (ID %lu)\n", name,
                     describeReadFailure(e.id()).c_str(), e.id());
    } catch (const std::bad_alloc&) {
        std::fprintf(err, "mididump: cannot read %s: out of memory\n", name);
    }
    return 1;
}
