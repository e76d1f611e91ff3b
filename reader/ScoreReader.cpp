#include "reader/ScoreReader.h"

#include "reader/Reader.h"

#include <cstring>
#include <limits>

namespace {

struct NoteName {
    const char* name;
    int index;
};

// German and solmisation names side by side; "b" is the same pitch as "h".
// Flats are written with "&", so there are no flat names, and the sharp
// names exist only for the five black keys. The one-letter names, which
// nearly every note uses, are in oneLetterNote.
const NoteName kLongNoteNames[] = {
    {"do", 0},  {"cis", 1}, {"re", 2}, {"dis", 3},  {"mi", 4},  {"fa", 5},  {"fis", 6},
    {"sol", 7}, {"gis", 8}, {"la", 9}, {"ais", 10}, {"si", 11}, {"ti", 11},
};

constexpr int kNoNote = -2;

int oneLetterNote(char letter) {
    switch (letter) {
    case 'c':
        return 0;
    case 'd':
        return 2;
    case 'e':
        return 4;
    case 'f':
        return 5;
    case 'g':
        return 7;
    case 'a':
        return 9;
    case 'h':
    case 'b':
        return 11;
    case '_': // the rest
        return -1;
    default:
        return kNoNote;
    }
}

int findNoteName(const char* text) {
    if (text[0] != '\0' && text[1] == '\0') {
        return oneLetterNote(text[0]);
    }
    for (const NoteName& entry : kLongNoteNames) {
        if (entry.name[0] == text[0] && std::strcmp(entry.name, text) == 0) {
            return entry.index;
        }
    }
    return kNoNote;
}

// The index of a note name: 0 (c) to 11 (h), -1 for the rest "_". Any other
// name gives -1 as well and is reported as an unknown note name.
int noteNameIndex(const char* text) {
    const int index = findNoteName(text);
    if (index != kNoNote) {
        return index;
    }
    reportError("Unknown notename, replaced by rest.");
    return -1;
}

} // namespace

void ScoreReader::reset(TranslatorInterface* translator) {
    *this = ScoreReader();
    translator_ = translator;
}

void ScoreReader::onScoreStart() {
    translator_->beginScore();
}

void ScoreReader::onScoreEnd() {
    translator_->endScore();
}

void ScoreReader::onSequenceStart() {
    time_ = Fraction{0, 1};
    multiplier_ = 1;
    divisor_ = 4;
    dots_ = 0;
    multiplierGiven_ = false;
    translator_->beginSequence();
}

void ScoreReader::onSequenceEnd() {
    translator_->endSequence();
}

void ScoreReader::onNoteName(const char* text) {
    noteName_ = noteNameIndex(text);
    accidentals_ = 0;
}

void ScoreReader::onAccidental(int step) {
    // A sum beyond any key stays at the edge instead of overflowing; the
    // translator rejects such a key anyway.
    if ((step > 0 && accidentals_ < std::numeric_limits<int>::max()) ||
        (step < 0 && accidentals_ > std::numeric_limits<int>::min()))
        accidentals_ += step;
}

void ScoreReader::onOctave(int32_t n) {
    octave_ = n;
}

// "c*3" lasts three whole notes: a multiplier without a divisor divides by 1.
void ScoreReader::onMultiplier(int32_t n) {
    multiplier_ = n;
    divisor_ = 1;
    multiplierGiven_ = true;
    dots_ = 0;
}

void ScoreReader::onDivisor(int32_t n) {
    divisor_ = n;
    if (!multiplierGiven_) {
        multiplier_ = 1;
    }
    dots_ = 0;
}

void ScoreReader::onDots(int n) {
    dots_ = n;
}

void ScoreReader::addCurrentNote() {
    translator_->addNote(noteName_, octave_, accidentals_, multiplier_, divisor_, dots_, time_.num,
                         time_.den);
}

void ScoreReader::advanceTime(const Length& length) {
    if (!addFraction(time_.num, time_.den, length.num, length.den)) {
        reportError("Score time out of range, time not advanced.");
    }
}

// Most notes have the value of the note before them: the length is worked
// out again only when the value changes.
const Length& ScoreReader::currentLength() {
    if (lengthOf_.multiplier != multiplier_ || lengthOf_.divisor != divisor_ ||
        lengthOf_.dots != dots_) {
        length_ = noteLength(multiplier_, divisor_, dots_);
        lengthOf_ = NoteValue{multiplier_, divisor_, dots_};
    }
    return length_;
}

void ScoreReader::onEvent() {
    addCurrentNote();
    lastEventTime_ = time_;
    advanceTime(currentLength());
    multiplierGiven_ = false;
}

void ScoreReader::onChordStart() {
    chordLength_ = Length{0, 1};
}

// Every member starts at the chord's time; the chord lasts as long as its
// longest member.
void ScoreReader::onChordMember() {
    addCurrentNote();
    const Length& length = currentLength();
    if (compareFractions(length.num, length.den, chordLength_.num, chordLength_.den) > 0) {
        chordLength_ = length;
    }
    multiplierGiven_ = false;
}

void ScoreReader::onChordEnd() {
    advanceTime(chordLength_);
}

void ScoreReader::onTagName(const char* text, int32_t number) {
    arguments_.clear();
    translator_->beginTag(text, number, time_.num, time_.den);
}

void ScoreReader::onTagArguments() {
    translator_->applyTag(argumentCount());
}

void ScoreReader::onTagEnd() {
    translator_->endTag(time_.num, time_.den, lastEventTime_.num, lastEventTime_.den);
    arguments_.clear();
}

void ScoreReader::onIntArgument(int32_t value) {
    TagArgument& a = arguments_.emplace_back();
    a.kind = 'i';
    a.intValue = value;
}

void ScoreReader::onFloatArgument(double value) {
    TagArgument& a = arguments_.emplace_back();
    a.kind = 'f';
    a.floatValue = value;
}

void ScoreReader::onStringArgument(const char* text) {
    TagArgument& a = arguments_.emplace_back();
    a.kind = 's';
    a.text = text;
}

void ScoreReader::onArgumentUnit(const char* text) {
    if (!arguments_.empty()) {
        arguments_.back().unit = text;
    }
}

void ScoreReader::onArgumentName(const char* text) {
    if (!arguments_.empty()) {
        arguments_.back().name = text;
    }
}

const TagArgument* ScoreReader::argument(int n) const {
    if (n < 1 || n > argumentCount()) {
        return nullptr;
    }
    return &arguments_[static_cast<std::size_t>(n - 1)];
}
