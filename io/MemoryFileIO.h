// MemoryFileIO: a big-endian positioned file held in memory. The bytes
// written are kept in a vector, reads come from it, and the end of the data
// throws the end-of-file identifier of the byte-order files (4). A MIDI file
// written to it has exactly the bytes a MotorolaFileIO would write to disk.
#pragma once

#include "io/FileIO.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

class MemoryFileIO : public FileIO {
public:
    MemoryFileIO() = default;
    explicit MemoryFileIO(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
    MemoryFileIO(std::initializer_list<unsigned char> bytes) : bytes_(bytes) {}

    const std::vector<unsigned char>& bytes() const { return bytes_; }
    std::vector<unsigned char> takeBytes() { return std::move(bytes_); }
    size_t position() const { return position_; }

    // There is no file behind it: opening and closing keep the bytes.
    MemoryFileIO& open(const MString&, const OpenMode) override { return *this; }
    MemoryFileIO& close() override { return *this; }

    MemoryFileIO& operator<<(const unsigned char v) override;
    MemoryFileIO& operator<<(const char v) override;
    MemoryFileIO& operator<<(const uint16_t v) override;
    MemoryFileIO& operator<<(const int16_t v) override;
    MemoryFileIO& operator<<(const uint32_t v) override;
    MemoryFileIO& operator<<(const int32_t v) override;
    // The characters and a terminating zero byte, as the byte-order files write them.
    MemoryFileIO& operator<<(const MString& s) override;
    MemoryFileIO& writeBytes(const unsigned char* bytes, std::size_t count) override;

    MemoryFileIO& operator>>(unsigned char& v) override;
    MemoryFileIO& operator>>(char& v) override;
    MemoryFileIO& operator>>(uint16_t& v) override;
    MemoryFileIO& operator>>(int16_t& v) override;
    MemoryFileIO& operator>>(uint32_t& v) override;
    MemoryFileIO& operator>>(int32_t& v) override;
    MemoryFileIO& operator>>(MString& s) override; // always ID 3

    int peek() override;
    int seek(const int32_t position) override; // ID 6 outside the data
    int32_t tell() override;

private:
    std::vector<unsigned char> bytes_;
    size_t position_ = 0;
    bool lookAhead_ = false;
    unsigned char lookAheadByte_ = 0;
};
