// MString: the program's own string value type.
//
// An owned, zero-terminated buffer of 8-bit characters with deep copies.
// Every change allocates a new buffer of the new size; nothing grows in place.
// The searches return 0 both for "not found" and for a match at position 0,
// a convention that the file-name rule of the command line is built on.
#pragma once

#include <cstdint>
#include <memory>

class MString {
public:
    MString();
    MString(char c);
    MString(char* s);
    MString(const char* s);
    MString(const MString& other);
    MString(MString&& other) noexcept;
    // Numbers are formatted into a 256-byte buffer ("%ld" / "%lu").
    MString(const long n);
    MString(const unsigned long n);
    // Convenience forms for the fixed-width values used by the streams.
    MString(const int n) : MString(static_cast<long>(n)) {}
    MString(const unsigned int n) : MString(static_cast<unsigned long>(n)) {}
    ~MString();

    MString& operator=(const MString& other);
    MString& operator=(MString&& other) noexcept;
    MString& operator+=(const MString& other);
    // Cuts the string to its first pos characters; nothing happens when pos
    // is greater than the length or the string is empty.
    MString& remove(unsigned long pos);

    MString operator+(const MString& other) const;
    // 0-based position of the first occurrence, 0 when absent.
    unsigned long indexOf(const MString& text) const;
    unsigned long indexOf(char c) const;
    // Start of the last occurrence when it is at position 1 or later, else 0.
    unsigned long lastIndexOf(const MString& text) const;
    unsigned long length() const;
    // An empty or moved-from string holds no buffer and reads as the empty
    // string.
    operator const char*() const { return c_str(); }
    const char* c_str() const { return buffer_ ? buffer_.get() : ""; }

    unsigned long toULong() const;
    long toLong() const;
    double toDouble() const;

private:
    std::unique_ptr<char[]> buffer_;
};

// Equality compares the texts. Without these, the conversion to const char*
// would let a == b compare the two buffers' addresses. A null const char*
// reads as the empty string, like a string without a buffer. Code that really
// asks whether two strings share one buffer compares their c_str() pointers.
bool operator==(const MString& a, const MString& b);
bool operator==(const MString& a, const char* b);
bool operator==(const char* a, const MString& b);
bool operator!=(const MString& a, const MString& b);
bool operator!=(const MString& a, const char* b);
bool operator!=(const char* a, const MString& b);

// No ordering is defined, so that sorting or a map of strings cannot fall back
// on ordering the buffers' addresses: compare the texts with std::strcmp.
bool operator<(const MString&, const MString&) = delete;
bool operator<(const MString&, const char*) = delete;
bool operator<(const char*, const MString&) = delete;
bool operator>(const MString&, const MString&) = delete;
bool operator>(const MString&, const char*) = delete;
bool operator>(const char*, const MString&) = delete;
bool operator<=(const MString&, const MString&) = delete;
bool operator<=(const MString&, const char*) = delete;
bool operator<=(const char*, const MString&) = delete;
bool operator>=(const MString&, const MString&) = delete;
bool operator>=(const MString&, const char*) = delete;
bool operator>=(const char*, const MString&) = delete;
