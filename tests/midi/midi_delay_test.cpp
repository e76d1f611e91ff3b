/*
 * Checks the variable-length delay of a MIDI event against an in-memory stream and at the edges of
 * its 28-bit range. Values go out and come back through the stream operators, while construction,
 * assignment and addition are pushed past the maximum. Failures are compared by number, 10 for a
 * value out of range and 4 for data that ends too early.
 */
#include "midi/MidiDelay.h"

#include "MemoryFileIO.h"

#include <gtest/gtest.h>

namespace {

struct QuantityCase {
    uint32_t value;
    Bytes bytes;
};

// Most values sit where the byte count changes. 200 is 1 * 128 + 72, so it is stored as 0x81 0x48,
// the top bit saying that another byte follows.
const QuantityCase quantities[] = {
    {0, {0x00}},
    {127, {0x7F}},
    {128, {0x81, 0x00}},
    {200, {0x81, 0x48}},
    {480, {0x83, 0x60}},
    {8192, {0xC0, 0x00}},
    {16383, {0xFF, 0x7F}},
    {16384, {0x81, 0x80, 0x00}},
    {2097151, {0xFF, 0xFF, 0x7F}},
    {2097152, {0x81, 0x80, 0x80, 0x00}},
    {268435455, {0xFF, 0xFF, 0xFF, 0x7F}},
};

TEST(MidiDelay, WritesTheShortestVariableLengthQuantityAndReadsItBack) {
    for (const QuantityCase& c : quantities) {
        MemoryFileIO out;
        out << MidiDelay(c.value);
        EXPECT_EQ(out.bytes(), c.bytes) << c.value;

        MemoryFileIO in(c.bytes);
        // The start value is in none of the cases, so a read that stored nothing would show.
        MidiDelay d(12345);
        in >> d;
        EXPECT_EQ(d.value(), c.value);
        EXPECT_EQ(in.position(), c.bytes.size()) << "reads exactly its own bytes";
    }
}

TEST(MidiDelay, ReadingMoreThanTwentyEightBitsThrows10) {
    // 1 followed by four groups of seven zero bits is 0x10000000, one past the maximum.
    MemoryFileIO five{0x81, 0x80, 0x80, 0x80, 0x00};
    MidiDelay d;
    EXPECT_EQ(thrownId([&] { five >> d; }), 10u);

    // Bits shifted out of 32 bits are lost: nine bytes of 0x80 then 0x01
    // decode to 1.
    MemoryFileIO longForm{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01};
    longForm >> d;
    EXPECT_EQ(d.value(), 1u);
}

TEST(MidiDelay, QuantityCutOffByTheEndOfTheFileThrows4) {
    MemoryFileIO cut{0x81, 0x80};
    MidiDelay d;
    EXPECT_EQ(thrownId([&] { cut >> d; }), 4u);
}

TEST(MidiDelay, RangeIsCheckedOnConstructionAndAssignment) {
    EXPECT_EQ(thrownId([] { MidiDelay d(0x10000000u); }), 10u);
    EXPECT_EQ(MidiDelay(0x0FFFFFFFu).value(), 0x0FFFFFFFu);
    MidiDelay d(5);
    EXPECT_EQ(thrownId([&] { d = 0x10000000u; }), 10u);
    EXPECT_EQ(d.value(), 5u) << "a rejected assignment keeps the value";
    EXPECT_EQ(MidiDelay().value(), 0u);
}

TEST(MidiDelay, AdditionStoresTheResultBeforeTheRangeTest) {
    MidiDelay d(100);
    d += static_cast<int32_t>(-50);
    EXPECT_EQ(d.value(), 50u);
    d += MidiDelay(25);
    EXPECT_EQ(d.value(), 75u);

    MidiDelay small(10);
    EXPECT_EQ(thrownId([&] { small += static_cast<int32_t>(-50); }), 10u);
    // 10 - 50 wraps to 4294967256.
    EXPECT_EQ(small.value(), static_cast<uint32_t>(-40)) << "the wrapped result stays stored";

    MidiDelay top(0x0FFFFFFFu);
    EXPECT_EQ(thrownId([&] { top += MidiDelay(1); }), 10u);
    EXPECT_EQ(top.value(), 0x10000000u);
}

} // namespace
