// The score model: what a score means as written music, read from the same
// reader actions as the translation to MIDI, for the MusicXML writer and any
// other reader of notation. Times and lengths are exact fractions of a whole
// note (a quarter note is 1/4), counted from the start of the sequence; the
// notes of ornaments take no time.
#pragma once

#include "notation/Rational.h"

#include <cstdint>
#include <string>
#include <vector>

namespace notation {

// Marks written on a note, one bit each.
enum Mark : uint16_t {
    kStaccato = 1 << 0,
    kTenuto = 1 << 1,
    kAccent = 1 << 2,
    kMarcato = 1 << 3,
    kFermata = 1 << 4,
    kCue = 1 << 5,
    kGrace = 1 << 6,      // a grace note: its length is only its written value
    kShortGrace = 1 << 7, // ... played quickly before its main note (acciaccatura), slashed
    kSlash = 1 << 8,      // a rest under a chord symbol: a rhythm slash on a staff of symbols
    kTieStart = 1 << 9,   // tied to the next note of its key
    kTieStop = 1 << 10,   // tied from the one before
    kChord = 1 << 11,     // joins the chord of the note before it
    kDrum = 1 << 12,      // an unpitched drum: its key is the instrument
};

// The ornament that decorates a main note.
enum class Ornament : uint8_t { None, Trill, Mordent, InvertedMordent, Turn, InvertedTurn };

// A lyric syllable: a word alone, or one of a word sung over several
// notes (written with a hyphen after each syllable but the last: "Hal-"
// "le-" "lu").
struct Lyric {
    enum class Syllabic : uint8_t { Single, Begin, Middle, End };
    std::string text; // without its hyphen
    Syllabic syllabic = Syllabic::Single;
};

// The direction of a note's stem: as the staff position gives it, or
// forced (\stemsUp, \stemsDown).
enum class Stem : uint8_t { Auto, Up, Down };

// A note, or a rest (key -1).
struct Note {
    Rational start;
    Rational length;
    int16_t key = -1;   // MIDI key, -1 for a rest
    uint16_t marks = 0; // Mark bits
    uint16_t lane = 0;  // the voice within its sequence, from 0
    Ornament ornament = Ornament::None;
    uint8_t tremolo = 0; // tremolo strokes as beams through the stem (1..8), 0 none
    // The slurs that begin and end on this note, by their numbers: bit k-1
    // for slur k, the slur's nesting depth (1 the outermost).
    uint8_t slurStarts = 0;
    uint8_t slurStops = 0;
    int16_t cents = 0;  // a microtonal bend, in hundredths of a semitone
    int32_t lyric = -1; // index into Sequence::lyrics, -1 none
    // Beams: 0 as the beats group the notes, -1 none (\beamsOff), above 0
    // the \beam range the note belongs to (its notes beamed together).
    int32_t beam = 0;
    Stem stem = Stem::Auto;
};

// Something written at a point of a sequence that is not a note.
struct Direction {
    enum class Kind : uint8_t {
        Tempo,      // text, perMinute (quarter notes a minute, 0 none), beat
        Words,      // text
        Dynamic,    // text: a dynamic mark (p, mf, ...)
        WedgeStart, // number: 1 crescendo, 2 diminuendo
        WedgeStop,
        DashesStart, // text (accel., rit.)
        DashesStop,
        Rehearsal,   // text
        Key,         // number: sharps (>0) or flats (<0); minor
        Meter,       // beats, beatType
        Clef,        // text: treble, bass, alto, tenor, treble-8vb, percussion
        Swing,       // beats: first of the pair, beatType: second; text: the note value
        RepeatBegin, // number: times (0 none)
        RepeatEnd,   // number: times
        EndingStart, // text: the pass numbers "1, 3"
        EndingStop,
        Barline, // text: light-light, light-heavy, regular
        Harmony, // text: a chord symbol ("Am7", "F/A", "N.C.")
    };
    Rational time;
    Kind kind = Kind::Words;
    int32_t number = 0;
    int32_t beats = 0;
    int32_t beatType = 0;
    bool minor = false;
    double perMinute = 0.0;
    Rational beat{1, 4}; // the note value of the tempo
    std::string text;
};

// One sequence of the score: its notes in the order written, each in its
// lane; the notes of one lane never overlap.
struct Sequence {
    std::string title;
    std::string instrument;
    int program = -1;    // -1: none given
    int channel = 0;     // 0..15
    int32_t staffId = 0; // \staff's id; sequences of one id share a part (0: none)
    bool hasStaff = false;
    bool drums = false;       // every note a drum (\drums)
    bool walkingBass = false; // has chord symbols played as a walking bass (\chords<"walk">)
    int lanes = 1;
    Rational end; // the time after its last note or rest
    std::vector<Note> notes;
    std::vector<Direction> directions;
    std::vector<Lyric> lyrics;
    // The times of its repeat signs and their counts, in the order written:
    // the parts of one score must agree to show them as repeats.
    std::vector<Rational> repeats;
    // Where its first bar line stands (-1: it has none).
    Rational firstBarLine{-1, 1};
};

// Sequences written on one staff: a part of the score.
struct Part {
    std::vector<std::size_t> sequences; // indexes into Score::sequences
    std::string name;
    int program = -1;
    int channel = 0;
    bool percussion = false;
    // A staff of chord symbols only: the rests under them are rhythm
    // slashes, as on a lead sheet.
    bool slashes = false;
    // What the part begins with when its own sequences do not say: the key
    // of the score's opening sequence, and a clef for the notes' range.
    int openingKey = 0;
    bool openingMinor = false;
    std::string openingClef = "treble";
};

struct Score {
    std::string title;
    std::string composer;
    std::vector<Sequence> sequences;
    std::vector<Part> parts;
    int notes = 0; // notes and rests of all sequences
    // The sequences with notes repeat differently: their repeats cannot be
    // written as repeat signs of the whole score.
    bool repeatsDiffer = false;
    // The length of an upbeat before the first full bar, as the bar lines
    // of the score show it (0: none).
    Rational upbeat;
    // A repeat begins inside another: repeat signs do not nest.
    bool repeatsNest = false;
};

} // namespace notation
