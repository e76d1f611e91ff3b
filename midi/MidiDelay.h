// MidiDelay: a delta time or a length as the Standard MIDI File stores it, a
// variable-length quantity of at most four bytes (0 to 2^28 - 1).
#pragma once

#include "io/FileIO.h"

#include <cstdint>

class MidiDelay {
public:
    // The largest value four bytes of variable-length quantity can carry.
    static constexpr uint32_t maximum = 0x0FFFFFFFu;

    MidiDelay() = default;
    // Throws ID 10 above maximum.
    MidiDelay(const uint32_t v);
    MidiDelay(const MidiDelay& other) = default;

    MidiDelay& operator=(const MidiDelay& other) = default;
    // Throws ID 10 above maximum.
    MidiDelay& operator=(const uint32_t v);
    // The sum is stored before the range test, which throws ID 10.
    MidiDelay& operator+=(const MidiDelay& d);
    // A negative d subtracts; a result below 0 or above maximum throws ID 10
    // (the wrapped result is stored first).
    MidiDelay& operator+=(const int32_t d);

    uint32_t value() const { return value_; }

    bool operator==(const MidiDelay& other) const { return value_ == other.value_; }
    bool operator!=(const MidiDelay& other) const { return value_ != other.value_; }

private:
    uint32_t value_ = 0;
};

// Writes v at p as a variable-length quantity in its shortest form (at most
// 4 bytes for a value up to maximum); returns the place behind it. Inline for
// the loop that writes a track's channel messages.
inline unsigned char* putVariableLength(unsigned char* p, const uint32_t v) {
    if (v >= (1u << 21)) {
        *p++ = static_cast<unsigned char>(((v >> 21) & 0x7F) | 0x80);
    }
    if (v >= (1u << 14)) {
        *p++ = static_cast<unsigned char>(((v >> 14) & 0x7F) | 0x80);
    }
    if (v >= (1u << 7)) {
        *p++ = static_cast<unsigned char>(((v >> 7) & 0x7F) | 0x80);
    }
    *p++ = static_cast<unsigned char>(v & 0x7F);
    return p;
}

// Writes d as a variable-length quantity in its shortest form.
FileIO& operator<<(FileIO& io, const MidiDelay& d);
// Reads a variable-length quantity; a value above the maximum throws ID 10.
FileIO& operator>>(FileIO& io, MidiDelay& d);
