// The converter's report of a failed conversion: the explanation of its
// identifier (base/ErrorTexts), worded for the musician who ran it.
#pragma once

#include <cstdint>
#include <cstdio>

// What failed, for every identifier the program throws; nullptr for an
// identifier it never throws.
const char* errorText(unsigned long id);

// The text for a failure that happened while the score was being read: the
// same as errorText, except where the identifier means something else then
// (a write that fails during the reading is one to the log file, since the
// output file is written only afterwards).
const char* errorTextWhileReading(unsigned long id);

// A place in the score, counted as the reader's error messages count it.
struct ScorePosition {
    int32_t line;
    int32_t column;
};

// The line that follows "Error while processing (ID: n)": two blanks, the
// text (or "an unexpected failure") and, when position is given (the failure
// happened while the score was being read), " at line L, char C".
void printErrorExplanation(std::FILE* out, unsigned long id, const ScorePosition* position);

// The same line for a failure of the log file once the score has been read:
// its last lines could not be stored when it was closed.
void printLogErrorExplanation(std::FILE* out, unsigned long id);
