// Written note values: a length of the score as notes of one type with dots,
// inside a tuplet where the length needs one, tied together where no single
// value holds it.
#pragma once

#include "notation/Rational.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace notation {

struct WrittenValue {
    // The note type as a power of two of the whole note: 0 whole, 1 half,
    // 2 quarter ... 10 the 1024th; -1 breve, -2 long, -3 maxima.
    int8_t type = 2;
    uint8_t dots = 0;
    // A tuplet: actual notes in the time of normal ones (1 and 1: none).
    int32_t actual = 1;
    int32_t normal = 1;
    Rational length; // what it lasts, in whole notes
};

constexpr int kLongestType = -3;
constexpr int kShortestType = 10;

// The MusicXML name of a type ("quarter", "16th", "breve").
std::string_view typeName(int type);

// Appends the values that together last length exactly, longest first. A
// length of an odd denominator r is written in a tuplet of r notes in the
// time of the next lower power of two (c/12: eighths, three in the time of
// two). False, with nothing appended, when the length cannot be written
// (lost, not positive, or a tuplet beyond 32-bit counts).
bool writtenValues(const Rational& length, std::vector<WrittenValue>& out);

} // namespace notation
