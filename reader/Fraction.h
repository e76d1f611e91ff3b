// Exact fractions of a whole note for score times and note lengths.
//
// Score times are passed on as 32-bit numerators and denominators. The
// arithmetic is done in 64 bits, or in 128 bits where 64 could overflow, and
// reduced before the result is narrowed, so long runs of mixed tuplets
// (sevenths, elevenths, thirteenths) stay exact as long as the reduced time
// itself fits. A denominator of 0 (a note
// written with "/0") makes a fraction that is never added and never compared.
#pragma once

#include <cstdint>

// Wide enough for the products of two reduced 64-bit lengths.
using FractionWide = __int128;

struct Fraction {
    int32_t num = 0;
    int32_t den = 1;
};

// A note length: dotted lengths of long notes may need more than 32 bits.
struct Length {
    int64_t num = 0;
    int64_t den = 1;
};

// Lowest terms with a positive denominator, 0/1 for a zero numerator; a
// denominator of 0 leaves both parts as they are.
void reduceFraction(FractionWide& num, FractionWide& den);

// addFraction for any values.
bool addFractionOfAnyValues(int32_t& num, int32_t& den, int64_t addNum, int64_t addDen);

// num/den += addNum/addDen, reduced. Nothing changes when either
// denominator is 0. Returns false, leaving num/den unchanged, when the
// reduced sum does not fit into 32 bits.
//
// Nearly every note adds a power-of-two length to a power-of-two time: then
// the sum is taken over the larger denominator and its factors of two are
// shifted out, with no division, here where the caller can take it in. The
// reduced sum is the same as in any other way.
inline bool addFraction(int32_t& num, int32_t& den, int64_t addNum, int64_t addDen) {
    constexpr int64_t kLimit = int64_t(1) << 30;
    if (den <= 0 || (den & (den - 1)) != 0 || addDen <= 0 || addDen > kLimit ||
        (addDen & (addDen - 1)) != 0 || addNum >= kLimit || addNum <= -kLimit) {
        return addFractionOfAnyValues(num, den, addNum, addDen);
    }
    // Each product stays below 2^61 in magnitude, the sum below 2^62.
    const int64_t common = den > addDen ? den : addDen;
    int64_t sum = int64_t(num) * (common / den) + addNum * (common / addDen);
    if (sum == 0) {
        num = 0;
        den = 1;
        return true;
    }
    const uint64_t magnitude =
        sum < 0 ? 0 - static_cast<uint64_t>(sum) : static_cast<uint64_t>(sum);
    const int commonTwos = __builtin_ctzll(static_cast<uint64_t>(common));
    const int trailing = __builtin_ctzll(magnitude);
    const int shift = trailing < commonTwos ? trailing : commonTwos;
    const int64_t reduced = static_cast<int64_t>(magnitude >> shift);
    const int64_t value = sum < 0 ? -reduced : reduced;
    if (value > INT32_MAX || value < INT32_MIN) {
        return false;
    }
    num = static_cast<int32_t>(value);
    den = static_cast<int32_t>(common >> shift);
    return true;
}

// The sign (-1, 0, +1) of a/b - c/d; 0 when b or d is 0.
int compareFractions(int64_t a, int64_t b, int64_t c, int64_t d);

// The length of a note of multiplier/divisor with 0, 1 or 2 dots: m/d,
// 3m/2d or 7m/4d, reduced.
Length noteLength(int32_t multiplier, int32_t divisor, int dots);
