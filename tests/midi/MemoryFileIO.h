// In-memory streams for the MIDI tests: the library's big-endian memory file
// and a sequencer port that collects bytes.
#pragma once

#include "base/Exception.h"
#include "io/MemoryFileIO.h"
#include "midi/Message.h"
#include "support/ThrownId.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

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
