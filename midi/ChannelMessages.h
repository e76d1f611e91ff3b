// The channel voice messages: notes, key pressure, controllers, programs,
// channel pressure and pitch bend. Setters check their value first and throw
// their identifier, keeping the old value, when it is out of range.
#pragma once

#include "midi/Message.h"

#include <cstdint>

class MidiChannelMessage : public MidiMessage {
public:
    unsigned char channel() const { return channel_; }
    // Throws ID 11 above 15.
    void setChannel(const unsigned char c);

private:
    unsigned char channel_ = 0;
};

// Shared shape of the three messages with a key and a dynamic (velocity or
// pressure): note off, note on and key pressure.
class MidiKeyMessage : public MidiChannelMessage {
public:
    unsigned char key() const { return key_; }
    unsigned char dynamic() const { return dynamic_; }
    // Throws ID 12 above 127.
    void setKey(const unsigned char k);
    // Throws ID 13 above 127.
    void setDynamic(const unsigned char d);

    IO& out(IO& io) const override;
    IO& in(IO& io) override;

private:
    unsigned char key_ = 0;
    unsigned char dynamic_ = 0;
};

class MidiNoteOff : public MidiKeyMessage {
public:
    unsigned char status() const override { return 0x80; }
    MidiNoteOff* copy() const override;
};

class MidiNoteOn : public MidiKeyMessage {
public:
    unsigned char status() const override { return 0x90; }
    MidiNoteOn* copy() const override;
};

class MidiKeyPressure : public MidiKeyMessage {
public:
    unsigned char status() const override { return 0xA0; }
    MidiKeyPressure* copy() const override;
    unsigned char pressure() const { return dynamic(); }
};

class MidiControlChange : public MidiChannelMessage {
public:
    unsigned char status() const override { return 0xB0; }
    MidiControlChange* copy() const override;
    IO& out(IO& io) const override;
    IO& in(IO& io) override;

    unsigned char control() const { return control_; }
    unsigned char value() const { return value_; }
    // Both throw ID 18 above 127.
    void setControl(const unsigned char c);
    void setValue(const unsigned char v);

private:
    unsigned char control_ = 0;
    unsigned char value_ = 0;
};

class MidiProgramChange : public MidiChannelMessage {
public:
    unsigned char status() const override { return 0xC0; }
    MidiProgramChange* copy() const override;
    IO& out(IO& io) const override;
    IO& in(IO& io) override;

    unsigned char program() const { return program_; }
    // Throws ID 20 above 127.
    void setProgram(const unsigned char p);

private:
    unsigned char program_ = 0;
};

class MidiChannelPressure : public MidiChannelMessage {
public:
    unsigned char status() const override { return 0xD0; }
    MidiChannelPressure* copy() const override;
    IO& out(IO& io) const override;
    IO& in(IO& io) override;

    unsigned char pressure() const { return pressure_; }
    // Throws ID 22 above 127.
    void setPressure(const unsigned char p);

private:
    unsigned char pressure_ = 0;
};

class MidiPitchBendChange : public MidiChannelMessage {
public:
    unsigned char status() const override { return 0xE0; }
    MidiPitchBendChange* copy() const override;
    // Low 7 bits, then high 7 bits.
    IO& out(IO& io) const override;
    IO& in(IO& io) override;

    // 0 to 16383, 8192 is the centre.
    uint16_t pitchBend() const { return pitchBend_; }
    // Throws ID 24 above 16383.
    void setPitchBend(const uint16_t b);

private:
    uint16_t pitchBend_ = 0;
};
