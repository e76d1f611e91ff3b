// Exact fractions for the times of the score model: 64-bit parts, products
// taken in 128 bits and reduced, so the sums of a sequence's note lengths stay
// exact as long as the reduced result fits. A result that does not fit is
// marked as lost (denominator 0) and compares as nothing.
#pragma once

#include "reader/Fraction.h"

#include <cstdint>

namespace notation {

struct Rational {
    int64_t num = 0;
    int64_t den = 1;

    Rational() = default;
    constexpr Rational(int64_t n, int64_t d) : num(n), den(d) {}
    explicit Rational(const Length& l) : num(l.num), den(l.den) {}
    static Rational of(const Fraction& f) { return Rational(f.num, f.den); }

    bool lost() const { return den == 0; }
    bool isZero() const { return num == 0 && den != 0; }
};

// Lowest terms with a positive denominator; lost when it does not fit.
Rational reducedWide(FractionWide num, FractionWide den);
inline Rational reduced(FractionWide num, FractionWide den) {
    // Note values: a positive power of two below, the gcd its lower one.
    if (num != 0 && den > 0 && den < FractionWide(INT64_MAX) && num > -FractionWide(INT64_MAX) &&
        num < FractionWide(INT64_MAX)) {
        const uint64_t d = static_cast<uint64_t>(den);
        if ((d & (d - 1)) == 0) {
            const int64_t n = static_cast<int64_t>(num);
            const uint64_t magnitude = n < 0 ? uint64_t(0) - uint64_t(n) : uint64_t(n);
            const int lowNum = __builtin_ctzll(magnitude), lowDen = __builtin_ctzll(d);
            const int shift = lowNum < lowDen ? lowNum : lowDen;
            return Rational(n / (int64_t(1) << shift), static_cast<int64_t>(d >> shift));
        }
    }
    return reducedWide(num, den);
}

// The sum of any two fractions.
Rational sum(const Rational& a, const Rational& b);
inline Rational operator+(const Rational& a, const Rational& b) {
    // Note values: both denominators powers of two, the sum in 64 bits over
    // the larger one.
    if (a.den > 0 && b.den > 0 && ((a.den & (a.den - 1)) | (b.den & (b.den - 1))) == 0) {
        const int64_t den = a.den > b.den ? a.den : b.den;
        int64_t x = 0, y = 0, total = 0;
        if (!__builtin_mul_overflow(a.num, den / a.den, &x) &&
            !__builtin_mul_overflow(b.num, den / b.den, &y) &&
            !__builtin_add_overflow(x, y, &total)) {
            if (total == 0)
                return Rational(0, 1);
            const uint64_t magnitude = total < 0 ? uint64_t(0) - uint64_t(total) : uint64_t(total);
            const int lowNum = __builtin_ctzll(magnitude), lowDen = __builtin_ctzll(uint64_t(den));
            const int shift = lowNum < lowDen ? lowNum : lowDen;
            return Rational(total / (int64_t(1) << shift), den >> shift);
        }
    }
    return sum(a, b);
}
inline Rational operator-(const Rational& a, const Rational& b) {
    return a + Rational(-b.num, b.den);
}
Rational operator*(const Rational& a, const Rational& b);
// The sign of a - b; 0 when either is lost.
inline int compare(const Rational& a, const Rational& b) {
    if (a.lost() || b.lost())
        return 0;
    if (a.den == b.den && a.den > 0)
        return a.num < b.num ? -1 : (a.num > b.num ? 1 : 0);
    const FractionWide l = FractionWide(a.num) * b.den;
    const FractionWide r = FractionWide(b.num) * a.den;
    return l < r ? -1 : (l > r ? 1 : 0);
}
inline bool operator<(const Rational& a, const Rational& b) {
    return compare(a, b) < 0;
}
inline bool operator>(const Rational& a, const Rational& b) {
    return compare(a, b) > 0;
}
inline bool operator<=(const Rational& a, const Rational& b) {
    return compare(a, b) <= 0;
}
inline bool operator>=(const Rational& a, const Rational& b) {
    return compare(a, b) >= 0;
}
inline bool operator==(const Rational& a, const Rational& b) {
    return a.num == b.num && a.den == b.den;
}
inline bool operator!=(const Rational& a, const Rational& b) {
    return !(a == b);
}

int64_t gcd64(int64_t a, int64_t b);

} // namespace notation
