/*
 * Stores multi-byte values most significant byte first by splitting them into halves until single
 * bytes reach the vector, and reads them back by joining the halves in the same order. Signed
 * types pass through the unsigned operation of their width. Reads and writes share one position,
 * and a read may first be served from the byte that peek set aside.
 */
#include "io/MemoryFileIO.h"

#include "base/Exception.h"

#include <algorithm>

MemoryFileIO& MemoryFileIO::operator<<(const unsigned char v) {
    // At the end the data grows by one byte; before it, the old byte is replaced and the size
    // stays.
    if (position_ == bytes_.size()) {
        bytes_.push_back(v);
    } else {
        bytes_[position_] = v;
    }
    ++position_;
    return *this;
}

MemoryFileIO& MemoryFileIO::operator<<(const char v) {
    return *this << static_cast<unsigned char>(v);
}

MemoryFileIO& MemoryFileIO::operator<<(const uint16_t v) {
    return *this << static_cast<unsigned char>(v >> 8) << static_cast<unsigned char>(v);
}

MemoryFileIO& MemoryFileIO::operator<<(const int16_t v) {
    return *this << static_cast<uint16_t>(v);
}

MemoryFileIO& MemoryFileIO::operator<<(const uint32_t v) {
    // High half first: 0x00012345 goes out as 0x0001, then 0x2345, giving bytes 00 01 23 45.
    return *this << static_cast<uint16_t>(v >> 16) << static_cast<uint16_t>(v);
}

MemoryFileIO& MemoryFileIO::operator<<(const int32_t v) {
    return *this << static_cast<uint32_t>(v);
}

MemoryFileIO& MemoryFileIO::operator<<(const MString& s) {
    writeBytes(reinterpret_cast<const unsigned char*>(s.c_str()), s.length());
    return *this << static_cast<unsigned char>(0);
}

MemoryFileIO& MemoryFileIO::writeBytes(const unsigned char* bytes, std::size_t count) {
    // Needs position_ no greater than the size, or the unsigned difference wraps. With 5 bytes,
    // position 3 and count 4, two bytes are overwritten, two appended, and the position becomes 7.
    const std::size_t overwritten = std::min(count, bytes_.size() - position_);
    std::copy(bytes, bytes + overwritten, bytes_.begin() + static_cast<std::ptrdiff_t>(position_));
    bytes_.insert(bytes_.end(), bytes + overwritten, bytes + count);
    position_ += count;
    return *this;
}

MemoryFileIO& MemoryFileIO::operator>>(unsigned char& v) {
    // peek has already moved position_ past this byte, so it is handed out without moving again.
    if (lookAhead_) {
        lookAhead_ = false;
        v = lookAheadByte_;
        return *this;
    }
    if (position_ >= bytes_.size()) {
        throw Exception(ErrorId::UnexpectedEnd);
    }
    v = bytes_[position_++];
    return *this;
}

MemoryFileIO& MemoryFileIO::operator>>(char& v) {
    unsigned char b = 0;
    *this >> b;
    v = static_cast<char>(b);
    return *this;
}

MemoryFileIO& MemoryFileIO::operator>>(uint16_t& v) {
    unsigned char high = 0;
    // When the data ends after the high byte, the exception leaves v unchanged but that byte
    // consumed.
    unsigned char low = 0;
    *this >> high >> low;
    v = static_cast<uint16_t>(high << 8 | low);
    return *this;
}

MemoryFileIO& MemoryFileIO::operator>>(int16_t& v) {
    uint16_t u = 0;
    *this >> u;
    v = static_cast<int16_t>(u);
    return *this;
}

MemoryFileIO& MemoryFileIO::operator>>(uint32_t& v) {
    uint16_t high = 0;
    uint16_t low = 0;
    *this >> high >> low;
    v = static_cast<uint32_t>(high) << 16 | low;
    return *this;
}

MemoryFileIO& MemoryFileIO::operator>>(int32_t& v) {
    uint32_t u = 0;
    *this >> u;
    v = static_cast<int32_t>(u);
    return *this;
}

MemoryFileIO& MemoryFileIO::operator>>(MString&) {
    throw Exception(ErrorId::ReadError);
}

int MemoryFileIO::peek() {
    // A repeated peek returns the same byte; at the end of the data the read throws and no
    // look-ahead is recorded.
    if (!lookAhead_) {
        *this >> lookAheadByte_;
        lookAhead_ = true;
    }
    return lookAheadByte_;
}

int MemoryFileIO::seek(const int32_t position) {
    // A position equal to the size is accepted, so writing can continue at the end.
    if (position < 0 || static_cast<size_t>(position) > bytes_.size()) {
        throw Exception(ErrorId::CannotSeek);
    }
    position_ = static_cast<size_t>(position);
    // The byte set aside belongs to the old position and would otherwise be the next one read.
    lookAhead_ = false;
    return 0;
}

int32_t MemoryFileIO::tell() {
    return static_cast<int32_t>(position_);
}
