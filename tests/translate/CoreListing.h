// Test helpers of the translator: tracks rendered as text listings, a
// harness that drives the translator's operations the way the reader does,
// and whole conversions of small scores.
#pragma once

#include "midi/Midi.h"
#include "translate/TranslationSettings.h"
#include "translate/Translator.h"

#include <string>
#include <vector>

namespace coretest {

// One line per event: "delta on ch key vel", "delta off ch key vel",
// "delta cc ch control value", "delta program ch p", "delta bend ch value",
// "delta tempo microseconds", "delta meta type text".
std::vector<std::string> listing(const MidiTrackChunk& track);
// The lines of the note-ons and note-offs only.
std::vector<std::string> notes(const MidiTrackChunk& track);

// A Midi and a translator with the default settings and a division of 480,
// ready for beginScore.
struct Harness {
    explicit Harness(uint16_t division = 480);
    ~Harness();
    Midi midi;
    MidiTranslator translator;
    TranslatorState& state;

    // beginScore and beginSequence.
    void start();
    // A note: name 0..11 (c = 0) or -1 for a rest, in octave 1 unless said
    // otherwise, at start num/den.
    void note(int name, int32_t durNum, int32_t durDen, int32_t timeNum, int32_t timeDen,
              int dots = 0, int octave = 1, int accidentals = 0);
    // The track of sequence n (1 = first sequence).
    const MidiTrackChunk& sequence(size_t n) const { return midi[n]; }
};

} // namespace coretest

namespace coretest {

// The defaults of the program, with a division of 480.
struct Settings : TranslationSettings {
    uint16_t division = 480;
};

// A whole conversion of a small score through na_parse, with its log and its
// failure.
struct Conversion {
    Midi midi;
    int parsed = 0;
    unsigned long failure = 0; // identifier of the Exception, 0 when none
    std::string log;

    // Listing of sequence n's track (1 = the first sequence) in the form of
    // listing(); empty when there is no such track.
    std::vector<std::string> track(size_t n = 1) const;
    // Only its note-ons and note-offs.
    std::vector<std::string> notes(size_t n = 1) const;
    // The data bytes of the meta events of the given type in sequence n.
    std::vector<std::vector<int>> metaBytes(unsigned char type, size_t n = 1) const;
};

// Converts the score text, written into a temporary file, with na_parse,
// its log going to a file of its own.
Conversion convert(const std::string& score, const Settings& settings = Settings());

// True when every note-on of the track is ended by a note-off of its channel
// and key, and no note-off comes without a sounding note.
bool notesBalanced(const MidiTrackChunk& track);

} // namespace coretest
