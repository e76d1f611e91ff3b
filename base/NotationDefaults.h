// The performance values that a score and the command line leave open, at
// their built-in defaults. The converter starts from them, and midi2tsn
// writes its scores for them, so that a score it writes converts back to the
// same music.
#pragma once

#include <cstdint>

// The factors of the articulations, in the order na_parse takes them.
struct ArticulationFactors {
    float defaultFactor = 0.8f; // sounding length of notes without articulation
    float staccatoFactor = 0.5f;
    float tenutoFactor = 0.95f;
    float slurFactor = 1.0f;
    float fermataFactor = 2.0f; // length of a held note
    float accentFactor = 1.1f;  // loudness of accented notes
    float marcatoFactor = 1.2f;
};

namespace notation {

constexpr uint16_t kDefaultDivision = 2880; // ticks per quarter note: 64 * 9 * 5
constexpr uint16_t kDefaultTempo = 100;     // quarter notes per minute
constexpr float kDefaultIntensity = 0.8f;   // 0.0 ... 1.0

} // namespace notation
