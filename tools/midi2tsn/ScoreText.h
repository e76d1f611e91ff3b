// Writing TSN: note names spelled for the key, lengths as TSN fractions,
// loudness as intensities, bar lines where the bars fall. Every length and
// loudness is chosen so that tsn2midi's arithmetic (exact fractions of the
// whole note, ticks truncated, sounding factors in single precision) gives
// back the ticks and velocities asked for.
#pragma once

#include "tools/midi2tsn/Piece.h"

#include <cstdint>
#include <string>
#include <vector>

namespace midi2tsn {

// The articulations by the sounding factor tsn2midi gives them.
enum class Articulation { plain, staccato, tenuto, slur };
float soundingFactor(Articulation a);
// How long a note of the written length sounds with the factor.
uint64_t soundingTicks(uint64_t written, float factor);

// The length as TSN writes it ("/4", "/8.", "*3/16"), at division ticks to
// the quarter note; empty when the length is 0.
std::string lengthText(uint64_t ticks, uint32_t division);

// The intensity that tsn2midi plays with this velocity, as short a decimal
// as will do ("0.8" for 101).
std::string intensityText(unsigned char velocity);

// The note name with its accidental and octave, spelled for a key of that
// many sharps (flats below 0) and mode; accidental is set when the spelling
// goes against the key signature.
std::string noteName(unsigned char key, int sharps, bool minor, bool& accidental, int& octave);

// The TSN name of a key signature ("G", "e", "H&").
std::string keyName(int sharps, bool minor);

} // namespace midi2tsn
