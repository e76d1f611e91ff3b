/*
 * Writes and reads the channel messages as a status byte followed by one or two data bytes.
 * Writing takes the status from the object's own class through a virtual call and merges in the
 * channel. Reading starts after the status byte, so in leaves the channel alone and the channel
 * has to be set with setChannel. Bytes read pass through the same checking setters as other
 * values.
 */
#include "midi/ChannelMessages.h"

#include "base/Exception.h"
#include "midi/DataBytes.h"

namespace {

using midibytes::checkData;
using midibytes::read;

// The kind fills the high four bits and the channel, at most 15, the low four, so the OR keeps
// both: 0x90 with channel 3 gives 0x93.
unsigned char statusWithChannel(const MidiChannelMessage& m) {
    return static_cast<unsigned char>(m.status() | m.channel());
}

} // namespace

void MidiChannelMessage::setChannel(const unsigned char c) {
    if (c > 15) {
        throw Exception(ErrorId::Channel);
    }
    channel_ = c;
}

void MidiKeyMessage::setKey(const unsigned char k) {
    checkData(k, ErrorId::Key);
    key_ = k;
}

void MidiKeyMessage::setDynamic(const unsigned char d) {
    checkData(d, ErrorId::Velocity);
    dynamic_ = d;
}

IO& MidiKeyMessage::out(IO& io) const {
    return io << statusWithChannel(*this) << key_ << dynamic_;
}

// The key is stored before the second byte is read: if that byte is refused, the new key stays
// beside the old dynamic.
IO& MidiKeyMessage::in(IO& io) {
    setKey(read(io));
    setDynamic(read(io));
    return io;
}

// The copy constructor takes delay and channel along, and the new place comes from MidiMessage's
// operator new.
MidiNoteOff* MidiNoteOff::copy() const {
    return new MidiNoteOff(*this);
}
MidiNoteOn* MidiNoteOn::copy() const {
    return new MidiNoteOn(*this);
}
MidiKeyPressure* MidiKeyPressure::copy() const {
    return new MidiKeyPressure(*this);
}

MidiControlChange* MidiControlChange::copy() const {
    return new MidiControlChange(*this);
}

void MidiControlChange::setControl(const unsigned char c) {
    checkData(c, ErrorId::Controller);
    control_ = c;
}

void MidiControlChange::setValue(const unsigned char v) {
    checkData(v, ErrorId::Controller);
    value_ = v;
}

IO& MidiControlChange::out(IO& io) const {
    return io << statusWithChannel(*this) << control_ << value_;
}

IO& MidiControlChange::in(IO& io) {
    setControl(read(io));
    setValue(read(io));
    return io;
}

MidiProgramChange* MidiProgramChange::copy() const {
    return new MidiProgramChange(*this);
}

void MidiProgramChange::setProgram(const unsigned char p) {
    checkData(p, ErrorId::Program);
    program_ = p;
}

IO& MidiProgramChange::out(IO& io) const {
    return io << statusWithChannel(*this) << program_;
}

IO& MidiProgramChange::in(IO& io) {
    setProgram(read(io));
    return io;
}

MidiChannelPressure* MidiChannelPressure::copy() const {
    return new MidiChannelPressure(*this);
}

void MidiChannelPressure::setPressure(const unsigned char p) {
    checkData(p, ErrorId::ChannelPressure);
    pressure_ = p;
}

IO& MidiChannelPressure::out(IO& io) const {
    return io << statusWithChannel(*this) << pressure_;
}

IO& MidiChannelPressure::in(IO& io) {
    setPressure(read(io));
    return io;
}

MidiPitchBendChange* MidiPitchBendChange::copy() const {
    return new MidiPitchBendChange(*this);
}

void MidiPitchBendChange::setPitchBend(const uint16_t b) {
    midibytes::check14(b, ErrorId::PitchBend);
    pitchBend_ = b;
}

// The centre, 8192, goes out as 0x00 and then 0x40.
IO& MidiPitchBendChange::out(IO& io) const {
    io << statusWithChannel(*this);
    return midibytes::write14(io, pitchBend_);
}

IO& MidiPitchBendChange::in(IO& io) {
    setPitchBend(midibytes::read14(io));
    return io;
}
