/*
 * Turns a failure identifier into the line the user sees, choosing between the two wordings of its
 * errorTexts entry by whether the score was still being read.
 */
#include "front/ErrorTexts.h"

#include "base/ErrorTexts.h"

const char* errorText(unsigned long id) {
    const ErrorTexts* texts = errorTexts(id);
    return texts ? texts->explained : nullptr;
}

const char* errorTextWhileReading(unsigned long id) {
    const ErrorTexts* texts = errorTexts(id);
    // An entry without a reading text falls back to its general one; an unknown identifier gives
    // nullptr, which both printers replace before it reaches %s.
    return texts && texts->whileReading ? texts->whileReading : errorText(id);
}

void printLogErrorExplanation(std::FILE* out, unsigned long id) {
    const char* text = errorTextWhileReading(id);
    std::fprintf(out, "  %s\n", text ? text : "an unexpected failure");
}

void printErrorExplanation(std::FILE* out, unsigned long id, const ScorePosition* position) {
    const char* text = position ? errorTextWhileReading(id) : errorText(id);
    std::fprintf(out, "  %s", text ? text : "an unexpected failure");
    if (position) {
        std::fprintf(out, " at line %ld, char %ld", static_cast<long>(position->line),
                     static_cast<long>(position->column));
    }
    std::fprintf(out, "\n");
}
