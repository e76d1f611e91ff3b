// IO: the narrowest byte stream, one byte at a time with one byte of
// look-ahead. Every MIDI message writes itself to an IO and reads its data
// bytes from one.
#pragma once

#include <cstdint>

class IO {
public:
    virtual IO& operator<<(const unsigned char b) = 0;
    virtual IO& operator>>(unsigned char& b) = 0;
    // The next byte (0 to 255) without consuming it.
    virtual int peek() = 0;

protected:
    ~IO() = default;
};

// A live MIDI port. The message classes define their sequencer forms for it;
// the program itself never opens one.
class SequencerIO : public IO {
protected:
    ~SequencerIO() = default;
};
