// TextFileIO: characters, lines and numbers as readable text, over the
// standard library's buffered streams in text mode, on a named file or on one
// of the three standard streams. It has no look-ahead and no positions.
#pragma once

#include "io/FileIO.h"
#include "io/StreamSupport.h"

#include <cstdio>

class TextFileIO : public FileIO {
public:
    enum IOStream { standardInput = 0, standardOutput = 1, standardError = 2 };

    TextFileIO() = default;
    TextFileIO(const MString& name, const OpenMode mode);
    explicit TextFileIO(IOStream stream);
    ~TextFileIO() override;
    // A stream owns its file handle: it cannot be copied.
    TextFileIO(const TextFileIO&) = delete;
    TextFileIO& operator=(const TextFileIO&) = delete;

    TextFileIO& open(const MString& name, const OpenMode mode) override;
    void open(IOStream stream);
    // Throws ID 2 when text written to a named file could not all be stored;
    // a standard stream stays open.
    TextFileIO& close() override;

    TextFileIO& operator<<(const unsigned char c) override;
    TextFileIO& operator<<(const char c) override;
    TextFileIO& operator<<(const uint16_t v) override;
    TextFileIO& operator<<(const int16_t v) override;
    TextFileIO& operator<<(const uint32_t v) override;
    TextFileIO& operator<<(const int32_t v) override;
    TextFileIO& operator<<(const MString& s) override;

    TextFileIO& operator>>(unsigned char& c) override;
    TextFileIO& operator>>(char& c) override;
    TextFileIO& operator>>(uint16_t& v) override;
    TextFileIO& operator>>(int16_t& v) override;
    TextFileIO& operator>>(uint32_t& v) override;
    TextFileIO& operator>>(int32_t& v) override;
    // One line of at most 255 characters, its line end kept.
    TextFileIO& operator>>(MString& s) override;

    int peek() override;                       // always ID 3
    int seek(const int32_t position) override; // always ID 6
    int32_t tell() override;                   // always ID 7

private:
    // The handle, ready for a write (output true) or a read; ID 5 when the
    // stream is not open.
    std::FILE* openFile(bool output);

    std::FILE* file_ = nullptr;
    StreamTurn turn_;
};
