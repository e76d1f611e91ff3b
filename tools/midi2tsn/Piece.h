// The music of a MIDI file as the score writer needs it: the parts (one per
// track and channel that has notes), each split into voices of chords that
// follow one another without overlapping, and the events that belong to the
// whole piece (tempo, meter, key, texts of tracks without notes). Times are
// absolute ticks at the division the score will be converted with.
#pragma once

#include "base/NotationDefaults.h"

#include "tools/midi2tsn/ChordKeys.h"
#include "tools/midi2tsn/Midi2tsn.h"

#include <cstdint>
#include <string>
#include <vector>

namespace midi2tsn {

// General MIDI plays drums on channel 10 (9 counted from 0).
constexpr unsigned char kDrumChannel = 9;

// Notes that start together, end together and are equally loud.
struct Chord {
    uint64_t on = 0;
    uint64_t off = 0;    // where they stop sounding
    uint64_t played = 0; // the sounding length as played, before the grid
    unsigned char velocity = 0;
    ChordKeys keys; // low to high
};

struct Voice {
    std::vector<Chord> chords; // in time order, each ending by the next start
};

// A tag-worthy event of a track: a text or a program change.
struct PartEvent {
    enum Kind {
        titleText,
        composerText,
        lyricText,
        markText,
        plainText,
        instrumentText,
        programChange,
        pitchBend
    };
    uint64_t tick = 0;
    Kind kind = plainText;
    std::string text;
    unsigned char program = 0;
    uint16_t bend = 8192; // of a pitch bend: 0 to 16383, 8192 the pitch as written
};

struct Part {
    size_t track = 0;
    unsigned char channel = 0;
    std::vector<PartEvent> events; // in time order
    std::vector<Voice> voices;
};

struct TempoChange {
    uint64_t tick = 0;
    uint32_t microsecondsPerQuarter = 500000;
    std::string text;
};

struct MeterChange {
    uint64_t tick = 0;
    unsigned numerator = 4;
    unsigned denominatorPower = 2;
};

struct KeyChange {
    uint64_t tick = 0;
    int sharps = 0;
    bool minor = false;
};

struct Piece {
    uint32_t division = notation::kDefaultDivision; // ticks per quarter note of the score
    std::vector<Part> parts;
    std::vector<TempoChange> tempi;
    std::vector<MeterChange> meters;
    std::vector<KeyChange> keys;
    std::vector<PartEvent> texts; // of tracks without notes
    std::vector<std::string> warnings;
    size_t moved = 0; // notes whose start the grid moved
    bool exact = true;
    // In exact times, how far a sounding length may miss an articulation:
    // a file of fewer ticks than the score cannot say it more closely.
    uint64_t tolerance = 0;
    // Whether a very short note off the grid right before a note on it is a
    // grace note: in written files of fewer ticks than the score's.
    // tsn2midi's own files keep every tick.
    bool graces = false;
};

// Throws ConversionFailure when the file cannot be made a score.
Piece readPiece(const Midi& midi, const Midi2tsnOptions& options);

struct ConversionFailure {
    std::string message;
};

} // namespace midi2tsn
