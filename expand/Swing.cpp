/*
 * Moves note starts and ends inside pairs of swing lengths, in exact fractions. set() fixes the
 * length and the share of the first half; apply() finds the pairs a note starts and ends in, asks
 * straight() whether each plays as written, and otherwise sends the time through warp(). The
 * verdicts stay in decided_, which startOf() reads too, so the notes of a pair must reach apply()
 * with its first note in front. Sums run in wide parts and are narrowed at the end.
 */
#include "expand/Swing.h"

#include <cmath>

namespace {

using Wide = FractionWide;

// A fraction in wide parts while it is worked on.
struct WideFraction {
    Wide num = 0;
    Wide den = 1;
};

WideFraction wide(Fraction f) {
    return WideFraction{f.num, f.den};
}

WideFraction plus(WideFraction a, WideFraction b) {
    WideFraction sum{a.num * b.den + b.num * a.den, a.den * b.den};
    // Reducing after each step keeps the parts small for the next multiplication.
    reduceFraction(sum.num, sum.den);
    return sum;
}

WideFraction times(WideFraction a, Wide num, Wide den) {
    WideFraction product{a.num * num, a.den * den};
    reduceFraction(product.num, product.den);
    return product;
}

bool narrow(WideFraction w, Fraction& out) {
    if (w.num > INT32_MAX || w.num < INT32_MIN || w.den > INT32_MAX || w.den <= 0)
        return false;
    out = Fraction{static_cast<int32_t>(w.num), static_cast<int32_t>(w.den)};
    return true;
}

// floor(a / b) for a positive b.
Wide floorQuotient(WideFraction a, WideFraction b) {
    const Wide n = a.num * b.den;
    const Wide d = a.den * b.num;
    // Division truncates toward zero, so a negative quotient with a remainder is one too high:
    // -1/8 over 1/4 gives -4 / 8 = 0, corrected to pair -1.
    Wide q = n / d;
    if ((n % d != 0) && ((n < 0) != (d < 0)))
        --q;
    return q;
}

// Whether a / b is a whole number.
bool divides(WideFraction a, WideFraction b) {
    const Wide n = a.num * b.den;
    const Wide d = a.den * b.num;
    return d != 0 && n % d == 0;
}

// Whether a / b has a power of two as its denominator: a length made of
// halves, quarters ... of b, not of thirds.
bool binaryPartOf(WideFraction a, WideFraction b) {
    Wide n = a.num * b.den;
    Wide d = a.den * b.num;
    // A dotted sixteenth, 3/32, over 1/8 is 24/32 = 3/4 and passes; a triplet eighth, 1/12, gives
    // 8/12 = 2/3 and does not.
    reduceFraction(n, d);
    return d > 0 && (d & (d - 1)) == 0;
}

} // namespace

void Swing::set(Fraction length, double ratio) {
    steps_ = std::llround(ratio * kSteps);
    // The ratio is compared after rounding to steps, so one that rounds to 60 of 120 also turns
    // swing off.
    length_ = steps_ == kSteps / 2 ? Fraction{0, 1} : length;
    decided_[0] = decided_[1] = Decided{};
}

bool Swing::straight(int64_t pair, bool firstNoteIsTriplet) {
    for (const Decided& d : decided_)
        if (d.pair == pair)
            return d.straight;
    // The older of the two verdicts drops out.
    decided_[1] = decided_[0];
    decided_[0] = Decided{pair, firstNoteIsTriplet};
    return firstNoteIsTriplet;
}

bool Swing::warp(Fraction& t, int64_t pair) const {
    const WideFraction half = wide(length_);
    const WideFraction whole = times(half, 2, 1);
    const WideFraction pairStart = times(whole, pair, 1);
    const WideFraction u = plus(wide(t), times(pairStart, -1, 1));
    WideFraction moved;
    // Both branches meet at the midpoint. With eighths and 80 steps, 1/8 becomes 1/8 * 160/120 =
    // 1/6, and 3/16 becomes 1/6 + 1/16 * 80/120 = 5/24.
    if (u.num * half.den <= half.num * u.den) {
        // The first half stretches to r of the pair.
        moved = times(u, 2 * steps_, kSteps);
    } else {
        // The second half starts at r of the pair and fills the rest.
        moved = plus(times(whole, steps_, kSteps),
                     times(plus(u, times(half, -1, 1)), 2 * (kSteps - steps_), kSteps));
    }
    return narrow(plus(pairStart, moved), t);
}

Fraction Swing::startOf(Fraction t) const {
    // A zero length or denominator would make floorQuotient() divide by zero.
    if (!active() || t.den == 0)
        return t;
    const WideFraction whole = times(wide(length_), 2, 1);
    const int64_t pair = static_cast<int64_t>(floorQuotient(wide(t), whole));
    // Only reads the verdicts, so asking ahead does not settle a pair before its first note.
    for (const Decided& d : decided_)
        if (d.pair == pair && d.straight)
            return t;
    Fraction moved = t;
    return warp(moved, pair) ? moved : t;
}

void Swing::apply(Fraction& at, int32_t& durNum, int32_t& durDen, int& dots) {
    const Length written = noteLength(durNum, durDen, dots);
    if (!active() || written.den == 0 || at.den == 0)
        return;
    Fraction end = at;
    if (!addFraction(end.num, end.den, written.num, written.den))
        return;
    const WideFraction half = wide(length_);
    const WideFraction whole = times(half, 2, 1);
    const WideFraction lengthWritten{written.num, written.den};
    const bool triplet = !binaryPartOf(lengthWritten, half);

    const int64_t startPair = static_cast<int64_t>(floorQuotient(wide(at), whole));
    // An end on a pair's boundary stays put, and must not decide the next pair, which the note
    // never enters.
    const bool endsOnPair = divides(wide(end), whole);
    const int64_t endPair = static_cast<int64_t>(floorQuotient(wide(end), whole));

    Fraction start = at;
    if (!straight(startPair, triplet) && !warp(start, startPair))
        return;
    if (!endsOnPair && !straight(endPair, triplet) && !warp(end, endPair))
        return;
    const bool onGrid = divides(wide(at), half) && divides(wide(end), half);
    Fraction sounding = end;
    // The second eighth of a pair at 80 steps runs from 1/6 to 1/4 and sounds for 1/12.
    if (!addFraction(sounding.num, sounding.den, -int64_t(start.num), start.den) ||
        sounding.num <= 0)
        return;
    const Fraction writtenEnd = [&] {
        Fraction e = at;
        addFraction(e.num, e.den, written.num, written.den);
        return e;
    }();
    const bool moved = start.num != at.num || start.den != at.den || end.num != writtenEnd.num ||
                       end.den != writtenEnd.den;
    if (!moved && !onGrid)
        return;
    // The note is written only here, so each earlier return leaves it as it was.
    at = start;
    durNum = sounding.num;
    durDen = sounding.den;
    dots = 0;
}
