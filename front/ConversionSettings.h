// The conversion settings ("registers"): the performance values a score does
// not fix. They start at their built-in defaults, are changed by register
// options from the configuration files and the command line, and are handed
// to the translation once, by value.
#pragma once

#include "translate/TranslationSettings.h"

#include <cstdint>

// The translation's values, and how the file is written.
struct ConversionSettings : TranslationSettings {
    // The largest division a Standard MIDI File can carry as ticks per
    // quarter note (bit 15 set would mean a time-code division).
    static constexpr uint16_t maxTicksPerQuarterNote = 0x7FFF;

    uint16_t ticksPerQuarterNote = notation::kDefaultDivision; // the file's division
    int formatZero = 0;                  // 1: merge into one track before writing
};

// Refuses settings with which no sensible file can be made: a division of 0
// or one above 32767, a default tempo of 0, a channel table without any
// enabled channel. Throws FatalError with a message for the user.
void checkSettings(const ConversionSettings& settings);
