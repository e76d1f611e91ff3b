// The conversion settings ("registers"): the performance values a score does
// not fix. They start at their built-in defaults, are changed by register
// options from the configuration files and the command line, and are handed
// to the translation once, by value.
#pragma once

#include "translate/Dynamic.h"

#include <cstdint>
#include <list>

struct ConversionSettings {
    // Number of entries in the channel table: MIDI channels 0 to 15.
    static constexpr int channelCount = 16;
    // The largest division a Standard MIDI File can carry as ticks per
    // quarter note (bit 15 set would mean a time-code division).
    static constexpr uint16_t maxTicksPerQuarterNote = 0x7FFF;

    uint16_t defaultTempo = 100;         // quarter notes per minute
    uint16_t ticksPerQuarterNote = 2880; // 64 * 9 * 5, the file's division
    float defaultIntensity = 0.8f;       // 0.0 ... 1.0
    int formatZero = 0;                  // 1: merge into one track before writing
    // 1: the translation may give the channel to a sequence. Channel 10 (the
    // percussion channel, 0-based) is left out by default.
    int channelUsage[channelCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1};
    int multipleTempi = 0;       // 1: sequences may keep tempi of their own
    std::list<Dynamic> dynamics; // named markings, in the order they were read
    float defaultFactor = 0.8f;  // sounding length of notes without articulation
    float staccatoFactor = 0.5f;
    float slurFactor = 1.0f;
    float tenutoFactor = 0.95f;
    float fermataFactor = 2.0f;
    float accentFactor = 1.1f;
    float marcatoFactor = 1.2f;
};

// Refuses settings with which no sensible file can be made: a division of 0
// or one above 32767, a default tempo of 0, a channel table without any
// enabled channel. Throws FatalError with a message for the user.
void checkSettings(const ConversionSettings& settings);
