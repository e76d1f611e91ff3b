/*
 * Reads and writes bytes, 16-bit and 32-bit integers and strings over a C stream. Wider values are
 * built from narrower ones: a 32-bit value goes as two 16-bit halves ordered by bigEndian(), and
 * the subclasses settle the byte order within a half, low byte first in IntelFileIO and high byte
 * first in MotorolaFileIO. Reads end in the single-byte operator>>, which first hands out a byte
 * kept by peek(). Failures are thrown as Exception.
 */
#include "io/ByteFileIO.h"

#include "base/Exception.h"
#include "io/Platform.h"

#include <climits>
#include <cstring>

namespace {

// fopen modes of the byte-order files, indexed by FileIO::OpenMode.
const char* const kModes[] = {"rb", "wb", "ab", "r+b", "w+b", "a+b"};

} // namespace

ByteFileIO::~ByteFileIO() {
    // Whatever is still buffered is given up: a caller who needs to know
    // that every byte arrived closes the stream itself.
    if (file_ && !borrowed_) {
        std::fclose(file_);
    }
}

ByteFileIO& ByteFileIO::open(const MString& name, const OpenMode mode) {
    // The look-ahead byte and the direction state belong to the previous stream, so they are
    // dropped only when openHandle reports success.
    if (openHandle(file_, name, mode, kModes, [this] { close(); })) {
        lookAhead_ = false;
        turn_.reset();
    }
    return *this;
}

// The stream stays the caller's: neither close() nor the destructor closes it. Closing the
// previous file comes first and may throw, in which case the new stream is not taken.
ByteFileIO& ByteFileIO::writeInto(std::FILE* file) {
    close();
    file_ = file;
    borrowed_ = true;
    lookAhead_ = false;
    turn_.reset();
    return *this;
}

ByteFileIO& ByteFileIO::close() {
    std::FILE* file = file_;
    // Cleared before closing, so that after a throw the destructor does not close the same handle
    // again. A second close() finds null and does nothing.
    file_ = nullptr;
    if (borrowed_) {
        borrowed_ = false;
        return *this;
    }
    // Written bytes may wait in the buffer until now: a full disk shows here.
    if (file && !closeWrittenFile(file)) {
        throw Exception(ErrorId::IncompleteWrite);
    }
    return *this;
}

// Transfers fetch their stream here and tell turn_ their direction, true for output, since a C
// stream open for update needs a repositioning or flush between writing and reading.
std::FILE* ByteFileIO::openFile(bool output) {
    return turn_.ready(file_, output);
}

ByteFileIO& ByteFileIO::operator<<(const unsigned char b) {
    // One byte into the stream's buffer; the single-threaded program needs
    // no stream locking, which makes this the cheapest byte write there is.
    std::FILE* file = openFile(true);
    if (platform::putByte(b, file) == EOF) {
        throw Exception(ErrorId::IncompleteWrite);
    }
    return *this;
}

ByteFileIO& ByteFileIO::writeBytes(const unsigned char* bytes, std::size_t count) {
    // Returns before the stream is asked for, so an empty write needs no data pointer.
    if (count == 0) {
        return *this;
    }
    std::FILE* file = openFile(true);
    if (std::fwrite(bytes, 1, count, file) < count) {
        throw Exception(ErrorId::IncompleteWrite);
    }
    return *this;
}

ByteFileIO& ByteFileIO::operator<<(const char c) {
    return *this << static_cast<unsigned char>(c);
}

ByteFileIO& ByteFileIO::operator<<(const int16_t v) {
    *this << static_cast<uint16_t>(v);
    return *this;
}

// For 0x01020304 the halves are 0x0102 and 0x0304. High half first with high byte first gives 01
// 02 03 04; low half first with low byte first gives 04 03 02 01.
ByteFileIO& ByteFileIO::operator<<(const uint32_t v) {
    const auto high = static_cast<uint16_t>(v >> 16);
    const auto low = static_cast<uint16_t>(v & 0xFFFF);
    if (bigEndian()) {
        *this << high << low;
    } else {
        *this << low << high;
    }
    return *this;
}

ByteFileIO& ByteFileIO::operator<<(const int32_t v) {
    return *this << static_cast<uint32_t>(v);
}

// Writes the characters and a closing zero byte. The reading operator takes no zero, so a reader
// must fetch that byte itself.
ByteFileIO& ByteFileIO::operator<<(const MString& s) {
    std::FILE* file = openFile(true);
    const unsigned long n = s.length();
    if (n > 0 && std::fwrite(s.c_str(), 1, n, file) < n) {
        throw Exception(ErrorId::IncompleteWrite);
    }
    return *this << static_cast<unsigned char>(0);
}

