#include "notation/Rational.h"

namespace notation {

namespace {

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

} // namespace

int64_t gcd64(int64_t a, int64_t b) {
    return static_cast<int64_t>(gcdWide(a, b));
}

Rational reduced(FractionWide num, FractionWide den) {
    if (den == 0)
        return Rational(0, 0);
    if (num == 0)
        return Rational(0, 1);
    if (den < 0) {
        num = -num;
        den = -den;
    }
    const FractionWide g = gcdWide(num, den);
    num /= g;
    den /= g;
    if (num > INT64_MAX || num < -INT64_MAX || den > INT64_MAX)
        return Rational(0, 0);
    return Rational(static_cast<int64_t>(num), static_cast<int64_t>(den));
}

Rational operator+(const Rational& a, const Rational& b) {
    if (a.lost() || b.lost())
        return Rational(0, 0);
    if (a.den == b.den)
        return reduced(FractionWide(a.num) + b.num, a.den);
    return reduced(FractionWide(a.num) * b.den + FractionWide(b.num) * a.den,
                   FractionWide(a.den) * b.den);
}

Rational operator-(const Rational& a, const Rational& b) {
    return a + Rational(-b.num, b.den);
}

Rational operator*(const Rational& a, const Rational& b) {
    if (a.lost() || b.lost())
        return Rational(0, 0);
    return reduced(FractionWide(a.num) * b.num, FractionWide(a.den) * b.den);
}

int compare(const Rational& a, const Rational& b) {
    if (a.lost() || b.lost())
        return 0;
    const FractionWide l = FractionWide(a.num) * b.den;
    const FractionWide r = FractionWide(b.num) * a.den;
    return l < r ? -1 : (l > r ? 1 : 0);
}

} // namespace notation
