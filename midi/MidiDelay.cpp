#include "midi/MidiDelay.h"

#include "base/Exception.h"

namespace {

void check(uint32_t v) {
    if (v > MidiDelay::maximum) {
        throw Exception(ErrorId::TooLarge);
    }
}

} // namespace

MidiDelay::MidiDelay(const uint32_t v) {
    check(v);
    value_ = v;
}

MidiDelay& MidiDelay::operator=(const uint32_t v) {
    check(v);
    value_ = v;
    return *this;
}

MidiDelay& MidiDelay::operator+=(const MidiDelay& d) {
    // Unsigned arithmetic: even after an earlier failed addition left a value
    // above the maximum, the sum is well defined and fails the test.
    value_ += d.value_;
    check(value_);
    return *this;
}

MidiDelay& MidiDelay::operator+=(const int32_t d) {
    // Unsigned arithmetic: a result below 0 wraps to a value far above the
    // maximum and fails the same test.
    value_ += static_cast<uint32_t>(d);
    check(value_);
    return *this;
}

FileIO& operator<<(FileIO& io, const MidiDelay& d) {
    unsigned char bytes[4];
    const unsigned char* const end = putVariableLength(bytes, d.value());
    for (const unsigned char* p = bytes; p != end; ++p) {
        io << *p;
    }
    return io;
}

FileIO& operator>>(FileIO& io, MidiDelay& d) {
    uint32_t accumulator = 0;
    unsigned char c = 0;
    do {
        io >> c;
        // Bits shifted out of the 32-bit accumulator are lost; what is left
        // above the maximum is caught by the assignment.
        accumulator = (accumulator << 7) | (c & 0x7Fu);
    } while (c & 0x80);
    d = accumulator;
    return io;
}
