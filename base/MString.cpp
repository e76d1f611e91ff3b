#include "base/MString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A fresh buffer holding a copy of the first n characters of text; none for
// the empty string, which reads as empty without one.
std::unique_ptr<char[]> copyOf(const char* text, std::size_t n) {
    if (n == 0) {
        return nullptr;
    }
    std::unique_ptr<char[]> buffer(new char[n + 1]);
    std::memcpy(buffer.get(), text, n);
    buffer[n] = '\0';
    return buffer;
}

// Numbers own a buffer of this size, large enough for any formatted value.
constexpr std::size_t kNumberBuffer = 256;

} // namespace

MString::MString() : buffer_(copyOf("", 0)) {}

MString::MString(char c) : buffer_(copyOf(&c, c == '\0' ? 0 : 1)) {}

MString::MString(char* s) : MString(static_cast<const char*>(s)) {}

MString::MString(const char* s) : buffer_(copyOf(s, std::strlen(s))) {}

MString::MString(const MString& other) : MString(other.c_str()) {}

MString::MString(MString&& other) noexcept : buffer_(std::move(other.buffer_)) {}

MString::MString(const long n) : buffer_(new char[kNumberBuffer]) {
    std::snprintf(buffer_.get(), kNumberBuffer, "%ld", n);
}

MString::MString(const unsigned long n) : buffer_(new char[kNumberBuffer]) {
    std::snprintf(buffer_.get(), kNumberBuffer, "%lu", n);
}

MString::~MString() = default;

MString& MString::operator=(const MString& other) {
    if (this != &other) {
        buffer_ = copyOf(other.c_str(), other.length());
    }
    return *this;
}

MString& MString::operator=(MString&& other) noexcept {
    buffer_.swap(other.buffer_);
    return *this;
}

MString& MString::operator+=(const MString& other) {
    // The old buffer is released only after the new one is filled, so
    // appending a string to itself doubles it.
    const std::size_t own = length();
    const std::size_t added = other.length();
    std::unique_ptr<char[]> buffer(new char[own + added + 1]);
    std::memcpy(buffer.get(), c_str(), own);
    std::memcpy(buffer.get() + own, other.c_str(), added);
    buffer[own + added] = '\0';
    buffer_ = std::move(buffer);
    return *this;
}

MString& MString::remove(unsigned long pos) {
    const unsigned long len = length();
    if (pos <= len && len > 0) {
        buffer_ = copyOf(c_str(), pos);
    }
    return *this;
}

MString MString::operator+(const MString& other) const {
    MString result(*this);
    result += other;
    return result;
}

unsigned long MString::indexOf(const MString& text) const {
    const char* found = std::strstr(c_str(), text.c_str());
    return found ? static_cast<unsigned long>(found - c_str()) : 0;
}

unsigned long MString::indexOf(char c) const {
    return indexOf(MString(c));
}

unsigned long MString::lastIndexOf(const MString& text) const {
    // The answer is the largest n from length - 1 down to 1 whose tail
    // (the characters from n on) contains text. For a non-empty text that is
    // the start of its last occurrence; the empty text occurs in every tail.
    const unsigned long len = length();
    const unsigned long textLen = text.length();
    if (len < 2) {
        return 0;
    }
    if (textLen == 0) {
        return len - 1;
    }
    if (textLen > len) {
        return 0;
    }
    const char* own = c_str();
    for (unsigned long n = len - textLen; n >= 1; --n) {
        if (std::memcmp(own + n, text.c_str(), textLen) == 0) {
            return n;
        }
    }
    return 0;
}

unsigned long MString::length() const {
    return std::strlen(c_str());
}

unsigned long MString::toULong() const {
    return std::strtoul(c_str(), nullptr, 10);
}

long MString::toLong() const {
    return std::strtol(c_str(), nullptr, 10);
}

double MString::toDouble() const {
    return std::strtod(c_str(), nullptr);
}

bool operator==(const MString& a, const MString& b) {
    return std::strcmp(a.c_str(), b.c_str()) == 0;
}

bool operator==(const MString& a, const char* b) {
    return std::strcmp(a.c_str(), b ? b : "") == 0;
}

bool operator==(const char* a, const MString& b) {
    return b == a;
}

bool operator!=(const MString& a, const MString& b) {
    return !(a == b);
}

bool operator!=(const MString& a, const char* b) {
    return !(a == b);
}

bool operator!=(const char* a, const MString& b) {
    return !(b == a);
}
