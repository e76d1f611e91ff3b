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
Rational reduced(FractionWide num, FractionWide den);

Rational operator+(const Rational& a, const Rational& b);
Rational operator-(const Rational& a, const Rational& b);
Rational operator*(const Rational& a, const Rational& b);
// The sign of a - b; 0 when either is lost.
int compare(const Rational& a, const Rational& b);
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
