// ScoreReader: carries out the grammar's actions. It forms note
// descriptions from the pieces of each event, keeps the time position of the
// current sequence as an exact fraction of a whole note, hands durations and
// the octave on from event to event, collects the arguments of each tag and
// calls the translator.
#pragma once

#include "reader/Diagnostics.h"
#include "reader/Fraction.h"
#include "reader/Reader.h"
#include "reader/Scanner.h"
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
    SourceSpan digits;       // 'i': the digits as written ("05" of "0,05")
};

// What the reader is handing to the translator at a moment: a note, or a tag
// that begins, is applied or ends. A failure of the translator is explained
// by naming it.
struct ReaderCause {
    CauseKind kind = CauseKind::none;
    // Where it begins, with its text: the whole note, or the tag's name.
    ScorePlace place;
};

class ScoreReader {
public:
    // Values of a fresh parse: octave 1, times 0/1, no arguments.
    void reset(TranslatorInterface* translator);

    void onScoreStart();
    void onScoreEnd();
    void onSequenceStart();
    void onSequenceEnd();
    void onNoteName(const char* text, ScorePlace place);
    // A chord symbol in place of a note name: its text, without the quotes.
    void onChordSymbol(const char* text, ScorePlace place);
    void onAccidental(int step);
    void onOctave(int32_t n);
    void onMultiplier(int32_t n);
    void onDivisor(int32_t n);
    void onDots(int n);
    // A plain note read in one piece: its name, accidentals, octave,
    // multiplier and divisor, as the separate actions would give them.
    void onPlainNote(const PlainNote& note, ScorePlace place);
    // text: the note's text (from its name to its last dot or number).
    void onEvent(const SourceSpan& text);
    void onChordStart();
    void onChordMember(const SourceSpan& text);
    void onChordEnd();
    void onTagName(const char* text, int32_t number, ScorePlace place);
    // A bar line at place closes a bar at the current time.
    void onBarLine(ScorePlace place);
    // The meter that the translator has put in force (beats of 1/noteValue)
    // for the bar checks.
    void onMeter(int32_t beats, int32_t noteValue);
    // A range whose notes take no time of the bar opens or closes.
    void onTimelessRange(bool open);
    // Music of num/den sounds here that the score does not write here.
    void onMusicInserted(int32_t num, int32_t den);
    void onTagArguments();
    void onTagEnd();
    void onIntArgument(int32_t value, SourceSpan digits);
    void onFloatArgument(double value);
    void onStringArgument(const char* text);
    void onArgumentUnit(const char* text);
    void onArgumentName(const char* text);

    // The arguments of the tag being applied, numbered from 1; nullptr for a
    // number outside 1..count.
    const TagArgument* argument(int n) const;
    int argumentCount() const { return static_cast<int>(arguments_.size()); }
    const std::vector<TagArgument>& arguments() const { return arguments_; }
    // The text of the note being added, while the translator adds it.
    const SourceSpan& noteSource() const { return noteSource_; }
    // Whether the note being added is read inside a drum part.
    bool inDrumPart() const { return drums_.active(); }
    void setArguments(std::vector<TagArgument> arguments) { arguments_ = std::move(arguments); }

    ScorePlace notePlace() const { return notePlace_; }
    const ReaderCause& cause() const { return cause_; }
    // The meter in force for the bar checks: beats of 1/noteValue, den 0 for
    // none.
    Length meter() const { return meter_; }
    ScorePlace tagPlace() const { return tagPlace_; }
    // Whether the score time ran out of range somewhere.
    bool timeLost() const { return timeLost_; }

private:
    void addCurrentNote();
    void advanceTime(const Length& length);
    // The bar from the last bar line to the current time, ended at place:
    // a warning when its length does not match the meter (first says it
    // is the first bar of the sequence, which may be shorter, and so may
    // the last).
    void checkBar(ScorePlace place, bool last);
    // At the end of the score: whether the voices (sequences with bar lines
    // and notes) end together, or a whole number of bars apart (as the voices
    // of a round do).
    void checkSequenceEnds();
    // noteLength of the current multiplier, divisor and dots.
    const Length& currentLength();
    // The key of the drum named by the note being read, or -1 with a message.
    int drumKey();

    // Drum parts: inside a \drums range (or after a \drums without one, to
    // the end of the sequence) note names are General MIDI drum names, and
    // the number after a name picks one of a numbered set (tom1 ... tom6), so
    // it never becomes the octave of the notes around the part.
    struct DrumState {
        std::vector<Fraction> openTags; // the start of each open tag, marked
        std::vector<bool> drumTags;     // ... whether it is a \drums tag
        int depth = 0;                  // \drums ranges open
        bool rest = false;              // the rest of the sequence is drums
        bool note = false;              // the note being read has a drum name
        std::string name;
        int32_t number = -1; // written after the name, or -1
        bool active() const { return depth > 0 || rest; }
    };
    DrumState drums_;

    TranslatorInterface* translator_ = nullptr;
    // Where notes go (TranslatorInterface::noteReceiver), or null when it
    // is to be asked: after any other call.
    TranslatorInterface* noteReceiver_ = nullptr;
    // The translator, for any call but a note's.
    TranslatorInterface& translator() {
        noteReceiver_ = nullptr;
        return *translator_;
    }
    // The translator or the layer behind it that takes notes now.
    TranslatorInterface& notes();
    // The event being read is a chord symbol, with this text.
    bool symbolNote_ = false;
    std::string symbol_;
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
    SourceSpan noteSource_;
    std::vector<TagArgument> arguments_;
    ScorePlace notePlace_;
    ScorePlace tagPlace_;
    // The places of the tags whose ranges are open, the innermost last.
    std::vector<ScorePlace> openTags_;
    ReaderCause cause_;
    bool timeLost_ = false;

    // The bar checks. A meter of den 0 is none.
    // The time of the bar checks: the score time without the time of the
    // notes in timeless ranges and with the music inserted (both kept in
    // timeless); false when it cannot be kept.
    bool barTime(Fraction& time) const;

    struct BarState {
        Fraction start;    // where the current bar began (bar time)
        Fraction timeless; // time of notes in timeless ranges
        int timelessDepth = 0;
        bool lost = false;  // the bar time could not be kept
        int32_t number = 1; // of the current bar
        bool seen = false;  // the sequence has bar lines
        bool notes = false; // the sequence has notes (not only rests)
    };
    BarState bar_;
    Length meter_{0, 0};
    // The meter a sequence sets before its first note holds for the
    // sequences after it from their start.
    Length openingMeter_{0, 0};
    // Where each sequence with bar lines and notes ended, and its meter
    // there.
    struct SequenceEnd {
        std::size_t number; // counted from 1
        Fraction end;
        Length meter;
    };
    std::vector<SequenceEnd> sequenceEnds_;
    std::size_t sequences_ = 0;

    struct NoteValue {
        int32_t multiplier;
        int32_t divisor;
        int dots;
    };
    // The value whose length is length_; starts as the quarter note.
    NoteValue lengthOf_{1, 4, 0};
    Length length_{1, 4};
};
