/*
 * Does the fraction arithmetic that the header's inline shortcuts do not settle. sum and the
 * product form their results in wide integers and have them reduced, by shifts for a power of two
 * below, else by a gcd. A lost operand makes the result lost, so an overflow early in a chain
 * still shows at its end.
 */
#include "notation/Rational.h"

#include <algorithm>

namespace notation {

namespace {

// Euclid's algorithm on the magnitudes, for values too large for gcdNarrow.
FractionWide gcdWide(FractionWide a, FractionWide b) {
    if (a < 0)
        a = -a;
    if (b < 0)
        b = -b;
    while (b != 0) {
        const FractionWide t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Binary gcd of two 64-bit magnitudes: shifts and subtractions, no
// division (the times of a score are mostly small powers of two).
uint64_t gcdNarrow(uint64_t a, uint64_t b) {
    // The zero cases come first because counting the trailing zeros of 0 is undefined. For 12 and
    // 18 the common shift is 1, the odd parts 3 and 9 reduce to 3, and 3 << 1 gives 6.
    if (a == 0)
        return b;
    if (b == 0)
        return a;
    const int shift = __builtin_ctzll(a | b);
    a >>= __builtin_ctzll(a);
    do {
        b >>= __builtin_ctzll(b);
        if (a > b) {
            const uint64_t t = a;
            a = b;
            b = t;
        }
        b -= a;
    } while (b != 0);
    return a << shift;
}

uint64_t magnitude(FractionWide v) {
    return static_cast<uint64_t>(v < 0 ? -v : v);
}

} // namespace

int64_t gcd64(int64_t a, int64_t b) {
    return static_cast<int64_t>(gcdNarrow(magnitude(a), magnitude(b)));
}

Rational reducedWide(FractionWide num, FractionWide den) {
    if (den == 0)
        return Rational(0, 0);
    // Zero has the one form 0/1, since operator== compares the parts as they stand.
    if (num == 0)
        return Rational(0, 1);
    if (den < 0) {
        num = -num;
        den = -den;
    }
    // Most fractions fit 64 bits: their gcd needs no 128-bit division.
    const bool narrow = num > -FractionWide(INT64_MAX) && num < FractionWide(INT64_MAX) &&
                        den < FractionWide(INT64_MAX);
    if (narrow) {
        const uint64_t d64 = static_cast<uint64_t>(den);
        // For 6/16 the trailing zeros are 1 and 4, so both parts are shifted by 1: 3/8.
        if ((d64 & (d64 - 1)) == 0) {
            // A power of two (the note values): the gcd is the lower one.
            const int shift = std::min(__builtin_ctzll(magnitude(num)), __builtin_ctzll(d64));
            return Rational(static_cast<int64_t>(num) / (int64_t(1) << shift),
                            static_cast<int64_t>(d64 >> shift));
        }
    }
    const FractionWide g =
        narrow ? FractionWide(gcdNarrow(magnitude(num), magnitude(den))) : gcdWide(num, den);
    if (narrow) {
        const int64_t n = static_cast<int64_t>(num) / static_cast<int64_t>(g);
        const int64_t d = static_cast<int64_t>(den) / static_cast<int64_t>(g);
        return Rational(n, d);
    }
    num /= g;
    den /= g;
    // Tested after the division: only a reduced result that does not fit is lost.
    if (num > INT64_MAX || num < -INT64_MAX || den > INT64_MAX)
        return Rational(0, 0);
    return Rational(static_cast<int64_t>(num), static_cast<int64_t>(den));
}

Rational sum(const Rational& a, const Rational& b) {
    if (a.lost() || b.lost())
        return Rational(0, 0);
    // One denominator needs no products: 1/12 + 1/12 is 2/12, reduced to 1/6.
    if (a.den == b.den)
        return reduced(FractionWide(a.num) + b.num, a.den);
    return reduced(FractionWide(a.num) * b.den + FractionWide(b.num) * a.den,
                   FractionWide(a.den) * b.den);
}

Rational operator*(const Rational& a, const Rational& b) {
    if (a.lost() || b.lost())
        return Rational(0, 0);
    return reduced(FractionWide(a.num) * b.num, FractionWide(a.den) * b.den);
}

} // namespace notation
