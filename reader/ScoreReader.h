// ScoreReader: carries out the grammar's actions. It forms note
// descriptions from the pieces of each event, keeps the time position of the
// current sequence as an exact fraction of a whole note, hands durations and
// the octave on from event to event, collects the arguments of each tag and
// calls the translator.
#pragma once

#include "reader/Fraction.h"
#include "reader/TranslatorInterface.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One collected tag argument.
struct TagArgument {
    char kind = 'i';         // 'i' integer, 'f' decimal, 's' string
    std::string name;        // the name written before "=", or empty
    double floatValue = 0.0; // 'f'
    int32_t intValue = 0;    // 'i'
    std::string text;        // 's'
    std::string unit;        // "cm", "mm", "in", "%" or empty
};

class ScoreReader {
public:
    // Values of a fresh parse: octave 1, times 0/1, no arguments.
    void reset(TranslatorInterface* translator);

    void onScoreStart();
    void onScoreEnd();
    void onSequenceStart();
    void onSequenceEnd();
    void onNoteName(const char* text);
    void onAccidental(int step);
    void onOctave(int32_t n);
    void onMultiplier(int32_t n);
    void onDivisor(int32_t n);
    void onDots(int n);
    void onEvent();
    void onChordStart();
    void onChordMember();
    void onChordEnd();
    void onTagName(const char* text, int32_t number);
    void onTagArguments();
    void onTagEnd();
    void onIntArgument(int32_t value);
    void onFloatArgument(double value);
    void onStringArgument(const char* text);
    void onArgumentUnit(const char* text);
    void onArgumentName(const char* text);

    // The arguments of the tag being applied, numbered from 1; nullptr for a
    // number outside 1..count.
    const TagArgument* argument(int n) const;
    int argumentCount() const { return static_cast<int>(arguments_.size()); }
    const std::vector<TagArgument>& arguments() const { return arguments_; }
    void setArguments(std::vector<TagArgument> arguments) { arguments_ = std::move(arguments); }

private:
    void addCurrentNote();
    void advanceTime(const Length& length);
    // noteLength of the current multiplier, divisor and dots.
    const Length& currentLength();

    TranslatorInterface* translator_ = nullptr;
    int noteName_ = -1;
    int accidentals_ = 0;
    int32_t octave_ = 1;
    int32_t multiplier_ = 1;
    int32_t divisor_ = 4;
    int dots_ = 0;
    bool multiplierGiven_ = false;
    Fraction time_;
    Fraction lastEventTime_;
    Length chordLength_;
    std::vector<TagArgument> arguments_;

    struct NoteValue {
        int32_t multiplier;
        int32_t divisor;
        int dots;
    };
    // The value whose length is length_; starts as the quarter note.
    NoteValue lengthOf_{1, 4, 0};
    Length length_{1, 4};
};