ByteFileIO& ByteFileIO::operator>>(unsigned char& b) {
    std::FILE* file = openFile(false);
    // A byte peek() took from the stream is delivered once, before anything further is read.
    if (lookAhead_) {
        b = lookAheadByte_;
        lookAhead_ = false;
        return *this;
    }
    const int got = platform::getByte(file);
    if (got == EOF) {
        // EOF stands for both the end of the file and a failed read; feof tells them apart.
        throw Exception(std::feof(file) ? ErrorId::UnexpectedEnd : ErrorId::ReadError);
    }
    b = static_cast<unsigned char>(got);
    return *this;
}

ByteFileIO& ByteFileIO::operator>>(char& c) {
    unsigned char b;
    *this >> b;
    c = static_cast<char>(b);
    return *this;
}

ByteFileIO& ByteFileIO::operator>>(int16_t& v) {
    uint16_t u;
    *this >> u;
    v = static_cast<int16_t>(u);
    return *this;
}

// The halves arrive in file order: bytes 04 03 02 01, low byte first, give first 0x0304 and second
// 0x0102, hence 0x01020304.
ByteFileIO& ByteFileIO::operator>>(uint32_t& v) {
    uint16_t first;
    uint16_t second;
    *this >> first >> second;
    if (bigEndian()) {
        v = (static_cast<uint32_t>(first) << 16) | second;
    } else {
        v = (static_cast<uint32_t>(second) << 16) | first;
    }
    return *this;
}

ByteFileIO& ByteFileIO::operator>>(int32_t& v) {
    uint32_t u;
    *this >> u;
    v = static_cast<int32_t>(u);
    return *this;
}

// The length of s on entry says how many bytes to read, so the caller sizes it beforehand. If s is
// "abcd" and the file ends after "XY", s becomes "XYcd" and the exception goes on.
ByteFileIO& ByteFileIO::operator>>(MString& s) {
    openFile(false);
    // The bytes replace the characters of s one by one; a read that fails
    // part-way leaves the bytes read so far in place.
    const unsigned long n = s.length();
    std::unique_ptr<char[]> bytes(new char[n + 1]);
    std::memcpy(bytes.get(), s.c_str(), n + 1);
    unsigned long done = 0;
    try {
        for (; done < n; ++done) {
            *this >> reinterpret_cast<unsigned char&>(bytes[done]);
        }
    } catch (...) {
        s = MString(bytes.get());
        throw;
    }
    s = MString(bytes.get());
    return *this;
}

// Reads a byte and puts it back as the look-ahead, so repeated calls return the same one. At the
// end of the file it throws instead of returning EOF.
int ByteFileIO::peek() {
    unsigned char b;
    *this >> b;
    lookAheadByte_ = b;
    lookAhead_ = true;
    return b;
}

int ByteFileIO::seek(const int32_t position) {
    std::FILE* file = openFile(false);
    if (std::fseek(file, position, SEEK_SET) != 0) {
        throw Exception(ErrorId::CannotSeek);
    }
    // A byte looked at before the move belongs to the old position.
    lookAhead_ = false;
    // After a successful fseek the stream may go either way, reading or writing.
    turn_.reset();
    return 0;
}

int32_t ByteFileIO::tell() {
    std::FILE* file = openFile(false);
    const long position = std::ftell(file);
    // A long may be wider than 32 bits; a position past INT32_MAX is refused, not wrapped.
    if (position < 0 || position > INT32_MAX) {
        throw Exception(ErrorId::CannotTell);
    }
    return static_cast<int32_t>(position);
}

IntelFileIO::IntelFileIO(const MString& name, const OpenMode mode) {
    open(name, mode);
}

IntelFileIO::~IntelFileIO() = default;

// 0x1234 is written as 34 12.
IntelFileIO& IntelFileIO::operator<<(const uint16_t v) {
    *this << static_cast<unsigned char>(v & 0xFF) << static_cast<unsigned char>(v >> 8);
    return *this;
}

IntelFileIO& IntelFileIO::operator>>(uint16_t& v) {
    unsigned char low;
    unsigned char high;
    *this >> low >> high;
    v = static_cast<uint16_t>((high << 8) | low);
    return *this;
}

MotorolaFileIO::MotorolaFileIO(const MString& name, const OpenMode mode) {
    open(name, mode);
}

MotorolaFileIO::~MotorolaFileIO() = default;

// 0x1234 is written as 12 34.
MotorolaFileIO& MotorolaFileIO::operator<<(const uint16_t v) {
    *this << static_cast<unsigned char>(v >> 8) << static_cast<unsigned char>(v & 0xFF);
    return *this;
}

MotorolaFileIO& MotorolaFileIO::operator>>(uint16_t& v) {
    unsigned char high;
    unsigned char low;
    *this >> high >> low;
    v = static_cast<uint16_t>((high << 8) | low);
    return *this;
}
