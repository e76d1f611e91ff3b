// Exact fractions of a whole note for score times and note lengths.
//
// Score times are passed on as 32-bit numerators and denominators. The
// arithmetic is done in 64 bits, or in 128 bits where 64 could overflow, and
// reduced before the result is narrowed, so long runs of mixed tuplets
// (sevenths, elevenths, thirteenths) stay exact as long as the reduced time
// itself fits. A denominator of 0 (a note
// written with "/0") makes a fraction that is never added and never compared.
#pragma once

#include <algorithm>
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

// Stores n/d as num/den when both parts fit into 32 bits; false, leaving
// num/den unchanged, when they do not.
template <typename Integer> bool store32(Integer n, Integer d, int32_t& num, int32_t& den) {
    const auto fits = [](Integer v) { return v >= INT32_MIN && v <= INT32_MAX; };
    if (!fits(n) || !fits(d)) {
        return false;
    }
    num = static_cast<int32_t>(n);
    den = static_cast<int32_t>(d);
    return true;
}

inline bool isPowerOfTwo(int64_t v) {
    return v > 0 && (v & (v - 1)) == 0;
}

// num/2^twos in lowest terms, as num/den: over a power of two, the factors of
// two both parts share are all they share. Taken out by shifts: most note
// values are powers of two, and a division takes many times longer. Inline:
// it runs for nearly every note.
__attribute__((always_inline)) inline void reduceOverPowerOfTwo(int64_t& num, int64_t& den,
                                                                int twos) {
    if (num == 0) {
        den = 1;
        return;
    }
    const int shift = std::min(__builtin_ctzll(static_cast<uint64_t>(num)), twos);
    if (shift > 0) {
        // Exact: the factors of two are there. Shifted as a magnitude, which
        // after at least one factor of two has a positive counterpart.
        const uint64_t magnitude =
            num < 0 ? 0 - static_cast<uint64_t>(num) : static_cast<uint64_t>(num);
        const int64_t reduced = static_cast<int64_t>(magnitude >> shift);
        num = num < 0 ? -reduced : reduced;
    }
    den = int64_t(1) << (twos - shift);
}

// num/den + addNum/addDen for denominators that are powers of two: the sum
// over the larger denominator, reduced. False when 64 bits do not hold it.
inline bool addPowerOfTwoFraction(int64_t num, int64_t den, int64_t addNum, int64_t addDen,
                                  int64_t& sum, int64_t& common) {
    const int denTwos = __builtin_ctzll(static_cast<uint64_t>(den));
    const int addDenTwos = __builtin_ctzll(static_cast<uint64_t>(addDen));
    const int commonTwos = std::max(denTwos, addDenTwos);
    int64_t left = 0;
    int64_t right = 0;
    if (__builtin_mul_overflow(num, int64_t(1) << (commonTwos - denTwos), &left) ||
        __builtin_mul_overflow(addNum, int64_t(1) << (commonTwos - addDenTwos), &right) ||
        __builtin_add_overflow(left, right, &sum)) {
        return false;
    }
    reduceOverPowerOfTwo(sum, common, commonTwos);
    return true;
}

// addFraction for the sums that addPowerOfTwoFraction does not take.
bool addFractionOfAnyValues(int32_t& num, int32_t& den, int64_t addNum, int64_t addDen);

// num/den += addNum/addDen, reduced. Nothing changes when either
// denominator is 0. Returns false, leaving num/den unchanged, when the
// reduced sum does not fit into 32 bits.
//
// Nearly every note adds a power-of-two length to a power-of-two time: that
// sum is taken here, where the caller can take it in.
inline bool addFraction(int32_t& num, int32_t& den, int64_t addNum, int64_t addDen) {
    int64_t sum = 0;
    int64_t common = 0;
    if (isPowerOfTwo(den) && isPowerOfTwo(addDen) &&
        addPowerOfTwoFraction(num, den, addNum, addDen, sum, common)) {
        return store32(sum, common, num, den);
    }
    return addFractionOfAnyValues(num, den, addNum, addDen);
}

// The sign (-1, 0, +1) of a/b - c/d; 0 when b or d is 0.
int compareFractions(int64_t a, int64_t b, int64_t c, int64_t d);

// The length of a note of multiplier/divisor with 0, 1 or 2 dots: m/d,
// 3m/2d or 7m/4d, reduced.
Length noteLength(int32_t multiplier, int32_t divisor, int dots);
