// Where the bars of a piece fall and which key signature is in force, at
// each of its times: what the score writer asks while it writes a voice.
#pragma once

#include "tools/midi2tsn/Piece.h"

#include <cstdint>
#include <vector>

namespace midi2tsn {

// Where the bars fall: a meter holds from its change to the next one. A
// change at a bar line starts its bars there; a change inside a bar makes
// that bar last whole bars of the new meter from where it began (so tsn2midi
// counts it: a bar is measured by the meter in force at its closing bar
// line).
class Bars {
public:
    Bars(const std::vector<MeterChange>& meters, uint32_t division);

    uint64_t barOf(uint64_t t) const;
    uint64_t nextBarLine(uint64_t t) const;
    // The next bar line or change of meter after t: a note or rest that
    // goes on over it is split there, so that the change stands in its
    // place.
    uint64_t nextBreak(uint64_t t) const;
    uint64_t barStart(uint64_t t) const;
    bool isBarLine(uint64_t t) const;
    uint64_t barLength(uint64_t t) const { return segmentOf(t).length; }
    uint64_t segmentEnd(uint64_t t) const;

private:
    struct Segment {
        uint64_t start;
        uint64_t length;
        uint64_t firstBar;
    };
    const Segment& segmentOf(uint64_t t) const;
    std::vector<Segment> segments_;
    std::vector<uint64_t> changes_; // the times of the changes after the start
};

// The key signature in force at each time.
class Keys {
public:
    explicit Keys(const std::vector<KeyChange>& keys) : keys_(keys) {}
    KeyChange at(uint64_t t) const;

private:
    const std::vector<KeyChange>& keys_;
};

} // namespace midi2tsn
