// Swing: pairs of notes of a swing length (eighths, for "1/8") played
// long-short. Each pair of swing lengths (a beat, for eighths) keeps its
// place and its length; inside it, time is stretched over the first half and
// pressed over the second, so that the swung point (the second eighth)
// moves to r of the pair:
//
//   straight  |c-------|d-------|      swung  |c----------|d----|
//             0        L        2L            0           2rL   2L
//
// Every note start and end inside the pair moves by the same rule, so a pair
// of eighths becomes long-short, a syncopated quarter starts and ends late,
// a chord moves as one, and sixteenths are swung in proportion: no note ever
// sounds into the next one because of swing. A pair whose first note is a
// triplet (its length is no power-of-two part of the swing length) is
// already uneven and plays as written.
#pragma once

#include "reader/Fraction.h"

#include <cstdint>

class Swing {
public:
    // Ratios are used in steps of 1/kSteps of the pair's time.
    static constexpr int64_t kSteps = 120;

    // The swing in force: pairs of length (a note value) at ratio r (0.5 to
    // 0.8); a ratio of one half is no swing.
    void set(Fraction length, double ratio);
    bool active() const { return length_.num != 0; }

    // A note of the written length (num/den with dots) at time at (both on
    // the music's own clock): its swung time and length. Unchanged when
    // swing leaves it in place; a note on the grid of the swing length comes
    // back with dots = 0 and its sounding length.
    void apply(Fraction& at, int32_t& durNum, int32_t& durDen, int& dots);
    // Where a note starting at t would start (a pair not yet decided
    // swings), or t when that does not fit.
    Fraction startOf(Fraction t) const;

private:
    // Whether the pair holding the time t (index pair) plays straight,
    // decided by its first note.
    bool straight(int64_t pair, bool firstNoteIsTriplet);
    // t moved by the swing of its pair; false when it does not fit.
    bool warp(Fraction& t, int64_t pair) const;

    Fraction length_{0, 1}; // 0: no swing
    int64_t steps_ = kSteps / 2;
    // The latest pairs decided, for the notes of a chord and a note that
    // ends in the pair after its start.
    struct Decided {
        int64_t pair = -1;
        bool straight = false;
    };
    Decided decided_[2];
};
