// The exact fractions of the score model: sums in lowest terms, whichever
// way they are computed, and a sum that no 64-bit fraction holds is lost.
#include "notation/Rational.h"

#include <gtest/gtest.h>

#include <cstdint>

using notation::Rational;

TEST(Rational, SumsAreExactInLowestTerms) {
    struct Case {
        Rational a, b, sum;
    };
    const int64_t big = int64_t(1) << 62;
    const Case cases[] = {
        {{1, 4}, {1, 4}, {1, 2}}, // one denominator
        {{3, 8}, {1, 8}, {1, 2}},
        {{1, 16}, {3, 4}, {13, 16}}, // powers of two
        {{-1, 8}, {1, 2}, {3, 8}},
        {{1, 8}, {-1, 8}, {0, 1}},
        {{-3, 4}, {1, 16}, {-11, 16}},
        {{1, 12}, {1, 6}, {1, 4}}, // triplets
        {{1, 3}, {1, 8}, {11, 24}},
        {{big, 1}, {big, 2}, {3 * (big / 2), 1}},
        {{big, 4}, {big, 8}, {3 * (big / 8), 1}},
        {{big, 3}, {big, 6}, {big / 2, 1}}, // 128 bits on the way, 64 at the end
    };
    for (const Case& c : cases) {
        const Rational s = c.a + c.b;
        EXPECT_EQ(s, c.sum) << c.a.num << "/" << c.a.den << " + " << c.b.num << "/" << c.b.den;
        EXPECT_EQ(c.b + c.a, c.sum);
    }
    // Beyond 64 bits: lost, and compared as nothing.
    const Rational huge = Rational(INT64_MAX, 1) + Rational(INT64_MAX, 1);
    EXPECT_TRUE(huge.lost());
    EXPECT_TRUE((Rational(big, 3) + Rational(big, 5)).lost()); // 2^65 / 15
    EXPECT_FALSE(huge < Rational(1, 1));
    EXPECT_TRUE((Rational(1, 2) + Rational(0, 0)).lost());
}
