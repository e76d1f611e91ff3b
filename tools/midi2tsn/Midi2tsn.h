// midi2tsn: a Standard MIDI File turned into a TSN score that tsn2midi turns
// back into the same music. The conversion works on the MIDI model in memory
// and gives the score as text; reading and writing files is the program's
// business (midi2tsn_main.cpp), so that other front ends (the playground)
// can convert bytes they hold.
#pragma once

#include "base/NotationDefaults.h"

#include "midi/Midi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Midi2tsnOptions {
    // Where note starts are put. gridAuto: exact when the music lies on a
    // fine grid (1/64 notes and their triplets), otherwise every beat on the
    // nearer of the sixteenth and the eighth-triplet grid. gridExact: always
    // exact, whatever the timing. Above 0: a fixed grid of that many notes
    // to the whole note (16 sixteenths, 12 eighth triplets, ...).
    static constexpr int gridAuto = -1;
    static constexpr int gridExact = 0;
    int grid = gridAuto;
    // The ticks per quarter note the score will be converted with
    // (tsn2midi's -st register; 2880 unless changed there).
    uint32_t scoreDivision = notation::kDefaultDivision;
};

// What a musician may want to know about the score written.
struct Midi2tsnStats {
    size_t notes = 0;       // notes written (chord members count one each)
    size_t sequences = 0;   // sequences in the score
    size_t tags = 0;        // tags written
    size_t ties = 0;        // notes tied to the one before (over a bar line)
    size_t accidentals = 0; // accidentals against the key signature in force
    size_t quantised = 0;   // notes whose start was moved onto the grid
    bool exact = true;      // false when the grid was used
};

struct Midi2tsnResult {
    bool ok = false;
    std::string tsn;                   // the score, when ok
    std::string error;                 // why not, when not ok
    std::vector<std::string> warnings; // what the score cannot say exactly
    Midi2tsnStats stats;
};

// Limits that keep a hostile file from taking unbounded time or memory.
constexpr size_t kMidi2tsnMaxFileBytes = size_t(64) << 20;
constexpr size_t kMidi2tsnMaxNotes = size_t(4) << 20;

Midi2tsnResult midiToTsn(const Midi& midi, const Midi2tsnOptions& options);
// The same for the bytes of a Standard MIDI File held in memory (a file
// dropped onto a page, say): a file that cannot be read gives the reason.
Midi2tsnResult midiBytesToTsn(const unsigned char* data, size_t size,
                              const Midi2tsnOptions& options);
// The same for bytes it takes over, and lets go once they are read.
Midi2tsnResult midiBytesToTsn(std::vector<unsigned char>&& bytes, const Midi2tsnOptions& options);

// The text for an identifier thrown while a MIDI file was read.
std::string midiReadFailure(unsigned long id);
