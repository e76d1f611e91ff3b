// The performance values a score does not fix, at their built-in defaults:
// the conversion settings hand them to the translation, which keeps its own
// copy for the whole conversion.
#pragma once

#include "translate/Dynamic.h"

#include <cstdint>
#include <list>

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

struct TranslationSettings : ArticulationFactors {
    // Number of entries in the channel table: MIDI channels 0 to 15.
    static constexpr int channelCount = 16;

    uint16_t defaultTempo = 100;   // quarter notes per minute
    float defaultIntensity = 0.8f; // 0.0 ... 1.0
    // 1: the translation may give the channel to a sequence. Channel 10 (the
    // percussion channel, 0-based) is left out by default.
    int channelUsage[channelCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1};
    int multipleTempi = 0;       // 1: sequences may keep tempi of their own
    std::list<Dynamic> dynamics; // named markings, in the order they were read
};
