// Sums of score times are worked out in 64 bits when the products fit and in
// 128 bits otherwise; both ways must give the same lowest terms. These sums
// sit at the edge between the two.
#include "reader/Fraction.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <numeric>
#include <random>

TEST(Fraction, SumsAtTheEdgeOfSixtyFourBits) {
    const int64_t big = int64_t(1) << 62;
    const int64_t max = std::numeric_limits<int64_t>::max();
    const int64_t min = std::numeric_limits<int64_t>::min();
    struct Case {
        int32_t num, den;
        int64_t addNum, addDen;
        bool fits;
        int32_t wantNum, wantDen;
    };
    const Case cases[] = {
        // The products overflow 64 bits; the sum reduces to a small time.
        {1, 4, big, big, true, 5, 4},
        {-1, 4, -big, big, true, -5, 4},
        {3, 7, big, -big, true, -4, 7},
        // The products fit, their sum does not.
        {2147483647, 1, max, 1, false, 2147483647, 1},
        // The smallest 64-bit value as the sum or the denominator.
        {0, 1, min, min, true, 1, 1},
        {0, 1, min, 1, false, 0, 1},
        {0, 1, min, -1, false, 0, 1},
        // The largest sum that fits after reducing, and one beyond it.
        {2147483646, 1, 2, 2, true, 2147483647, 1},
        {2147483647, 1, 2, 2, false, 2147483647, 1},
        // Large parts on both sides that reduce to lowest terms.
        {1, 2147483647, 2147483646, 2147483647, true, 1, 1},
    };
    for (const Case& c : cases) {
        int32_t num = c.num;
        int32_t den = c.den;
        EXPECT_EQ(addFraction(num, den, c.addNum, c.addDen), c.fits)
            << c.num << "/" << c.den << " + " << c.addNum << "/" << c.addDen;
        EXPECT_EQ(num, c.wantNum) << c.num << "/" << c.den << " + " << c.addNum << "/" << c.addDen;
        EXPECT_EQ(den, c.wantDen) << c.num << "/" << c.den << " + " << c.addNum << "/" << c.addDen;
    }
}

TEST(Fraction, NoteLengthsOfTheLargestValues) {
    struct Case {
        int32_t multiplier, divisor;
        int dots;
        int64_t wantNum, wantDen;
    };
    const int32_t max = std::numeric_limits<int32_t>::max();
    const int32_t min = std::numeric_limits<int32_t>::min();
    const Case cases[] = {
        {max, max, 2, 7, 4}, {min, 1, 2, -7LL * 536870912, 1},
        {min, min, 1, 3, 2}, {6, -4, 0, -3, 2},
        {0, -5, 1, 0, 1},    {5, 0, 1, 15, 0}, // no length: both parts stay as they are
    };
    for (const Case& c : cases) {
        const Length length = noteLength(c.multiplier, c.divisor, c.dots);
        EXPECT_EQ(length.num, c.wantNum) << c.multiplier << "/" << c.divisor << " dots " << c.dots;
        EXPECT_EQ(length.den, c.wantDen) << c.multiplier << "/" << c.divisor << " dots " << c.dots;
    }
}

TEST(Fraction, ReducingAgreesWithEuclid) {
    std::mt19937_64 random(3);
    // Powers of two, tuplet denominators and large odd values, in both
    // orders and signs.
    const int64_t factors[] = {1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 16, 96, 1024, 2880, 3 * 5 * 7};
    for (int i = 0; i < 20000; ++i) {
        int64_t a = static_cast<int64_t>(random() >> (1 + random() % 63));
        int64_t b = static_cast<int64_t>(random() >> (1 + random() % 63));
        if (i % 2 == 0) {
            // Scaled into a common factor that reducing must find.
            const int64_t f = factors[random() % (sizeof factors / sizeof factors[0])];
            a = a % (int64_t(1) << 40) * f;
            b = b % (int64_t(1) << 20) * f;
        }
        if (i % 4 == 1) {
            // A power of two, the denominator of most note values.
            b = int64_t(1) << (random() % 63);
        }
        if (random() % 2) {
            a = -a;
        }
        FractionWide num = a;
        FractionWide den = b;
        reduceFraction(num, den);
        if (b == 0) {
            EXPECT_EQ(num, a);
            EXPECT_EQ(den, 0);
            continue;
        }
        const int64_t g = std::gcd(a, b);
        EXPECT_EQ(static_cast<int64_t>(num), a / g) << a << "/" << b;
        EXPECT_EQ(static_cast<int64_t>(den), b / g) << a << "/" << b;
    }
}

// Note values are mostly powers of two, which sums take a shorter way: the
// result must be the exact sum in lowest terms, or false when it does not fit
// into 32 bits, just as for any other denominator.
TEST(Fraction, SumsOverPowersOfTwoAgreeWithExactArithmetic) {
    using Wide = __int128;
    const auto euclid = [](Wide a, Wide b) {
        a = a < 0 ? -a : a;
        while (b != 0) {
            const Wide r = a % b;
            a = b;
            b = r;
        }
        return a;
    };
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        // Times of up to 2^31 and lengths of up to 7 x 2^31, over 1 to 2^62;
        // some small numerators, so that sums cancel or stay in range.
        const bool small = i % 3 == 0;
        int32_t num = small ? int32_t(random() % 64) - 32 : static_cast<int32_t>(random());
        int32_t den = int32_t(1) << (random() % 31);
        const int64_t addNum =
            small ? int64_t(random() % 64) - 32
                  : static_cast<int64_t>(random() % (int64_t(15) << 31)) - (int64_t(7) << 31);
        const int64_t addDen = int64_t(1) << (random() % 63);
        Wide n = Wide(num) * addDen + Wide(addNum) * den;
        Wide d = Wide(den) * addDen;
        const Wide g = n == 0 ? d : euclid(n, d);
        n /= g;
        d /= g;
        const bool fits = n >= std::numeric_limits<int32_t>::min() &&
                          n <= std::numeric_limits<int32_t>::max() &&
                          d <= std::numeric_limits<int32_t>::max();
        const int32_t wasNum = num;
        const int32_t wasDen = den;
        ASSERT_EQ(addFraction(num, den, addNum, addDen), fits)
            << wasNum << "/" << wasDen << " + " << addNum << "/" << addDen;
        ASSERT_EQ(num, fits ? int32_t(n) : wasNum) << wasNum << "/" << wasDen << " + " << addNum;
        ASSERT_EQ(den, fits ? int32_t(d) : wasDen) << wasNum << "/" << wasDen << " + " << addDen;
    }
}
