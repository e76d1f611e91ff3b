// FileIO: a positioned file stream of 8-, 16- and 32-bit values and strings.
// The widths are fixed: char 8 bits, short 16 bits, long 32 bits, on every
// platform, so the "long" operations take int32_t / uint32_t.
#pragma once

#include "base/MString.h"
#include "io/IO.h"

#include <cstddef>
#include <cstdint>

class FileIO : public IO {
public:
    enum OpenMode {
        read = 0,
        write = 1,
        append = 2,
        readUpdate = 3,
        writeUpdate = 4,
        appendUpdate = 5,
    };

    virtual FileIO& open(const MString& name, const OpenMode mode) = 0;
    virtual FileIO& close() = 0;

    virtual FileIO& operator<<(const unsigned char v) override = 0;
    virtual FileIO& operator<<(const char v) = 0;
    virtual FileIO& operator<<(const uint16_t v) = 0;
    virtual FileIO& operator<<(const int16_t v) = 0;
    virtual FileIO& operator<<(const uint32_t v) = 0;
    virtual FileIO& operator<<(const int32_t v) = 0;
    virtual FileIO& operator<<(const MString& s) = 0;

    virtual FileIO& operator>>(unsigned char& v) override = 0;
    virtual FileIO& operator>>(char& v) = 0;
    virtual FileIO& operator>>(uint16_t& v) = 0;
    virtual FileIO& operator>>(int16_t& v) = 0;
    virtual FileIO& operator>>(uint32_t& v) = 0;
    virtual FileIO& operator>>(int32_t& v) = 0;
    virtual FileIO& operator>>(MString& s) = 0;

    virtual int seek(const int32_t position) = 0;
    virtual int32_t tell() = 0;

    // Writes count bytes exactly as count single-byte writes would, failures
    // included; a file may hand them on in one piece.
    virtual FileIO& writeBytes(const unsigned char* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            *this << bytes[i];
        }
        return *this;
    }

    // Streams are owned and destroyed through FileIO pointers (the log
    // stream), so destruction is virtual here.
    virtual ~FileIO() = default;
};
