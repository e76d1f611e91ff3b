// Test helpers of the translator: tracks rendered as text listings, and a
// harness that drives the translator's operations the way the reader does.
#pragma once

#include "midi/Midi.h"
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

// A Midi and a translator with the default settings (division 480, tempo
// 100, intensity 0.8, every channel but channel 10 enabled, the articulation
// factors 0.8, 0.5, 0.95, 1.0, 2.0, 1.1, 1.2), ready for beginScore.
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

// Settings handed to na_parse by convert(); the defaults of the program,
// with a division of 480 and no log stream.
struct Settings {
    uint16_t division = 480;
    uint16_t tempo = 100;
    float intensity = 0.8f;
    int channels[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1};
    int multipleTempi = 0;
    FileIO* log = nullptr;
    float factors[7] = {0.8f, 0.5f, 0.95f, 1.0f, 2.0f, 1.1f, 1.2f};
};

struct Conversion {
    int result = 0;
    Midi midi;
};

// Writes score into a temporary .tsn file and converts it with na_parse.
// Exceptions of the translation pass through.
void convert(const std::string& score, Conversion& out, const Settings& settings = Settings());

// True when every note-on of the track is ended by a note-off of its channel
// and key, and no note-off comes without a sounding note.
bool notesBalanced(const MidiTrackChunk& track);

} // namespace coretest
