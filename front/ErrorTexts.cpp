/*
 * Turns a failure identifier into the words printed about it. The text lookups and the hint all
 * draw on errorTexts(id), whose null result for an unknown identifier is handled here by each
 * caller. The two print functions write a line to a stream, while failureHint returns its text for
 * the caller to place. No state is kept between calls.
 */
#include "front/ErrorTexts.h"

#include "base/ErrorTexts.h"

#include <cctype>

namespace {

// A note written with an octave where a length was meant: "c8" for the
// eighth note c/8 is octave 8, beyond the keys. The length in its place when
// the octave is such a note value too high for any key, else empty.
std::string octaveMeantAsLength(const std::string& note) {
    std::size_t digits = 0;
    // The cast matters: islower is undefined for a negative char, which a byte above 127 can be.
    while (digits < note.size() && (std::islower(static_cast<unsigned char>(note[digits])) ||
                                    note[digits] == '#' || note[digits] == '&')) {
        ++digits;
    }
    // At least one leading character and one or two after it must be present: "c#16" splits at 2
    // and passes, "c" and "c128" do not.
    if (digits == 0 || digits == note.size() || note.size() - digits > 2) {
        return std::string();
    }
    for (std::size_t i = digits; i < note.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(note[i]))) {
            return std::string();
        }
    }
    const std::string octave = note.substr(digits);
    // "c4" or "c12" ends here, so no length is suggested for it.
    if (octave != "8" && octave != "16" && octave != "32" && octave != "64") {
        return std::string();
    }
    return note.substr(0, digits) + "/" + octave;
}

} // namespace

const char* errorText(unsigned long id) {
    const ErrorTexts* texts = errorTexts(id);
    return texts ? texts->explained : nullptr;
}

const char* errorTextWhileReading(unsigned long id) {
    const ErrorTexts* texts = errorTexts(id);
    // An unknown identifier still yields nullptr, so callers must test the result.
    return texts && texts->whileReading ? texts->whileReading : errorText(id);
}

std::string failureHint(unsigned long id, const FailureCause& cause) {
    if (cause.kind == CauseKind::none || cause.text.empty()) {
        return std::string();
    }
    std::string hint = cause.kind == CauseKind::note ? "the note '" + cause.text + "' at "
                                                     : "the tag " + cause.text + " at ";
    hint += placeText(cause.place);
    const std::string length =
        id == static_cast<unsigned long>(ErrorId::Key) && cause.kind == CauseKind::note
            ? octaveMeantAsLength(cause.text)
            : std::string();
    const ErrorTexts* texts = errorTexts(id);
    // A suggested length replaces the general advice: for "c8" the hint ends in "did you mean
    // c/8?".
    if (!length.empty()) {
        hint += ": did you mean " + length + "?";
    } else if (texts && texts->advice) {
        hint += std::string(": ") + texts->advice;
    }
    return hint;
}

void printLogErrorExplanation(std::FILE* out, unsigned long id) {
    const char* text = errorTextWhileReading(id);
    std::fprintf(out, "  %s\n", text ? text : "an unexpected failure");
}

void printErrorExplanation(std::FILE* out, unsigned long id, const ScorePosition* position) {
    // The position also selects the wording: null means the score was not being read.
    const char* text = position ? errorTextWhileReading(id) : errorText(id);
    std::fprintf(out, "  %s", text ? text : "an unexpected failure");
    if (position) {
        std::fprintf(out, " at line %ld, char %ld", static_cast<long>(position->line),
                     static_cast<long>(position->column));
    }
    std::fprintf(out, "\n");
}
