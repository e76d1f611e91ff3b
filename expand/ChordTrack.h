// ChordTrack: chord symbols that play. Inside \chords<"pattern">( ... ) a
// lead sheet's symbols, written as events with lengths ("C"/2 "Am7" |
// "F/A" "G7sus4"), become the notes of an accompaniment:
//
//   block    the chord held for the symbol's length, over its bass
//   comp     the chord struck on every beat, over the bass held
//   up       the chord broken upward in half beats, over the bass
//   down     ... broken downward
//   alberti  lowest, highest, middle, highest, in half beats
//   oompah   the bass on the strong beats, the chord on the others
//   strum    the chord on every beat, its notes a little apart from low to
//            high, over the bass
//   walk     a walking bass: one chord tone a beat, the bass first
//
// Any other name is a motif of the score (\motif<"name">( ... )) written
// over the chord degrees of C: c is the root, e the third, g the fifth, h
// the seventh, d the ninth, f the eleventh (or fourth), a the sixth; c1 is
// the root in the octave from middle c up, c0 an octave lower. Each chord
// plays the motif's rhythm with its own tones, again and again over its
// length, the motif running on from the bar line as the beats do.
//
// The beats are the meter's (a quarter in 4/4, a dotted quarter in 6/8; a
// quarter without a meter), counted from the last bar line: a change in the
// middle of a bar takes effect at its place, a symbol off the beat is struck
// where it stands and then on the beats. The chords are
// voiced in close position from the g below middle c up (a second argument
// moves them by octaves), each in the inversion nearest the chord before;
// the bass lies from the c two octaves below middle c up.
//
// It stands in front of the score expander, so the notes it makes are
// transposed, swung, repeated and kept in motifs like written ones, and the
// translator gives them the loudness and articulation in force. Everything
// but chord symbols passes through unchanged. It lives for one conversion.
#pragma once

#include "reader/Fraction.h"
#include "reader/TranslatorInterface.h"
#include "theory/ChordSymbol.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ChordTrack : public TranslatorInterface {
public:
    enum class Pattern : uint8_t { Block, Comp, Up, Down, Alberti, Oompah, Strum, Walk, Motif };

    // The names of the patterns as \chords takes them.
    static const char* patternName(Pattern pattern);
    // The pattern of a name, or false when the name is none.
    static bool patternOf(const std::string& name, Pattern& pattern);

    // Most octaves the second argument of \chords may move the chords.
    static constexpr int32_t kMostRegisterShift = 3;
    // A symbol longer than this many beats is held as one chord.
    static constexpr int64_t kMostBeats = 4096;
    // A symbol that a motif pattern would play with more notes than this is
    // held as one chord.
    static constexpr std::size_t kMostPatternNotes = 1 << 16;

    struct Options {
        // The symbols become notes. Off (for a target that writes notation):
        // they go on as symbols, checked and warned about as when played.
        bool playSymbols = true;
    };

    explicit ChordTrack(TranslatorInterface& next) : ChordTrack(next, Options{}) {}
    ChordTrack(TranslatorInterface& next, Options options) : next_(next), options_(options) {}

    void beginScore() override;
    void endScore() override { next_.endScore(); }
    void beginSequence() override;
    void endSequence() override;
    void addNote(int noteName, int octave, int accidentals, int32_t durNum, int32_t durDen,
                 int dots, int32_t timeNum, int32_t timeDen) override;
    // Outside the motifs being defined a note goes on as it is.
    TranslatorInterface& noteReceiver() override {
        return recording_.empty() ? next_.noteReceiver() : *this;
    }
    void beginTag(const char* name, int32_t tagId, int32_t timeNum, int32_t timeDen) override;
    void applyTag(int argCount) override;
    void endTag(int32_t timeNum, int32_t timeDen, int32_t lastNum, int32_t lastDen) override;
    void barLine(int32_t timeNum, int32_t timeDen) override {
        barStart_ = Fraction{timeNum, timeDen};
        next_.barLine(timeNum, timeDen);
    }
    void addChordSymbol(const char* symbol, int32_t durNum, int32_t durDen, int dots,
                        int32_t timeNum, int32_t timeDen) override;

private:
    // How the chords of one \chords range are played.
    struct Style {
        Pattern pattern = Pattern::Block;
        std::string motif;         // Pattern::Motif: the motif's name
        int32_t registerShift = 0; // octaves
    };
    // A tag that has begun and not yet ended; style is set for \chords.
    struct OpenTag {
        bool chords = false;
        bool motif = false; // a \motif range, recorded as a pattern
        bool drums = false; // a \drums range: its symbols play no chord
        std::string motifName;
        Fraction start;
        Style style;
    };

    // One note of the accompaniment: when it starts after the symbol's
    // start, how long it lasts, its key.
    struct Voice {
        Fraction offset;
        Fraction length;
        int key;
    };

    // A motif as a pattern: its notes, times from its start, and its length.
    struct MotifNote {
        Fraction offset;
        Fraction length;
        int key; // as written, c1 = 60
    };
    struct MotifPattern {
        std::vector<MotifNote> notes;
        Fraction length;
    };
    bool realizeMotif(const MotifPattern& motif, const ChordSymbol& chord, int shift, Length length,
                      Fraction sinceBar, std::vector<Voice>& out) const;

    bool active() const { return depth_ > 0 || restOfSequence_; }
    const Style& style() const;
    // The notes of the pattern for a chord of length; false when its times
    // cannot be kept exactly (the chord is then held).
    bool realize(const Style& style, const ChordSymbol& chord, Length length, Fraction sinceBar,
                 std::vector<Voice>& out);
    void play(int key, Fraction length, Fraction at);

    TranslatorInterface& next_;
    Options options_;
    std::vector<OpenTag> open_;
    int depth_ = 0;                              // \chords ranges open
    bool restOfSequence_ = false;                // after a \chords without a range
    Style sequenceStyle_;                        // ... with its style
    std::vector<int> previous_;                  // the keys of the last chord, for the next voicing
    bool symbolBefore_ = false;                  // a symbol played in this sequence ...
    Fraction lastSymbolAt_;                      // ... starting here
    bool drumsToEnd_ = false;                    // after a \drums without a range
    Fraction barStart_;                          // the last bar line, where the beats count from
    std::vector<Voice> voices_;                  // scratch, kept for its capacity
    std::map<std::string, MotifPattern> motifs_; // every motif of the score so far
    std::vector<std::size_t> recording_;         // open_ indexes of the \motif ranges open
    std::vector<MotifPattern> drafts_;           // ... and what they hold so far
};
