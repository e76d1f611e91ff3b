/*
 * Checks, reads and writes the system messages, as plain bytes on a stream and, for exclusive
 * data, in the counted form of a file. Reading with in() expects the status byte to be consumed
 * already, though out() writes it; the live-line reset instead reads its own FF. Values read from
 * a stream go through the same checking setters as values set by code. Exclusive data that came
 * from a file packet is held twice, split into manufacturer and content and whole in packet_, and
 * fileOut writes the packet when there is one; the manufacturer and content setters clear it so
 * that their change reaches the file.
 */
#include "midi/SystemMessages.h"

#include "base/Exception.h"
#include "midi/DataBytes.h"
#include "midi/MidiDelay.h"

#include <algorithm>

MidiTimeCode* MidiTimeCode::copy() const {
    return new MidiTimeCode(*this);
}

void MidiTimeCode::setTimeCode(const unsigned char t) {
    midibytes::checkData(t, ErrorId::TimeCode);
    timeCode_ = t;
}

IO& MidiTimeCode::out(IO& io) const {
    return io << status() << timeCode_;
}

IO& MidiTimeCode::in(IO& io) {
    setTimeCode(midibytes::read(io));
    return io;
}

MidiSongPositionPointer* MidiSongPositionPointer::copy() const {
    return new MidiSongPositionPointer(*this);
}

void MidiSongPositionPointer::setPosition(const uint16_t p) {
    midibytes::check14(p, ErrorId::SongPosition);
    position_ = p;
}

IO& MidiSongPositionPointer::out(IO& io) const {
    io << status();
    return midibytes::write14(io, position_);
}

IO& MidiSongPositionPointer::in(IO& io) {
    setPosition(midibytes::read14(io));
    return io;
}

MidiSongSelect* MidiSongSelect::copy() const {
    return new MidiSongSelect(*this);
}

void MidiSongSelect::setSelect(const unsigned char s) {
    midibytes::checkData(s, ErrorId::SongNumber);
    select_ = s;
}

IO& MidiSongSelect::out(IO& io) const {
    return io << status() << select_;
}

IO& MidiSongSelect::in(IO& io) {
    setSelect(midibytes::read(io));
    return io;
}

// In a file FF starts a meta event, so a reset has no form there and these four operations refuse
// instead of writing bytes that would be read as something else.
IO& MidiSequencerMessage::out(IO&) const {
    throw Exception(ErrorId::ResetInFile);
}
IO& MidiSequencerMessage::in(IO&) {
    throw Exception(ErrorId::ResetInFile);
}
FileIO& MidiSequencerMessage::fileOut(FileIO&) const {
    throw Exception(ErrorId::ResetInFile);
}
FileIO& MidiSequencerMessage::fileIn(FileIO&) {
    throw Exception(ErrorId::ResetInFile);
}

SequencerIO& MidiSystemReset::sequencerOut(SequencerIO& port) const {
    port << static_cast<unsigned char>(0xFF);
    return port;
}

SequencerIO& MidiSystemReset::sequencerIn(SequencerIO& port) {
    if (midibytes::read(port) != 0xFF) {
        throw Exception(ErrorId::NoSystemReset);
    }
    return port;
}

IO& MidiSystemExclusive::out(IO& io) const {
    io << status() << manufacturer_;
    for (unsigned char b : content_) {
        io << b;
    }
    return io << static_cast<unsigned char>(0xF7);
}

IO& MidiSystemExclusive::in(IO& io) {
    // Manufacturer and content stay in locals until F7 arrives, so a read that throws halfway
    // leaves the message's own values as they were.
    const unsigned char manufacturer = midibytes::read(io);
    // The content grows as the bytes arrive; a message whose F7 never comes
    // ends with the stream's end-of-file failure.
    std::vector<unsigned char> collected;
    collected.reserve(10);
    for (;;) {
        const unsigned char b = midibytes::read(io);
        if (b == 0xF7) {
            break;
        }
        // length() gives the content size as a MidiDelay, so the content may not outgrow its
        // maximum. The test comes before the byte is added: exactly maximum bytes still pass.
        if (collected.size() >= MidiDelay::maximum) {
            throw Exception(ErrorId::TooLarge);
        }
        collected.push_back(b);
    }
    manufacturer_ = manufacturer;
    content_ = std::move(collected);
    return io;
}

MidiDelay MidiSystemExclusive::content(unsigned char** data) const {
    const MidiDelay n = length();
    unsigned char* copy = new unsigned char[content_.size() > 0 ? content_.size() : 1];
    std::copy(content_.begin(), content_.end(), copy);
    *data = copy;
    return n;
}

void MidiSystemExclusive::setContent(const unsigned char* data, const MidiDelay& length) {
    content_.assign(data, data + length.value());
    packet_.clear();
}

void MidiSystemExclusive::setContent(const MidiSystemExclusive& other) {
    content_ = other.content_;
    packet_.clear();
}

void MidiSystemExclusive::setPacket(std::vector<unsigned char> packet) {
    const bool ends = !packet.empty() && packet.back() == 0xF7;
    // A packet 43 01 02 F7 (hex) gives manufacturer 43 and content 01 02. An empty packet gives
    // manufacturer 0 and no content; in a packet of one byte that byte is the manufacturer, even
    // F7, and the size test keeps the end of the range from moving before its start.
    manufacturer_ = packet.empty() ? 0 : packet[0];
    content_.assign(packet.begin() + (packet.empty() ? 0 : 1),
                    packet.end() - (ends && packet.size() > 1 ? 1 : 0));
    packet_ = std::move(packet);
}

FileIO& MidiSystemExclusive::fileOut(FileIO& file) const {
    // Three content bytes give a count of 5. A stored packet is written with its own size and no
    // F7 added, so the first part of a split message stays open.
    if (packet_.empty()) {
        // The manufacturer, the content and F7.
        file << status() << MidiDelay(static_cast<uint32_t>(content_.size() + 2));
        file << manufacturer_;
        file.writeBytes(content_.data(), content_.size());
        return file << static_cast<unsigned char>(0xF7);
    }
    file << status() << MidiDelay(static_cast<uint32_t>(packet_.size()));
    file.writeBytes(packet_.data(), packet_.size());
    return file;
}

FileIO& MidiEndOfExclusive::fileOut(FileIO& file) const {
    return file << status() << static_cast<unsigned char>(0);
}

IO& MidiExclusivePacket::out(IO& io) const {
    for (unsigned char b : bytes_) {
        io << b;
    }
    return io;
}

FileIO& MidiExclusivePacket::fileOut(FileIO& file) const {
    file << status() << MidiDelay(static_cast<uint32_t>(bytes_.size()));
    file.writeBytes(bytes_.data(), bytes_.size());
    return file;
}
