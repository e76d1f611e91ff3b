// The General MIDI percussion map by name: the 47 instruments of keys 35 to
// 81 that every GM synthesizer plays on channel 10, each with one short name
// (what a drum part is written in) and longer aliases. Inside a \drums range
// these names take the place of pitch names; midi2tsn writes channel-10 keys
// with the short names.
#pragma once

#include <string_view>

struct DrumName {
    int key;                    // 35..81
    std::string_view shortName; // bd, sn, hh ...
    std::string_view aliases;   // longer names, separated by spaces
    std::string_view title;     // the instrument as General MIDI names it
};

// The lowest and highest key with a General MIDI percussion instrument.
constexpr int kFirstDrumKey = 35;
constexpr int kLastDrumKey = 81;

// The key of a drum name (short name or alias), or -1 when it names none.
int drumKey(std::string_view name);

// The row of a key, or nullptr outside 35..81.
const DrumName* drumOfKey(int key);

// The nearest drum name to a word that is none (for "did you mean"), or an
// empty view when none is near.
std::string_view nearestDrumName(std::string_view word);

// Every row, in the order of their keys.
const DrumName* drumTableBegin();
const DrumName* drumTableEnd();
