#include "reader/Fraction.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

using Unsigned = unsigned __int128;

// Binary method on 64 bits, which covers every value a score produces in
// practice; wider values take Euclid's way.
uint64_t greatestCommonDivisor64(uint64_t a, uint64_t b) {
    if (a == 0 || b == 0) {
        return a | b;
    }
    const int shift = __builtin_ctzll(a | b);
    a >>= __builtin_ctzll(a);
    b >>= __builtin_ctzll(b);
    // Note values are mostly powers of two: then the odd part of one side
    // is 1 and the factors of two are all there is in common.
    if (a == 1 || b == 1) {
        return uint64_t(1) << shift;
    }
    // A score time against a small denominator: one remainder brings the
    // large value down to the small one's size, where the binary method
    // needs only a few steps.
    if (a > b) {
        std::swap(a, b);
    }
    b %= a;
    while (b != 0) {
        b >>= __builtin_ctzll(b);
        if (a > b) {
            std::swap(a, b);
        }
        b -= a;
    }
    return a << shift;
}

Unsigned greatestCommonDivisor(Unsigned a, Unsigned b) {
    const Unsigned max64 = std::numeric_limits<uint64_t>::max();
    while (b != 0 && (a > max64 || b > max64)) {
        Unsigned r = a % b;
        a = b;
        b = r;
    }
    return greatestCommonDivisor64(static_cast<uint64_t>(a), static_cast<uint64_t>(b));
}

// Lowest terms with a positive denominator, 0/1 for a zero numerator; a
// denominator of 0 leaves both parts as they are. UnsignedT holds the
// magnitudes of SignedT; the result's magnitude must have a positive SignedT.
template <typename SignedT, typename UnsignedT, typename Divisor>
void reduceParts(SignedT& num, SignedT& den, Divisor greatestCommonDivisorOf) {
    if (den == 0) {
        return;
    }
    if (num == 0) {
        den = 1;
        return;
    }
    const bool negative = (num < 0) != (den < 0);
    const auto magnitude = [](SignedT v) {
        return v < 0 ? UnsignedT(0) - static_cast<UnsignedT>(v) : static_cast<UnsignedT>(v);
    };
    const UnsignedT n = magnitude(num);
    const UnsignedT d = magnitude(den);
    const UnsignedT g = greatestCommonDivisorOf(n, d);
    const SignedT reduced = static_cast<SignedT>(n / g);
    num = negative ? -reduced : reduced;
    den = static_cast<SignedT>(d / g);
}

// reduceFraction for parts that fit into 64 bits, neither of them the
// smallest 64-bit value (whose magnitude has no positive counterpart).
void reduceFraction64(int64_t& num, int64_t& den) {
    if (isPowerOfTwo(den)) {
        reduceOverPowerOfTwo(num, den, __builtin_ctzll(static_cast<uint64_t>(den)));
        return;
    }
    reduceParts<int64_t, uint64_t>(num, den, greatestCommonDivisor64);
}

// The values reduceFraction64 takes.
bool usable64(int64_t v) {
    return v != std::numeric_limits<int64_t>::min();
}
bool within64(FractionWide v) {
    return v > std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max();
}

} // namespace

void reduceFraction(FractionWide& num, FractionWide& den) {
    if (within64(num) && within64(den)) {
        // The usual case, without 128-bit division.
        int64_t n = static_cast<int64_t>(num);
        int64_t d = static_cast<int64_t>(den);
        reduceFraction64(n, d);
        num = n;
        den = d;
        return;
    }
    reduceParts<FractionWide, Unsigned>(num, den, greatestCommonDivisor);
}

bool addFractionOfAnyValues(int32_t& num, int32_t& den, int64_t addNum, int64_t addDen) {
    if (den == 0 || addDen == 0) {
        return true;
    }
    int64_t sum = 0;
    int64_t product = 0;
    // Score times and note lengths are small: the sum nearly always fits
    // into 64 bits, and its lowest terms are the same in any width.
    int64_t left = 0;
    int64_t right = 0;
    if (!__builtin_mul_overflow(addNum, int64_t(den), &left) &&
        !__builtin_mul_overflow(addDen, int64_t(num), &right) &&
        !__builtin_add_overflow(left, right, &sum) &&
        !__builtin_mul_overflow(int64_t(den), addDen, &product) && usable64(sum) &&
        usable64(product)) {
        reduceFraction64(sum, product);
        return store32(sum, product, num, den);
    }
    FractionWide n = FractionWide(addNum) * den + FractionWide(addDen) * num;
    FractionWide d = FractionWide(den) * addDen;
    reduceFraction(n, d);
    return store32(n, d, num, den);
}

int compareFractions(int64_t a, int64_t b, int64_t c, int64_t d) {
    if (b == 0 || d == 0) {
        return 0;
    }
    FractionWide left = FractionWide(a) * d;
    FractionWide right = FractionWide(b) * c;
    // a/b - c/d has the sign of (ad - bc) / bd.
    if ((b < 0) != (d < 0)) {
        std::swap(left, right);
    }
    return left < right ? -1 : (left > right ? 1 : 0);
}

Length noteLength(int32_t multiplier, int32_t divisor, int dots) {
    static const int kNumeratorFactor[] = {1, 3, 7};
    static const int kDenominatorFactor[] = {1, 2, 4};
    const int i = dots < 0 ? 0 : (dots > 2 ? 2 : dots);
    // At most 7 x 2^31 in magnitude: 64 bits always hold both parts.
    int64_t n = int64_t(multiplier) * kNumeratorFactor[i];
    int64_t d = int64_t(divisor) * kDenominatorFactor[i];
    reduceFraction64(n, d);
    return Length{n, d};
}
