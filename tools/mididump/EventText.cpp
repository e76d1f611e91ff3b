#include "tools/mididump/EventText.h"

#include "base/ErrorId.h"
#include "base/Format.h"
#include "midi/MetaText.h"
#include "midi/Midi.h"

#include <cinttypes>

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

std::string describeMeta(const MidiMetaEvent& m) {
    const std::vector<unsigned char>& b = m.bytes();
    const unsigned char type = m.type();
    if (type >= 0x01 && type <= 0x07) {
        return formatText("meta type=0x%02X text ", type) + quotedText(b);
    }
    if (type == MidiMetaEvent::typeEndOfTrack && b.empty()) {
        return "end-of-track";
    }
    if (const auto tempo = Tempo::from(m)) {
        return formatText("tempo %" PRIu32, tempo->microsecondsPerQuarter);
    }
    if (const auto time = TimeSignature::from(m); time && time->denominatorPower <= 31) {
        return formatText("time-signature %u/%" PRIu32 " %u %u", time->numerator,
                          uint32_t{1} << time->denominatorPower, time->clocksPerClick,
                          time->thirtySecondsPerQuarter);
    }
    if (const auto key = KeySignature::from(m); key && key->mode <= 1) {
        return formatText("key-signature %d %s", key->sharps, key->mode == 0 ? "major" : "minor");
    }
    return formatText("meta type=0x%02X ", type) + hexBytes(b);
}

} // namespace

std::string describeEvent(const MidiMessage& m) {
    if (const auto* meta = asMidiMetaEvent(m)) {
        return describeMeta(*meta);
    }
    if (const auto* note = dynamic_cast<const MidiKeyMessage*>(&m)) {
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
    for (const FailureWords& row : kFailureWords) {
        if (static_cast<unsigned long>(row.id) == id) {
            return row.words;
        }
    }
    return "read failure";
}
