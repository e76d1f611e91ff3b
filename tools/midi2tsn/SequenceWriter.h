// One sequence of the score being written: notes, chords, rests and tags at
// their times, with bar lines where the bars begin, ties over them, and
// the lengths, octaves and loudness that carry over left out.
#pragma once

#include "tools/midi2tsn/Bars.h"
#include "tools/midi2tsn/Midi2tsn.h"
#include "tools/midi2tsn/Piece.h"
#include "tools/midi2tsn/ScoreText.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace midi2tsn {

// The tags of a change of meter and of key signature.
std::string meterTag(const MeterChange& m);
std::string keyTag(const KeyChange& k);

// What carries from one sequence into the next in the order of the file.
struct Carried {
    int octave = 1;
    unsigned char velocity = 101; // tsn2midi's starting intensity 0.8
};

// One sequence being written: notes, rests and tags at their times, with
// bar lines where bars begin.
class SequenceWriter {
public:
    SequenceWriter(const Bars& bars, const std::vector<MeterChange>& meters, const Keys& keys,
                   uint32_t division, Carried& carried, Midi2tsnStats& stats)
        : bars_(bars), meters_(meters), keys_(keys), division_(division), carried_(carried),
          stats_(stats), lengthTicks_(division) { // a sequence starts with quarter notes
        out_ = "[";
    }

    uint64_t now() const { return now_; }
    // How many of the changes of meter and of key the sequence has reached.
    size_t metersReached() const { return meter_; }
    size_t keysReached() const { return key_; }
    // A drum part: drum names, no key signature.
    void setDrums(bool drums) { drums_ = drums; }

    // A tag at the time t (or now, if that has passed).
    void tag(uint64_t t, const std::string& text);

    void chord(const Chord& c, uint64_t written, Articulation a);

    // A grace note of that written length before the next chord.
    void setGrace(const Chord& g, uint64_t written) {
        grace_ = &g;
        graceLength_ = written;
    }

    // Grace notes on the beat, each lasting to the next, before the chord
    // that follows them: they take no time of the bar.
    void gracesOnTheBeat(const Chord* graces, size_t count, Articulation a);

    // A note that sounds over bar lines: tied from bar to bar, so that the
    // bars stay whole. A tie sounds for all of its length, whatever the
    // articulation.
    void tiedNote(const Chord& c, uint64_t sounding);

    // The articulation range of the notes from here on (a range ends where
    // another articulation begins).
    void articulate(Articulation a);

    // The loudness of the notes from the time t on.
    void intensity(uint64_t t, unsigned char velocity);

    // The dynamic marking to give the next intensity.
    void setMarking(const std::string& m) { marking_ = m; }

    void restTo(uint64_t t);

    // The sequence's text, ending at the time end or after (0: where it
    // stands).
    std::string finish(uint64_t end);

private:
    // Where a rest or a tied note from t on toward the end ends its step:
    // at the next bar line, or after as many whole bars as it lasts (one
    // rest, one tied note for them, so that a long silence or a long note
    // stays short).
    uint64_t nextStep(uint64_t t, uint64_t end) const;

    // The chord as a word of the text: its notes' names, octave where it
    // changes and length where it changes, between the prefix and the
    // suffix (a grace note's range, which reads best on one line).
    void chordWord(const Chord& c, uint64_t written, std::string_view prefix = {},
                   std::string_view suffix = {});

    // The length where it changes (after a note's or rest's name).
    void appendLength(uint64_t ticks);

    // Each sequence counts its own bars and spells by the key signature it
    // read last: a change of meter or key after the start stands in every
    // sequence, after the bar line of its time.
    void meters();

    // Bar lines before something that begins at t.
    void startEvent(uint64_t t);

    void word(std::string_view w);
    // The blank before a word (or a line break); where the word begins.
    size_t startWord();

    // The grace note set for the chord that begins now.
    void grace();

    const Bars& bars_;
    const std::vector<MeterChange>& meters_;
    size_t meter_ = 0;
    size_t key_ = 0;
    const Keys& keys_;
    uint32_t division_;
    Carried& carried_;
    Midi2tsnStats& stats_;
    std::string out_;
    std::string marking_;
    uint64_t now_ = 0;
    uint64_t bar_ = 0;
    uint64_t lengthTicks_; // the length that carries on
    size_t barsOnLine_ = 0;
    size_t lineLength_ = 0;
    bool octaveWritten_ = false;
    Articulation open_ = Articulation::plain;
    bool drums_ = false;
    const Chord* grace_ = nullptr;
    // The names of the keys spelled so far for the key signature in force.
    struct Spelled {
        std::string name;
        int octave = 0;
        bool accidental = false;
        bool known = false;
    };
    std::array<Spelled, 128> spelled_;
    int spelledSharps_ = 99;
    bool spelledMinor_ = false;
    uint64_t graceLength_ = 0;
    struct LengthText {
        uint64_t ticks = 0;
        std::string text;
    };
    std::array<LengthText, 8> lengthTexts_;
    size_t nextLengthText_ = 0;
};

} // namespace midi2tsn
