// Small helpers of the message classes for single bytes on a stream.
#pragma once

#include "base/Exception.h"
#include "io/IO.h"

namespace midibytes {

inline unsigned char read(IO& io) {
    unsigned char b = 0;
    io >> b;
    return b;
}

// Data bytes of MIDI messages are 7-bit values.
inline void checkData(unsigned char v, unsigned long id) {
    if (v > 127) {
        throw Exception(id);
    }
}

} // namespace midibytes
