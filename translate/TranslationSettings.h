// The performance values a score does not fix, at their built-in defaults:
// the conversion settings hand them to the translation, which keeps its own
// copy for the whole conversion.
#pragma once

#include "base/NotationDefaults.h"
#include "translate/Dynamic.h"

#include <cstdint>
#include <list>

struct TranslationSettings : ArticulationFactors {
    // Number of entries in the channel table: MIDI channels 0 to 15.
    static constexpr int channelCount = 16;

    uint16_t defaultTempo = notation::kDefaultTempo;
    float defaultIntensity = notation::kDefaultIntensity;
    // 1: the translation may give the channel to a sequence. Channel 10 (the
    // percussion channel, 0-based) is left out by default.
    int channelUsage[channelCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1};
    int multipleTempi = 0;       // 1: sequences may keep tempi of their own
    std::list<Dynamic> dynamics; // named markings, in the order they were read
    // The score is also written as sheet music (tsn2xml): the layout tags
    // that the page shows are not warned about as unsupported.
    bool sheetMusic = false;
};
