#include "reader/Fraction.h"

#include <limits>
#include <utility>

namespace {

using Unsigned = unsigned __int128;

Unsigned magnitude(FractionWide v) {
    return v < 0 ? Unsigned(0) - static_cast<Unsigned>(v) : static_cast<Unsigned>(v);
}

// Binary method on 64 bits, which covers every value a score produces in
// practice; wider values take Euclid's way.
uint64_t greatestCommonDivisor64(uint64_t a, uint64_t b) {
    if (a == 0 || b == 0) {
        return a | b;
    }
    const int shift = __builtin_ctzll(a | b);
    a >>= __builtin_ctzll(a);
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

bool fits32(FractionWide v) {
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

} // namespace

void reduceFraction(FractionWide& num, FractionWide& den) {
    if (den == 0) {
        return;
    }
    if (num == 0) {
        den = 1;
        return;
    }
    const bool negative = (num < 0) != (den < 0);
    Unsigned n = magnitude(num);
    Unsigned d = magnitude(den);
    const Unsigned max64 = std::numeric_limits<uint64_t>::max();
    if (n <= max64 && d <= max64) {
        // The usual case, without 128-bit division.
        const uint64_t n64 = static_cast<uint64_t>(n);
        const uint64_t d64 = static_cast<uint64_t>(d);
        const uint64_t g = greatestCommonDivisor64(n64, d64);
        n = n64 / g;
        d = d64 / g;
    } else {
        const Unsigned g = greatestCommonDivisor(n, d);
        n /= g;
        d /= g;
    }
    num = negative ? -static_cast<FractionWide>(n) : static_cast<FractionWide>(n);
    den = static_cast<FractionWide>(d);
}

bool addFraction(int32_t& num, int32_t& den, int64_t addNum, int64_t addDen) {
    if (den == 0 || addDen == 0) {
        return true;
    }
    FractionWide n = FractionWide(addNum) * den + FractionWide(addDen) * num;
    FractionWide d = FractionWide(den) * addDen;
    reduceFraction(n, d);
    if (!fits32(n) || !fits32(d)) {
        return false;
    }
    num = static_cast<int32_t>(n);
    den = static_cast<int32_t>(d);
    return true;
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
    FractionWide n = FractionWide(multiplier) * kNumeratorFactor[i];
    FractionWide d = FractionWide(divisor) * kDenominatorFactor[i];
    reduceFraction(n, d);
    return Length{static_cast<int64_t>(n), static_cast<int64_t>(d)};
}
