/*
 * Turns raw text bytes into printable strings, escaped byte by byte or as UTF-8. For UTF-8, a
 * first pass tests the sequences until one fails, and that single verdict decides how the second
 * pass treats bytes from 80 up.
 */
#include "midi/MetaText.h"

#include "base/Format.h"

#include <algorithm>
#include <cstddef>

std::string quotedText(const std::vector<unsigned char>& bytes) {
    std::string s = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c >= 0x20 && c <= 0x7E) {
            s += static_cast<char>(c);
        } else {
            s += formatText("\\x%02X", c);
        }
    }
    return s + "\"";
}

namespace {

// The length of the well-formed UTF-8 sequence at b[i], or 0.
size_t utf8Length(const std::vector<unsigned char>& b, size_t i, size_t end) {
    const unsigned char c = b[i];
    size_t n = 0;
    // These bounds apply to the second byte only; E0, ED, F0 and F4 narrow them.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (c < 0x80) {
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        // E0 9F BF would spell 7FF, which fits in two bytes, so such overlong forms are refused.
        lo = c == 0xE0 ? 0xA0 : 0x80;
        hi = c == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        lo = c == 0xF0 ? 0x90 : 0x80;
        hi = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length test comes first, so b[i + 1] is not read past end.
    if (i + n > end || b[i + 1] < lo || b[i + 1] > hi) {
        return 0;
    }
    for (size_t k = 2; k < n; ++k) {
        if (b[i + k] < 0x80 || b[i + k] > 0xBF) {
            return 0;
        }
    }
    return n;
}

} // namespace

std::string readableText(const std::vector<unsigned char>& b) {
    const size_t end = std::find(b.begin(), b.end(), 0) - b.begin();
    bool utf8 = true;
    for (size_t i = 0; i < end && utf8;) {
        const size_t n = utf8Length(b, i, end);
        // A length of 0 must end the loop, as i no longer advances.
        utf8 = n > 0;
        i += n;
    }
    std::string s;
    for (size_t i = 0; i < end; ++i) {
        const unsigned char c = b[i];
        if (c < 0x20 || c == 0x7F) {
            s += ' ';
        } else if (c < 0x80 || utf8) {
            s += static_cast<char>(c);
        } else if (c < 0xA0) {
            s += ' '; // C1 controls
        } else {
            // Latin-1 E9 becomes C3 A9: top two bits, then the low six.
            s += static_cast<char>(0xC0 | c >> 6);
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}
