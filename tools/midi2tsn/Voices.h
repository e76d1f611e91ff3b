// The notes of a part as read from the file, and how they become chords
// and voices: the grid that played notes go onto, chords of the notes that
// start together, and voices of the chords that follow one another.
#pragma once

#include "tools/midi2tsn/Piece.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace midi2tsn {

struct RawNote {
    uint64_t on;
    uint64_t off;
    unsigned char key;
    unsigned char velocity;
};

// A part's notes before they are made chords and voices.
struct RawPart {
    size_t track;
    unsigned char channel;
    std::vector<RawNote> notes;
    std::vector<PartEvent> events;
};

// The grid of one beat: how many steps a quarter note has there.
class Grid {
public:
    Grid(const Piece& piece, int grid) : division_(piece.division), grid_(grid) {}

    // Chooses each beat's grid from the starts that fall into it.
    void learn(const std::vector<uint64_t>& starts);

    uint64_t step(uint64_t t) const;

    uint64_t snap(uint64_t t) const;

private:
    static double distance(uint64_t t, uint64_t step);

    uint64_t division_;
    int grid_;
    std::vector<uint64_t> triplets_; // sorted beats on the triplet grid
};

// Makes chords of the notes and puts them into voices.
void splitVoices(RawPart& raw, Part& part, bool exact, const Grid& grid, Piece& piece);

} // namespace midi2tsn
