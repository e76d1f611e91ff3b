// Where the bars of a piece fall and which key signature is in force, at
// each of its times: what the score writer asks while it writes a voice.
#pragma once

#include "tools/midi2tsn/Piece.h"

#include <cstdint>
#include <vector>

namespace midi2tsn {

// The ticks of a bar of the meter, at division ticks to the quarter note.
uint64_t barLengthOf(const MeterChange& m, uint32_t division);

// Where the bars fall: a meter holds from its change to the next one. A
// change at a bar line starts its bars there; a change inside a bar makes
// that bar last whole bars of the new meter from where it began (so tsn2midi
// counts it: a bar is measured by the meter in force at its closing bar
// line).
class Bars {
public:
    // The bars of the meters; the first bar an upbeat of that length when
    // it is not 0.
    Bars(const std::vector<MeterChange>& meters, uint32_t division, uint64_t upbeat = 0);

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
    // Where the bar ends when t lies more than a bar of the new meter into a
    // bar in which the meter changes (a last bar that long would be too
    // long for tsn2midi, not an incomplete one); otherwise 0.
    uint64_t longBarEnd(uint64_t t) const;

private:
    struct Segment {
        uint64_t start;
        uint64_t length;
        uint64_t firstBar;
        uint64_t meterBar = 0; // of a bar in which the meter changes: the new meter's bar
    };
    const Segment& segmentOf(uint64_t t) const;
    std::vector<Segment> segments_;
    std::vector<uint64_t> changes_; // the times of the changes after the start
};

// The upbeat a piece starts with, when the notes say it: a MIDI file has
// its bars from the start, so a tune that begins with an upbeat has its
// notes over the bar lines there, and a reading with a short first bar
// clearly fewer. 0 when the bars begin at the start.
uint64_t upbeatOf(const Piece& piece);

// The key signature in force at each time.
class Keys {
public:
    explicit Keys(const std::vector<KeyChange>& keys) : keys_(keys) {}
    KeyChange at(uint64_t t) const;
    const std::vector<KeyChange>& changes() const { return keys_; }

private:
    const std::vector<KeyChange>& keys_;
};

} // namespace midi2tsn
