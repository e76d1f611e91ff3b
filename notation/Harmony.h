// Chord symbols as MusicXML's harmony: the root and slash bass spelled as
// they were written, the kind the chord's intervals make (major, minor-
// seventh, dominant-ninth ...) with the symbol's own text for it, and the
// notes beyond the kind as added or altered degrees.
#pragma once

#include <string>
#include <vector>

namespace notation {

struct HarmonyDegree {
    int value = 0; // 2..13: the degree above the root
    int alter = 0; // -1, 0, +1
    const char* type = "add";
};

struct Harmony {
    bool noChord = false; // N.C.
    int rootStep = 0;     // 0 C ... 6 B
    int rootAlter = 0;
    bool hasBass = false;
    int bassStep = 0;
    int bassAlter = 0;
    const char* kind = "major"; // MusicXML's kind-value
    std::string kindText;       // what the symbol writes after the root
    std::vector<HarmonyDegree> degrees;
};

// The harmony of a symbol as \chords reads it ("Am7", "F/A", "Bb13",
// "N.C."); a symbol that is not understood is the triad the music plays
// for it.
Harmony harmonyOf(const std::string& symbol);

} // namespace notation
