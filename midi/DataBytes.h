// Small helpers of the message classes for single bytes on a stream.
#pragma once

#include "base/Exception.h"
#include "io/IO.h"

#include <cstdint>

namespace midibytes {

inline unsigned char read(IO& io) {
    unsigned char b = 0;
    io >> b;
    return b;
}

// A 14-bit value (pitch bend, song position) as two data bytes, the low
// seven bits first. The bytes read are taken as they are: a data byte with
// bit 7 set gives a value above 0x3FFF, left to the caller's range check.
inline IO& write14(IO& io, uint16_t v) {
    return io << static_cast<unsigned char>(v & 0x7F) << static_cast<unsigned char>(v >> 7);
}

inline uint16_t read14(IO& io) {
    const unsigned char low = read(io);
    const unsigned char high = read(io);
    return static_cast<uint16_t>(high * 128 + low);
}

// Data bytes of MIDI messages are 7-bit values.
inline void checkData(unsigned char v, ErrorId id) {
    if (v > 127) {
        throw Exception(id);
    }
}

// The 14-bit values of two data bytes.
inline void check14(uint16_t v, ErrorId id) {
    if (v > 0x3FFF) {
        throw Exception(id);
    }
}

} // namespace midibytes
