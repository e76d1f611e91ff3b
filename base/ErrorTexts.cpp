/*
 * Turns the number carried by an Exception into its explanatory texts, by a binary search over one
 * constant table sorted by identifier. A row pairs an ErrorId with its texts, and a lookup hands
 * out a pointer into the table, so nothing is allocated and the caller frees nothing. A new
 * identifier needs its row at the place its number demands, or the search can miss rows that are
 * there.
 */
#include "base/ErrorTexts.h"

#include <algorithm>
#include <iterator>

namespace {

struct ErrorRow {
    ErrorId id;
    // Rows that give two texts leave advice at its default nullptr. Only IncompleteWrite fills
    // whileReading: its first text speaks of the output file, its second of the log file.
    ErrorTexts texts;
};

// Ascending by identifier. The stream and MIDI-model identifiers from 3 on
// belong to reading files and to sequencer connections; a conversion does
// not meet them, but should one occur it still says what it means.
constexpr ErrorRow kErrors[] = {
    {ErrorId::CannotOpen, {"the output file cannot be created", nullptr}},
    {ErrorId::IncompleteWrite,
     {"the output file could not be written completely (disk full?)",
      "the log file could not be written completely (disk full?)"}},
    {ErrorId::ReadError, {"a file could not be read (read error)", nullptr}},
    {ErrorId::UnexpectedEnd, {"a file ended before all of its data was read", nullptr}},
    {ErrorId::NotOpen, {"a file was used that is not open", nullptr}},
    {ErrorId::CannotSeek, {"a file could not be positioned", nullptr}},
    {ErrorId::CannotTell, {"the position in a file could not be determined", nullptr}},
    {ErrorId::TooLarge,
     {"a time distance, a length or a track is too large for a MIDI file", nullptr}},
    {ErrorId::Channel,
     {"a MIDI channel outside 0 to 15", nullptr, "a channel is 0 to 15 (9 plays drums)"}},
    {ErrorId::Key,
     {"a note outside the MIDI key range 0 to 127", nullptr,
      "the keys reach from c-4 to g6, middle c is c1 (\\oct and \\transpose move them)"}},
    {ErrorId::Velocity,
     {"a loudness (velocity) outside 0 to 127", nullptr,
      "an intensity, also a ramp's target, lies between 0.0 and 1.0"}},
    {ErrorId::Controller, {"a controller number or value above 127", nullptr}},
    {ErrorId::Program,
     {"an instrument (program) number outside 0 to 127", nullptr,
      "a General MIDI program is 0 to 127"}},
    {ErrorId::ChannelPressure, {"a channel pressure above 127", nullptr}},
    {ErrorId::PitchBend, {"a pitch bend value above 16383", nullptr}},
    {ErrorId::TimeCode, {"a time code value above 127", nullptr}},
    {ErrorId::SongPosition, {"a song position above 16383", nullptr}},
    {ErrorId::SongNumber, {"a song number above 127", nullptr}},
    {ErrorId::NoSystemReset,
     {"a sequencer sent something other than a system reset where one was expected", nullptr}},
    {ErrorId::NotMidiFile, {"a file is not a MIDI file (no header chunk of 6 bytes)", nullptr}},
    {ErrorId::NoTrackHeader,
     {"a track of a MIDI file does not begin with its track header", nullptr}},
    {ErrorId::UnknownStatus, {"a MIDI file holds an event of an unknown kind", nullptr}},
    {ErrorId::MetaOutsideFile,
     {"a meta event was used outside a MIDI file (they exist only in files)", nullptr}},
    {ErrorId::ResetInFile,
     {"a system reset was used in a MIDI file (it exists only on a sequencer connection)",
      nullptr}},
    {ErrorId::MetaToSequencer,
     {"a meta event was sent to a sequencer (they exist only in files)", nullptr}},
    {ErrorId::ShortTempo, {"a tempo event holds fewer than 3 bytes", nullptr}},
    {ErrorId::TimeCodeDivision,
     {"a MIDI file counts time in time code frames, which is not supported", nullptr}},
    {ErrorId::TagArgument,
     {"a tag lacks an argument it needs or has one out of range (see the message above)", nullptr}},
};

} // namespace

const ErrorTexts* errorTexts(unsigned long id) {
    // Finds the first row whose identifier is not below id. For 9 that is the row of TooLarge, 10;
    // for 1112 it is the end of the table.
    const ErrorRow* found = std::lower_bound(std::begin(kErrors), std::end(kErrors), id,
                                             [](const ErrorRow& row, unsigned long wanted) {
                                                 // The scoped enum does not convert to a number by
                                                 // itself, hence the cast; comparing as numbers lets
                                                 // id be a value that no enumerator has.
                                                 return static_cast<unsigned long>(row.id) < wanted;
                                             });
    // The end is tested first because there is no row to read there. The equality test then
    // rejects the gaps: 9 stopped at the row of 10 and gives nullptr, while 10 gives the address
    // of its texts, valid for the whole run.
    return found != std::end(kErrors) && static_cast<unsigned long>(found->id) == id ? &found->texts
                                                                                     : nullptr;
}
