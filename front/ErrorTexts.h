// The converter's report of a failed conversion: the explanation of its
// identifier (base/ErrorTexts), worded for the musician who ran it.
#pragma once

#include "reader/Reader.h"

#include <cstdint>
#include <cstdio>
#include <string>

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

// The hint after that line, when the note or tag that the reader was handing
// on is known: "the note 'c8' at line 1, char 8: did you mean c/8?" (the
// place above is where the reader stood, often a token further on). Empty
// when nothing is known.
std::string failureHint(unsigned long id, const FailureCause& cause);

// The same line for a failure of the log file once the score has been read:
// its last lines could not be stored when it was closed.
void printLogErrorExplanation(std::FILE* out, unsigned long id);
