// Pitches spelled for a key: the black keys as sharps in sharp keys and as
// flats in flat keys; in C major as C#, E&, F#, G# and B&.
#pragma once

#include <string_view>

namespace notation {

struct Pitch {
    int step = 0;   // 0 C, 1 D, 2 E, 3 F, 4 G, 5 A, 6 B
    int alter = 0;  // semitones: -1 flat, +1 sharp
    int octave = 4; // 4 holds middle C
};

Pitch spell(int key, int sharps);
// The alteration that a key of that many sharps (flats below 0) gives a step.
int keyAlteration(int step, int sharps);
std::string_view stepName(int step);

// Where a General MIDI drum stands on the five-line percussion staff, as
// drum parts are commonly written: the bass drum in the bottom space, the
// snare on the third space, cymbals above the staff with crossed heads.
struct DrumPlace {
    int step = 0;
    int octave = 5;
    const char* notehead = "normal";
};
DrumPlace drumPlace(int key);

} // namespace notation
