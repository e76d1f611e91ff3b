#include "front/ErrorTexts.h"

#include <algorithm>
#include <iterator>

namespace {

struct ErrorEntry {
    unsigned long id;
    const char* text;
};

// Ascending by identifier. The stream and MIDI-model identifiers from 3 on
// belong to reading files and to sequencer connections; a conversion does
// not meet them, but should one occur it still says what it means.
constexpr ErrorEntry kErrors[] = {
    {1, "the output file cannot be created"},
    {2, "the output file could not be written completely (disk full?)"},
    {3, "a file could not be read (read error)"},
    {4, "a file ended before all of its data was read"},
    {5, "a file was used that is not open"},
    {6, "a file could not be positioned"},
    {7, "the position in a file could not be determined"},
    {10, "a time distance, a length or a track is too large for a MIDI file"},
    {11, "a MIDI channel outside 0 to 15"},
    {12, "a note outside the MIDI key range 0 to 127"},
    {13, "a loudness (velocity) outside 0 to 127"},
    {18, "a controller number or value above 127"},
    {20, "an instrument (program) number outside 0 to 127"},
    {22, "a channel pressure above 127"},
    {24, "a pitch bend value above 16383"},
    {26, "a time code value above 127"},
    {28, "a song position above 16383"},
    {30, "a song number above 127"},
    {33, "a sequencer sent something other than a system reset where one was expected"},
    {34, "a file is not a MIDI file (no header chunk of 6 bytes)"},
    {35, "a track of a MIDI file does not begin with its track header"},
    {36, "a MIDI file holds an event of an unknown kind"},
    {38, "a meta event was used outside a MIDI file (they exist only in files)"},
    {39, "a system reset was used in a MIDI file (it exists only on a sequencer connection)"},
    {45, "a meta event was sent to a sequencer (they exist only in files)"},
    {46, "a tempo event holds fewer than 3 bytes"},
    {47, "a MIDI file counts time in time code frames, which is not supported"},
    {1111, "a tag lacks an argument it needs or has one out of range (see the message above)"},
};

constexpr unsigned long kIncompleteWrite = 2;

} // namespace

const char* errorText(unsigned long id) {
    const ErrorEntry* found = std::lower_bound(
        std::begin(kErrors), std::end(kErrors), id,
        [](const ErrorEntry& entry, unsigned long wanted) { return entry.id < wanted; });
    return found != std::end(kErrors) && found->id == id ? found->text : nullptr;
}

const char* errorTextWhileReading(unsigned long id) {
    if (id == kIncompleteWrite) {
        return "the log file could not be written completely (disk full?)";
    }
    return errorText(id);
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
