// IntelFileIO and MotorolaFileIO: binary files over the standard library's
// buffered streams in untranslated byte mode. They differ only in byte order,
// which is decided in one place: their 16-bit operations. The 32-bit
// operations are built from two 16-bit halves.
#pragma once

#include "io/FileIO.h"
#include "io/StreamSupport.h"

#include <cstdio>

// Shared machinery of the two byte-order files: the handle, the look-ahead
// byte and everything that does not depend on byte order.
class ByteFileIO : public FileIO {
public:
    ByteFileIO& open(const MString& name, const OpenMode mode) override;
    // Writes into file, open for writing, which stays its opener's: close()
    // and the destructor let go of it without closing it, and its opener
    // closes it (an OutputFile's file()).
    ByteFileIO& writeInto(std::FILE* file);
    // Throws ID 2 when bytes written before could not all be stored.
    ByteFileIO& close() override;

    ByteFileIO& operator<<(const unsigned char b) override;
    ByteFileIO& operator<<(const char c) override;
    ByteFileIO& operator<<(const int16_t v) override;
    ByteFileIO& operator<<(const uint32_t v) override;
    ByteFileIO& operator<<(const int32_t v) override;
    ByteFileIO& operator<<(const MString& s) override;
    using FileIO::operator<<;

    ByteFileIO& operator>>(unsigned char& b) override;
    ByteFileIO& operator>>(char& c) override;
    ByteFileIO& operator>>(int16_t& v) override;
    ByteFileIO& operator>>(uint32_t& v) override;
    ByteFileIO& operator>>(int32_t& v) override;
    ByteFileIO& operator>>(MString& s) override;
    using FileIO::operator>>;

    int peek() override;
    int seek(const int32_t position) override;
    int32_t tell() override;
    // One call into the stream's buffer instead of one for each byte.
    ByteFileIO& writeBytes(const unsigned char* bytes, std::size_t count) override;

    ~ByteFileIO() override;
    // A stream owns its file handle: it cannot be copied.
    ByteFileIO(const ByteFileIO&) = delete;
    ByteFileIO& operator=(const ByteFileIO&) = delete;

protected:
    ByteFileIO() = default;
    // True when multi-byte values are stored most significant byte first.
    virtual bool bigEndian() const = 0;

private:
    // The handle, ready for a write (output true) or a read; ID 5 when the
    // stream is not open.
    std::FILE* openFile(bool output);

    std::FILE* file_ = nullptr;
    bool borrowed_ = false; // file_ is closed by whoever opened it
    bool lookAhead_ = false;
    unsigned char lookAheadByte_ = 0;
    StreamTurn turn_;
};

class IntelFileIO : public ByteFileIO {
public:
    IntelFileIO() = default;
    IntelFileIO(const MString& name, const OpenMode mode);
    ~IntelFileIO() override;
    IntelFileIO& operator<<(const uint16_t v) override;
    IntelFileIO& operator>>(uint16_t& v) override;
    using ByteFileIO::operator<<;
    using ByteFileIO::operator>>;

protected:
    bool bigEndian() const override { return false; }
};

class MotorolaFileIO : public ByteFileIO {
public:
    MotorolaFileIO() = default;
    MotorolaFileIO(const MString& name, const OpenMode mode);
    ~MotorolaFileIO() override;
    MotorolaFileIO& operator<<(const uint16_t v) override;
    MotorolaFileIO& operator>>(uint16_t& v) override;
    using ByteFileIO::operator<<;
    using ByteFileIO::operator>>;

protected:
    bool bigEndian() const override { return true; }
};
