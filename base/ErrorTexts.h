// What each error identifier means, explained to the musician who ran the
// converter (the programs that read MIDI files give these explanations too,
// or words of their own).
#pragma once

#include "base/ErrorId.h"

struct ErrorTexts {
    // The converter's explanation.
    const char* explained;
    // The explanation when the failure happened while the score was being
    // read, where the identifier means something else; nullptr: the same.
    const char* whileReading;
    // What mends it, said after the note or tag at fault is named; nullptr:
    // only the name and the place.
    const char* advice = nullptr;
};

// The texts of an identifier; nullptr for a number that is no identifier.
const ErrorTexts* errorTexts(unsigned long id);
