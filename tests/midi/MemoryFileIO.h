// An in-memory big-endian FileIO for the MIDI tests: the bytes written are
// kept in a vector, reads come from it, and the end of the data throws the
// end-of-file identifier of the byte-order files (4).
#pragma once

#include "base/Exception.h"
#include "io/FileIO.h"
#include "midi/Message.h"
#include "support/ThrownId.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

class MemoryFileIO : public FileIO {
public:
    MemoryFileIO() = default;
    explicit MemoryFileIO(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
    MemoryFileIO(std::initializer_list<unsigned char> bytes) : bytes_(bytes) {}

    const std::vector<unsigned char>& bytes() const { return bytes_; }
    size_t position() const { return position_; }

    MemoryFileIO& open(const MString&, const OpenMode) override { return *this; }
    MemoryFileIO& close() override { return *this; }

    MemoryFileIO& operator<<(const unsigned char v) override {
        if (position_ == bytes_.size()) {
            bytes_.push_back(v);
        } else {
            bytes_[position_] = v;
        }
        ++position_;
        return *this;
    }
    MemoryFileIO& operator<<(const char v) override {
        return *this << static_cast<unsigned char>(v);
    }
    MemoryFileIO& operator<<(const uint16_t v) override {
        return *this << static_cast<unsigned char>(v >> 8) << static_cast<unsigned char>(v);
    }
    MemoryFileIO& operator<<(const int16_t v) override { return *this << static_cast<uint16_t>(v); }
    MemoryFileIO& operator<<(const uint32_t v) override {
        return *this << static_cast<uint16_t>(v >> 16) << static_cast<uint16_t>(v);
    }
    MemoryFileIO& operator<<(const int32_t v) override { return *this << static_cast<uint32_t>(v); }
    MemoryFileIO& operator<<(const MString& s) override {
        for (const char* p = s.c_str(); *p != '\0'; ++p) {
            *this << *p;
        }
        return *this << static_cast<unsigned char>(0);
    }

    MemoryFileIO& operator>>(unsigned char& v) override {
        if (lookAhead_) {
            lookAhead_ = false;
            v = lookAheadByte_;
            return *this;
        }
        if (position_ >= bytes_.size()) {
            throw Exception(ErrorId::UnexpectedEnd);
        }
        v = bytes_[position_++];
        return *this;
    }
    MemoryFileIO& operator>>(char& v) override {
        unsigned char b = 0;
        *this >> b;
        v = static_cast<char>(b);
        return *this;
    }
    MemoryFileIO& operator>>(uint16_t& v) override {
        unsigned char high = 0;
        unsigned char low = 0;
        *this >> high >> low;
        v = static_cast<uint16_t>(high << 8 | low);
        return *this;
    }
    MemoryFileIO& operator>>(int16_t& v) override {
        uint16_t u = 0;
        *this >> u;
        v = static_cast<int16_t>(u);
        return *this;
    }
    MemoryFileIO& operator>>(uint32_t& v) override {
        uint16_t high = 0;
        uint16_t low = 0;
        *this >> high >> low;
        v = static_cast<uint32_t>(high) << 16 | low;
        return *this;
    }
    MemoryFileIO& operator>>(int32_t& v) override {
        uint32_t u = 0;
        *this >> u;
        v = static_cast<int32_t>(u);
        return *this;
    }
    MemoryFileIO& operator>>(MString&) override { throw Exception(ErrorId::ReadError); }

    int peek() override {
        if (!lookAhead_) {
            *this >> lookAheadByte_;
            lookAhead_ = true;
        }
        return lookAheadByte_;
    }
    int seek(const int32_t position) override {
        if (position < 0 || static_cast<size_t>(position) > bytes_.size()) {
            throw Exception(ErrorId::CannotSeek);
        }
        position_ = static_cast<size_t>(position);
        lookAhead_ = false;
        return 0;
    }
    int32_t tell() override { return static_cast<int32_t>(position_); }

private:
    std::vector<unsigned char> bytes_;
    size_t position_ = 0;
    bool lookAhead_ = false;
    unsigned char lookAheadByte_ = 0;
};

using Bytes = std::vector<unsigned char>;

// The bytes a message writes with fileOut.
inline Bytes fileBytes(const MidiMessage& m) {
    MemoryFileIO file;
    m.fileOut(file);
    return file.bytes();
}

// A live port that only collects bytes and hands out bytes given to it.
class MemorySequencerIO : public SequencerIO {
public:
    MemorySequencerIO() = default;
    MemorySequencerIO(std::initializer_list<unsigned char> input) : input_(input) {}
    ~MemorySequencerIO() = default;

    MemorySequencerIO& operator<<(const unsigned char b) override {
        output_.push_back(b);
        return *this;
    }
    MemorySequencerIO& operator>>(unsigned char& b) override {
        if (next_ >= input_.size()) {
            throw Exception(ErrorId::UnexpectedEnd);
        }
        b = input_[next_++];
        return *this;
    }
    int peek() override {
        if (next_ >= input_.size()) {
            throw Exception(ErrorId::UnexpectedEnd);
        }
        return input_[next_];
    }
    const Bytes& output() const { return output_; }

private:
    Bytes input_;
    size_t next_ = 0;
    Bytes output_;
};
