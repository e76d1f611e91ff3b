// System common, real-time and exclusive messages (status bytes F0 to FE, and
// the system reset FF that exists only on a live line).
#pragma once

#include "midi/Message.h"

#include <cstdint>
#include <vector>

// The messages that are nothing but their status byte. Status is the byte.
template <unsigned char Status> class MidiStatusOnlyMessage : public MidiMessage {
public:
    unsigned char status() const override { return Status; }
    IO& out(IO& io) const override { return io << Status; }
    IO& in(IO& io) override { return io; }
};

class MidiTuneRequest : public MidiStatusOnlyMessage<0xF6> {
public:
    MidiTuneRequest* copy() const override { return new MidiTuneRequest(*this); }
};

// On a line the end of a system exclusive message; in a file, where F7
// starts a packet with a count of its bytes, an empty packet.
class MidiEndOfExclusive : public MidiStatusOnlyMessage<0xF7> {
public:
    MidiEndOfExclusive* copy() const override { return new MidiEndOfExclusive(*this); }
    FileIO& fileOut(FileIO& file) const override;
};

class MidiTimingClock : public MidiStatusOnlyMessage<0xF8> {
public:
    MidiTimingClock* copy() const override { return new MidiTimingClock(*this); }
};

class MidiStart : public MidiStatusOnlyMessage<0xFA> {
public:
    MidiStart* copy() const override { return new MidiStart(*this); }
};

class MidiContinue : public MidiStatusOnlyMessage<0xFB> {
public:
    MidiContinue* copy() const override { return new MidiContinue(*this); }
};

class MidiStop : public MidiStatusOnlyMessage<0xFC> {
public:
    MidiStop* copy() const override { return new MidiStop(*this); }
};

class MidiActiveSensing : public MidiStatusOnlyMessage<0xFE> {
public:
    MidiActiveSensing* copy() const override { return new MidiActiveSensing(*this); }
};

class MidiTimeCode : public MidiMessage {
public:
    unsigned char status() const override { return 0xF1; }
    MidiTimeCode* copy() const override;
    IO& out(IO& io) const override;
    IO& in(IO& io) override;

    unsigned char timeCode() const { return timeCode_; }
    // Throws ID 26 above 127.
    void setTimeCode(const unsigned char t);

private:
    unsigned char timeCode_ = 0;
};

class MidiSongPositionPointer : public MidiMessage {
public:
    unsigned char status() const override { return 0xF2; }
    MidiSongPositionPointer* copy() const override;
    // Low 7 bits, then high 7 bits.
    IO& out(IO& io) const override;
    IO& in(IO& io) override;

    uint16_t position() const { return position_; }
    // Throws ID 28 above 16383.
    void setPosition(const uint16_t p);

private:
    uint16_t position_ = 0;
};

class MidiSongSelect : public MidiMessage {
public:
    unsigned char status() const override { return 0xF3; }
    MidiSongSelect* copy() const override;
    IO& out(IO& io) const override;
    IO& in(IO& io) override;

    unsigned char select() const { return select_; }
    // Throws ID 30 above 127.
    void setSelect(const unsigned char s);

private:
    unsigned char select_ = 0;
};

// A message that exists only on a live line: every plain and file operation
// throws ID 39.
class MidiSequencerMessage : public MidiMessage {
public:
    IO& out(IO& io) const override;
    IO& in(IO& io) override;
    FileIO& fileOut(FileIO& file) const override;
    FileIO& fileIn(FileIO& file) override;
};

class MidiSystemReset : public MidiSequencerMessage {
public:
    unsigned char status() const override { return 0xFF; }
    MidiSystemReset* copy() const override { return new MidiSystemReset(*this); }
    // Writes FF.
    SequencerIO& sequencerOut(SequencerIO& port) const override;
    // Reads the status byte itself; anything but FF throws ID 33.
    SequencerIO& sequencerIn(SequencerIO& port) override;
};

// F0, the manufacturer byte, the content, F7 on a line. In a file a
// variable-length count of the bytes after F0 stands between (MidiTrackReader
// also reads files that leave it out). A message read from a file is written
// back as it was read: a packet that does not end with F7 is the first of a
// message split into packets, whose rest follows in F7 packets
// (MidiExclusivePacket).
class MidiSystemExclusive : public MidiMessage {
public:
    unsigned char status() const override { return 0xF0; }
    MidiSystemExclusive* copy() const override { return new MidiSystemExclusive(*this); }
    IO& out(IO& io) const override;
    FileIO& fileOut(FileIO& file) const override;
    // Reads the manufacturer byte, then content bytes up to the closing F7,
    // which is consumed and not stored.
    IO& in(IO& io) override;

    unsigned char manufacturer() const { return manufacturer_; }
    void setManufacturer(unsigned char m) {
        manufacturer_ = m;
        packet_.clear();
    }
    // The bytes of a packet read in the file format's form (after its
    // count); the first is the manufacturer, a last F7 ends the message.
    void setPacket(std::vector<unsigned char> packet);
    // False for the first packet of a split message, whose F7 comes later.
    bool complete() const { return packet_.empty() || packet_.back() == 0xF7; }

    // Hands out a new copy of the content in *data (release it with
    // delete[]; a buffer is allocated even for an empty content) and returns
    // the length.
    MidiDelay content(unsigned char** data) const;
    // The content bytes themselves, without a copy.
    const std::vector<unsigned char>& bytes() const { return content_; }
    MidiDelay length() const { return MidiDelay(static_cast<uint32_t>(content_.size())); }

    void setContent(const unsigned char* data, const MidiDelay& length);
    // Takes other's content and length; the manufacturer byte stays.
    void setContent(const MidiSystemExclusive& other);

private:
    unsigned char manufacturer_ = 0;
    std::vector<unsigned char> content_;
    std::vector<unsigned char> packet_; // as read from a file; empty otherwise
};

// An F7 packet of a file: F7, a variable-length count, that many bytes --
// the rest of a split system exclusive message, or bytes sent as they are
// (an escape). On a line the bytes go out as they are.
class MidiExclusivePacket : public MidiMessage {
public:
    explicit MidiExclusivePacket(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
    unsigned char status() const override { return 0xF7; }
    MidiExclusivePacket* copy() const override { return new MidiExclusivePacket(*this); }
    IO& out(IO& io) const override;
    IO& in(IO& io) override { return io; }
    FileIO& fileOut(FileIO& file) const override;

    const std::vector<unsigned char>& bytes() const { return bytes_; }

private:
    std::vector<unsigned char> bytes_;
};
