/*
 * Turns MIDI messages and read failures into the words of a text listing. appendEvent tries a meta
 * event first, then a channel message, and leaves the rest to describeOtherEvent, so just one of
 * the three words a message. Channel messages go straight into the caller's string, their numbers
 * through appendNumber; the other kinds are built as strings of their own and then added.
 * describeReadFailure stands apart and looks its words up in a table.
 */
#include "tools/mididump/EventText.h"

#include "base/ErrorId.h"
#include "base/Format.h"
#include "midi/MetaText.h"
#include "midi/Midi.h"
#include "midi/TrackEvent.h"

#include <cinttypes>

namespace {

void appendField(std::string& out, const char* name, unsigned value) {
    out += name;
    appendNumber(out, value);
}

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

std::string describeMeta(const MidiMetaEvent& m) {
    const std::vector<unsigned char>& b = m.bytes();
    const unsigned char type = m.type();
    if (type >= 0x01 && type <= 0x07) {
        return formatText("meta type=0x%02X text ", type) + quotedText(b);
    }
    // An end-of-track that carries bytes is not cut down to its name here, which would hide them.
    if (type == MidiMetaEvent::typeEndOfTrack && b.empty()) {
        return "end-of-track";
    }
    if (const auto tempo = Tempo::from(m)) {
        return formatText("tempo %" PRIu32, tempo->microsecondsPerQuarter);
    }
    // The file holds the denominator as a power of two: 3 gives 1 << 3, an eighth. A power above
    // 31 would shift a 32-bit one out of range, so such an event is left to the hex line at the
    // end.
    if (const auto time = TimeSignature::from(m); time && time->denominatorPower <= 31) {
        return formatText("time-signature %u/%" PRIu32 " %u %u", time->numerator,
                          uint32_t{1} << time->denominatorPower, time->clocksPerClick,
                          time->thirtySecondsPerQuarter);
    }
    // Only modes 0 and 1 have a word; with another mode the event is shown by its bytes.
    if (const auto key = KeySignature::from(m); key && key->mode <= 1) {
        return formatText("key-signature %d %s", key->sharps, key->mode == 0 ? "major" : "minor");
    }
    return formatText("meta type=0x%02X ", type) + hexBytes(b);
}

// The words of each kind of channel message, by its status byte's high
// four bits from 8 (note-off) to 14 (pitch bend): its name, then the names
// of its values. A pitch bend's one value is made of both data bytes.
struct ChannelWords {
    const char* name;
    const char* first;
    const char* second; // nullptr: one data byte
};
constexpr ChannelWords kChannelWords[] = {
    {"note-off", " key=", " vel="},          {"note-on", " key=", " vel="},
    {"key-pressure", " key=", " pressure="}, {"control", " ctl=", " val="},
    {"program", " prog=", nullptr},          {"channel-pressure", " pressure=", nullptr},
    {"pitch-bend", " value=", nullptr},
};

// The words of a channel message, added to out, or false for another kind.
// The listing is mostly these: they are put together without a format
// string.
bool appendChannelMessage(std::string& out, const MidiMessage& m) {
    const TrackEvent e = TrackEvent::of(m);
    // Nothing has been added to out yet, so after false the caller can append other words to it.
    if (!e.isChannel()) {
        return false;
    }
    // A kind of 0x90 gives 9 - 8 = 1, the note-on row. The table has seven rows, for 0x80 to 0xE0,
    // so their order must stay that of the status bytes.
    const ChannelWords& words = kChannelWords[(e.kind() >> 4) - 8];
    out += words.name;
    appendField(out, " ch=", e.channel());
    appendField(out, words.first, e.kind() == 0xE0 ? e.pitchBend() : e.data1);
    if (words.second) {
        appendField(out, words.second, e.data2);
    }
    return true;
}

std::string describeOtherEvent(const MidiMessage& m) {
    // The messages with data are told by their class first, since the switch on the status below
    // could give only a name.
    if (const auto* sx = dynamic_cast<const MidiSystemExclusive*>(&m)) {
        return formatText("sysex man=0x%02X ", sx->manufacturer()) + hexBytes(sx->bytes()) +
               (sx->complete() ? "" : " (continued in F7 packets)");
    }
    if (const auto* packet = dynamic_cast<const MidiExclusivePacket*>(&m)) {
        return "sysex-packet " + hexBytes(packet->bytes());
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
    // A meta event in a file begins with this byte too, but appendEvent has taken those out
    // before.
    case 0xFF:
        return "system-reset";
    default:
        return formatText("status 0x%02X", m.status());
    }
}

} // namespace

// Writes the digits from the last to the first into the end of a buffer, then adds them in one
// piece. Blanks on the left fill up to width: 42 in width 5 gets three. A longer number is never
// cut.
void appendNumber(std::string& out, uint64_t value, std::size_t width) {
    // The largest 64-bit value, 18446744073709551615, has exactly 20 digits.
    char digits[20];
    char* const end = digits + sizeof digits;
    char* first = end;
    // The test comes after the first digit, so that 0 is written as "0" and not as nothing.
    do {
        *--first = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    const std::size_t count = static_cast<std::size_t>(end - first);
    if (width > count) {
        out.append(width - count, ' ');
    }
    out.append(first, count);
}

void appendEvent(std::string& out, const MidiMessage& m) {
    if (const auto* meta = asMidiMetaEvent(m)) {
        out += describeMeta(*meta);
    } else if (!appendChannelMessage(out, m)) {
        out += describeOtherEvent(m);
    }
}

std::string describeEvent(const MidiMessage& m) {
    std::string text;
    appendEvent(text, m);
    return text;
}

namespace {

struct FailureWords {
    ErrorId id;
    const char* words;
};

// mididump's words for what is wrong in a file it cannot read; any other
// failure is only a read failure.
constexpr FailureWords kFailureWords[] = {
    {ErrorId::CannotOpen, "cannot open the file"},
    {ErrorId::ReadError, "read error"},
    {ErrorId::UnexpectedEnd, "unexpected end of file"},
    {ErrorId::TooLarge, "variable-length quantity too large"},
    {ErrorId::Channel, "data byte out of range"},
    {ErrorId::Key, "data byte out of range"},
    {ErrorId::Velocity, "data byte out of range"},
    {ErrorId::Controller, "data byte out of range"},
    {ErrorId::Program, "data byte out of range"},
    {ErrorId::ChannelPressure, "data byte out of range"},
    {ErrorId::PitchBend, "data byte out of range"},
    {ErrorId::TimeCode, "data byte out of range"},
    {ErrorId::SongPosition, "data byte out of range"},
    {ErrorId::SongNumber, "data byte out of range"},
    {ErrorId::NotMidiFile, "not a MIDI file"},
    {ErrorId::NoTrackHeader, "track chunk expected"},
    {ErrorId::UnknownStatus, "undefined status byte"},
    {ErrorId::TimeCodeDivision, "time-code division not supported"},
};

} // namespace

std::string describeReadFailure(unsigned long id) {
    // The rows' ids are turned into numbers, not the number into an ErrorId, so a number that
    // matches no row simply falls through.
    for (const FailureWords& row : kFailureWords) {
        if (static_cast<unsigned long>(row.id) == id) {
            return row.words;
        }
    }
    return "read failure";
}
