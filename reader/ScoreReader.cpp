#include "reader/ScoreReader.h"

#include "reader/Reader.h"

#include <cstring>

namespace {

struct NoteName {
    const char* name;
    int index;
};

// German and solmisation names side by side; "b" is the same pitch as "h".
// Flats are written with "&", so there are no flat names, and the sharp
// names exist only for the five black keys.
const NoteName kNoteNames[] = {
    {"c", 0},    {"do", 0}, {"cis", 1}, {"d", 2},   {"re", 2},  {"dis", 3}, {"e", 4}, {"mi", 4},
    {"f", 5},    {"fa", 5}, {"fis", 6}, {"g", 7},   {"sol", 7}, {"gis", 8}, {"a", 9}, {"la", 9},
    {"ais", 10}, {"h", 11}, {"b", 11},  {"si", 11}, {"ti", 11}, {"_", -1}, // the rest
};

} // namespace

int noteNameIndex(const char* text) {
    for (const NoteName& entry : kNoteNames) {
        if (entry.name[0] == text[0] && std::strcmp(entry.name, text) == 0) {
            return entry.index;
        }
    }
    reportError("Unknown notename, replaced by rest.");
    return -1;
}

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

void ScoreReader::onEvent() {
    addCurrentNote();
    lastEventTime_ = time_;
    advanceTime(noteLength(multiplier_, divisor_, dots_));
    multiplierGiven_ = false;
}

void ScoreReader::onChordStart() {
    chordLength_ = Length{0, 1};
}

// Every member starts at the chord's time; the chord lasts as long as its
// longest member.
void ScoreReader::onChordMember() {
    addCurrentNote();
    Length length = noteLength(multiplier_, divisor_, dots_);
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
