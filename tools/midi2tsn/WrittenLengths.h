// How a chord is written: the note value and the articulation that give
// the time it sounded, in exact times (written music) or on the grid
// (played music).
#pragma once

#include "tools/midi2tsn/Piece.h"
#include "tools/midi2tsn/ScoreText.h"

#include <cstdint>

namespace midi2tsn {

struct Written {
    uint64_t length;
    Articulation articulation;
};

// The written length and articulation of a chord that sounds s ticks with
// gap ticks to the next start of its voice (0: nothing follows). The chord
// fills the gap when an articulation sounds s of it, give or take the
// tolerance; otherwise it is written shorter and a rest follows.
Written exactWritten(uint64_t s, uint64_t gap, uint32_t division, uint64_t tolerance);

// The same on the grid: a chord held for at least half the time to the next
// start lasts to it, staccato, plain or slurred by how long it was held; a
// shorter one is written with its length on the grid and a rest.
Written gridWritten(const Chord& c, uint64_t gap);

} // namespace midi2tsn
