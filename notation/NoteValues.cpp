/*
 * Splits an exact length into note values a score can show, and names the types. writtenValues
 * moves the odd part of the denominator into a tuplet, which leaves a whole number over a power of
 * two. It then reads that number's bits from the top, each run of up to three set bits giving one
 * value with its dots. The values are appended to the caller's list, and a failure takes back what
 * the call added.
 */
#include "notation/NoteValues.h"

namespace notation {

std::string_view typeName(int type) {
    static constexpr std::string_view names[] = {"maxima",  "long",   "breve", "whole", "half",
                                                 "quarter", "eighth", "16th",  "32nd",  "64th",
                                                 "128th",   "256th",  "512th", "1024th"};
    if (type < kLongestType || type > kShortestType)
        return "quarter";
    return names[type - kLongestType];
}

namespace {

// The builtin is undefined for 0: the callers pass a denominator that is not lost, or a power of
// two from 1 up.
int ctz64(uint64_t v) {
    return __builtin_ctzll(v);
}

int highestBit(uint64_t v) {
    return 63 - __builtin_clzll(v);
}

} // namespace

bool writtenValues(const Rational& length, std::vector<WrittenValue>& out) {
    if (length.lost() || length.num <= 0)
        return false;
    // 1/12 has two twos and odd part 3, so normal is 2 and shift 3: an eighth, 1/8 scaled by 2/3.
    const int twos = ctz64(static_cast<uint64_t>(length.den));
    const int64_t odd = length.den >> twos;
    // The tuplet: odd notes in the time of the power of two below.
    int64_t normal = 1;
    while (normal * 2 < odd)
        normal *= 2;
    if (odd > INT32_MAX)
        return false;
    const int normalTwos = ctz64(static_cast<uint64_t>(normal));
    // The written (displayed) length: num / 2^shift whole notes.
    uint64_t num = static_cast<uint64_t>(length.num);
    const int shift = twos + normalTwos;
    const std::size_t first = out.size();
    const Rational scale = odd == 1 ? Rational(1, 1) : Rational(normal, odd);
    // 5/8 is binary 101 over 2^3: bit 2 gives a half, bit 0 an eighth tied to it.
    while (num != 0) {
        const int top = highestBit(num);
        int type = shift - top;
        WrittenValue v;
        v.actual = static_cast<int32_t>(odd);
        v.normal = static_cast<int32_t>(normal);
        uint64_t taken;
        if (type < kLongestType) {
            // Longer than a maxima: maximas, tied.
            type = kLongestType;
            taken = uint64_t(1) << (shift - kLongestType);
        } else if (type > kShortestType) {
            // Shorter than the shortest type: the rest as one 1024th of a
            // tuplet that makes it exact.
            const Rational rest = Rational(static_cast<int64_t>(num), 1) *
                                  Rational(1, int64_t(1) << (shift > 62 ? 62 : shift)) * scale;
            // 1/2048 gives the ratio 2/1: a 1024th in a tuplet of two in the time of one.
            const Rational ratio = Rational(1, 1024) * Rational(rest.den, rest.num);
            if (rest.lost() || ratio.lost() || ratio.num > INT32_MAX || ratio.den > INT32_MAX ||
                shift > 62) {
                out.resize(first);
                return false;
            }
            v.type = static_cast<int8_t>(kShortestType);
            v.actual = static_cast<int32_t>(ratio.num);
            v.normal = static_cast<int32_t>(ratio.den);
            v.length = rest;
            out.push_back(v);
            return true;
        } else {
            taken = uint64_t(1) << top;
            // Up to two dots from the next lower bits.
            for (int d = 1;
                 d <= 2 && top - d >= 0 && (num >> (top - d)) & 1 && type + d <= kShortestType;
                 ++d) {
                // 7/8 is binary 111: a half with two dots takes all three bits.
                taken |= uint64_t(1) << (top - d);
                v.dots = static_cast<uint8_t>(d);
            }
        }
        v.type = static_cast<int8_t>(type);
        if (shift > 62) {
            out.resize(first);
            return false;
        }
        v.length = Rational(static_cast<int64_t>(taken), int64_t(1) << shift) * scale;
        out.push_back(v);
        num -= taken;
    }
    return true;
}

} // namespace notation
