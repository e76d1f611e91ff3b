// What each error identifier means, in the words of the two programs: the
// converter explains a failure to the musician who ran it, mididump names
// what it found wrong in a file in a few words.
#pragma once

#include "base/ErrorId.h"

struct ErrorTexts {
    // The converter's explanation.
    const char* explained;
    // The explanation when the failure happened while the score was being
    // read, where the identifier means something else; nullptr: the same.
    const char* whileReading;
    // mididump's words for a file it cannot read; nullptr: a failure it
    // only calls a read failure.
    const char* brief;
};

// The texts of an identifier; nullptr for a number that is no identifier.
const ErrorTexts* errorTexts(unsigned long id);
