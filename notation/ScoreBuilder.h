// ScoreBuilder: the second consumer of the reader. It receives the reader's
// actions through the score expander (which writes motifs out, applies
// \transpose and hands repeats, endings and swing on as tags) and builds
// the score model instead of MIDI events: notes with their exact times and
// lengths in voices, chords, rests, marks and directions.
//
// What the model cannot hold exactly as written is held in the closest exact
// form, with a warning naming the place: a chord whose notes differ in length
// gets an extra voice for the notes that do not fit.
#pragma once

#include "expand/ExpansionTarget.h"
#include "expand/TagTable.h"
#include "notation/Rational.h"
#include "notation/Score.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace notation {

class ScoreBuilder : public ExpansionTarget {
public:
    // Warnings go to warn, one or more whole lines each.
    using Warn = std::function<void(const std::string& text)>;

    // channels: the channels sequences may take, in the order the
    // translation hands them out (channel 9 left out by default).
    // writeOutRepeats: repeats are written out pass by pass (a score whose
    // parts repeat differently cannot show them as repeat signs); the
    // expander then plays the endings itself.
    ScoreBuilder(Score& score, Warn warn, const int (&channelUsage)[16],
                 bool writeOutRepeats = false);

    void beginScore() override;
    void endScore() override;
    void beginSequence() override;
    void endSequence() override;
    void addNote(int noteName, int octave, int accidentals, int32_t durNum, int32_t durDen,
                 int dots, int32_t timeNum, int32_t timeDen) override;
    void beginTag(const char* name, int32_t tagId, int32_t timeNum, int32_t timeDen) override;
    void applyTag(int argCount) override;
    void endTag(int32_t timeNum, int32_t timeDen, int32_t lastNum, int32_t lastDen) override;
    // After a reading that stopped early (a syntax error): the sequence
    // and the score are ended as far as they were read.
    void finish();
    // The first bar line of a sequence: an upbeat, when it comes early.
    void barLine(int32_t timeNum, int32_t timeDen) override;
    // A chord symbol of a \chords range: written above the staff, with a
    // rest of its length below it.
    void addChordSymbol(const char* symbol, int32_t durNum, int32_t durDen, int dots,
                        int32_t timeNum, int32_t timeDen) override;
    // The expander's warnings join the notation's, unless told not to.
    void logText(const char* text) override;
    void passExpanderWarnings(bool pass) { passLog_ = pass; }
    uint64_t eventsHeld() const override { return static_cast<uint64_t>(score_.notes); }

    // The voices a sequence may have; notes beyond are left out with a
    // warning (a score cannot be read with more).
    static constexpr int kMaxLanes = 16;
    // The slurs inside one another that are written; deeper ones are not.
    static constexpr int kMaxSlurs = 8;

private:
    struct OpenTag {
        Tag kind;
        uint8_t roles = 0;     // its TagRole bits
        Rational start;        // the reader's time
        Rational modelStart;   // ... and the model's
        std::size_t firstNote; // index of the first note of its range
        int32_t saved = 0;     // what its end restores
        uint16_t savedMarks = 0;
        std::string text;
    };
    struct Lane {
        Rational end;
        Rational groupStart{-1, 1};
        Rational groupLength;
        bool groupIsRest = false;
    };
    struct Collected {
        int key;
        Rational length;
    };

    Sequence& sequence() { return score_.sequences.back(); }
    // The time of the model: the reader's, without the time of the
    // ornaments' notes.
    Rational modelTime(int32_t num, int32_t den) const;
    void place(Note& note);
    void attachOrnament(Note& main);
    void finishRange(const OpenTag& tag, Rational end);
    void repeatSection(int32_t passes, Rational end);
    void addDirection(Direction::Kind kind, Rational time, const std::string& text = std::string());
    void warnAt(const std::string& message);
    std::string clefForRange(const Part& p) const;
    void findUpbeat();

    Score& score_;
    Warn warn_;
    int channelUsage_[16];
    int nextChannel_ = 0;
    bool writeOutRepeats_ = false;
    bool passLog_ = true;
    bool inSequence_ = false;
    bool inScore_ = false;

    // The state of the current sequence, fresh at each beginSequence.
    struct SequenceState {
        std::vector<OpenTag> open;
        std::vector<Lane> lanes = std::vector<Lane>(1);
        Rational timeless; // time of ornament notes so far
        int ornamentDepth = 0;
        Rational ornamentStart;
        std::vector<Collected> collected; // the notes of the ornament being read
        Rational ornamentValue;           // each note's played value (\grace<n>), 0 its own
        Rational ornamentPlayed;          // the time its notes are played for
        Rational pendingPlayed;           // ... and of the ornament waiting
        int pendingOrnamentTag = 0;       // 0 none, else the Tag of the ornament waiting
        std::vector<Collected> pending;   // its notes
        int32_t octaveShift = 0;
        int drumParts = 0; // \drums ranges open (one more for one to the end)
        double alter = 0.0;
        uint16_t marks = 0; // marks of the ranges open
        uint8_t tremolo = 0;
        int slurDepth = 0;
        std::string lyric;
        bool lyricPending = false;
        bool wordGoesOn = false; // the last syllable ended with a hyphen
        int32_t beam = 0;        // Note::beam of the notes now
        Stem stem = Stem::Auto;
        Rational wedgeStart{-1, 1};  // an open \crescBegin or \dimBegin, -1 none
        Rational dashesStart{-1, 1}; // an open \accelBegin or \ritBegin
        // Written-out repeats: the time they added, and the section open.
        Rational repeatShift;
        bool sectionOpen = false;
        Rational sectionStart;
        std::size_t sectionNote = 0, sectionDirection = 0;
        int32_t sectionPasses = 2;
        bool repeatOpen = false; // a \repeatBegin without its end yet
    };
    SequenceState seq_;
    // Said once a conversion.
    int32_t beamRanges_ = 0; // \beam ranges so far: each one's number
    bool warnedLanes_ = false;
    bool warnedChord_ = false;
};

} // namespace notation
