// The texts of \meter, \key and \tempo read for the page, by the same rules
// as the translation reads them.
#pragma once

#include "notation/Rational.h"

#include <cstdint>
#include <string>

namespace notation {

// "n/m": true with the beats (1..255) and the note value (a power of two; a
// denominator that is none is the next lower power, below 1 it is 1).
bool meterFromText(const std::string& text, int32_t& beats, int32_t& beatType);
// A key's name: its sharps (>0) or flats (<0) and whether it is minor; C
// major for a name that is no key (false).
bool keyFromName(const std::string& name, int32_t& sharps, bool& minor);
// "x/y=n": the beat x/y and n of them a minute, when that gives 1 to 65535
// quarter notes a minute.
bool tempoFromText(const std::string& text, Rational& beat, double& perMinute);

} // namespace notation
