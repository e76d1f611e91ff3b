// The arguments of the tag being applied as the tags read them: a text, a
// whole number or a number, with the kind a tag expects. Shared by the
// expander's own tags and the translator's.
#pragma once

#include "base/MString.h"

#include <cfloat>
#include <cstdint>

namespace tagargs {

// Arguments numbered from 1. An argument of another kind than the one asked
// for reads as the empty text or as 0.
MString text(int n);
int32_t integer(int n);
// A decimal or an integer argument as a number.
double number(int n);

// v in single precision; a value beyond its range becomes the largest float
// of its sign, where a plain conversion would be undefined.
inline float singlePrecision(double v) {
    if (v > FLT_MAX)
        return FLT_MAX;
    if (v < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(v);
}

// strtol(text, base 10) of the text from position pos on, with 32-bit
// values: a number beyond them reads as the nearest 32-bit value, as strtol
// gives it with a 32-bit long. 0 when pos lies beyond the text.
int32_t integerFrom(const MString& text, unsigned long pos);

} // namespace tagargs
