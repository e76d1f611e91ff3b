#include "reader/ScoreReader.h"

#include "base/Nearest.h"
#include "reader/NoteNames.h"
#include "reader/Reader.h"
#include "theory/DrumNames.h"

#include <cstring>
#include <limits>
#include <string>

namespace {

bool isNoteLetter(char c) {
    return c != '_' && oneLetterNote(c) != kNoNote;
}

// n copies of an accidental sign.
std::string signs(char sign, std::size_t n) {
    return std::string(n, sign);
}

// How many times the ending repeats to the end of word from pos.
std::size_t repeats(const std::string& word, std::size_t pos, const char* ending) {
    const std::size_t length = std::strlen(ending);
    std::size_t count = 0;
    while (pos < word.size() && word.compare(pos, length, ending) == 0) {
        pos += length;
        ++count;
    }
    return pos == word.size() ? count : 0;
}

// The way this notation spells a note that word means in another one: the
// German endings "is" and "es" ("as" and "es" for a and e), the English "s",
// "b", "sharp" and "flat", or the known name with the fewest letters
// changed. Empty when nothing is close.
std::string nearestSpelling(const std::string& word) {
    if (word.size() >= 2 && isNoteLetter(word[0])) {
        const std::string letter(1, word[0]);
        const std::string rest = word.substr(1);
        if (std::size_t n = repeats(word, 1, "is")) {
            return letter + signs('#', n);
        }
        if (std::size_t n = repeats(word, 1, "es")) {
            return letter + signs('&', n);
        }
        if ((word[0] == 'a' || word[0] == 'e') && rest[0] == 's') {
            // "as", "es", "ases", "eses"
            if (rest.size() == 1) {
                return letter + "&";
            }
            if (std::size_t n = repeats(word, 2, "es")) {
                return letter + signs('&', n + 1);
            }
        }
        if (rest == "s" || rest == "sharp") {
            return letter + "#";
        }
        if (rest == "b" || rest == "flat") {
            return letter + "&";
        }
    }
    // "so" for "sol": a name cut short.
    for (const NoteName& entry : kLongNoteNames) {
        if (word.size() >= 2 && std::strncmp(entry.name, word.c_str(), word.size()) == 0) {
            return entry.name;
        }
    }
    NearestName nearest(word, word.size() <= 3 ? 1 : 2);
    for (const NoteName& entry : kLongNoteNames) {
        nearest.offer(entry.name);
    }
    return std::string(nearest.best());
}

// The message is noticed at the token after the word: the hint names the
// word's own place.
std::string unknownNoteHint(const char* text, ScorePlace place) {
    const std::string word = text;
    if (drumKey(word) >= 0) {
        return "'" + word + "' is a drum name: drum names are read inside \\drums( ... )";
    }
    const std::string spelling = nearestSpelling(word);
    const std::string named = "'" + word + "' at " + placeText(place) + " is not a note name: ";
    if (!spelling.empty()) {
        return named + "did you mean '" + spelling + "'?";
    }
    return named + "notes are c d e f g a h (or b), cis dis fis gis ais, "
                   "do re mi fa sol la si (or ti), with # and & for sharps and flats; _ is a rest";
}

// The index of a note name: 0 (c) to 11 (h), -1 for the rest "_". Any other
// name gives -1 as well and is reported as an unknown note name.
int noteNameIndex(const char* text, ScorePlace place) {
    const int index = findNoteName(text, std::strlen(text));
    if (index != kNoNote) {
        return index;
    }
    reportError("Unknown notename, replaced by rest.", unknownNoteHint(text, place).c_str(), place);
    return -1;
}

// A length in whole notes, counted in the note value of the meter where it
// is a whole number of them (5/4 of a 3/4 meter, 6/8 of a 6/8 meter), else
// reduced (7/12); a whole number stands alone when noteValue is 0.
std::string lengthText(FractionWide num, FractionWide den, int64_t noteValue) {
    reduceFraction(num, den);
    if (noteValue > 0 && noteValue % den == 0) {
        num *= noteValue / den;
        den = noteValue;
    }
    std::string text = std::to_string(static_cast<long long>(num));
    if (den != 1 || noteValue != 0) {
        text += "/" + std::to_string(static_cast<long long>(den));
    }
    return text;
}

// Whether notes go to their receiver directly (handNotesToTheirReceiver).
bool notesToTheirReceiver = true;

} // namespace

void handNotesToTheirReceiver(bool direct) {
    notesToTheirReceiver = direct;
}

TranslatorInterface& ScoreReader::notes() {
    if (!notesToTheirReceiver)
        return *translator_;
    if (!noteReceiver_)
        noteReceiver_ = &translator_->noteReceiver();
    return *noteReceiver_;
}

void ScoreReader::reset(TranslatorInterface* translator) {
    *this = ScoreReader();
    translator_ = translator;
}

void ScoreReader::onScoreStart() {
    translator().beginScore();
}

void ScoreReader::onScoreEnd() {
    cause_ = ReaderCause();
    checkSequenceEnds();
    translator().endScore();
}

void ScoreReader::onSequenceStart() {
    time_ = Fraction{0, 1};
    multiplier_ = 1;
    divisor_ = 4;
    dots_ = 0;
    multiplierGiven_ = false;
    bar_ = BarState();
    drums_ = DrumState();
    meter_ = openingMeter_;
    cause_ = ReaderCause();
    translator().beginSequence();
}

void ScoreReader::onSequenceEnd() {
    cause_ = ReaderCause();
    ++sequences_;
    if (bar_.seen) {
        checkBar(ScorePlace(), true);
        Fraction end;
        if (bar_.notes && meter_.den != 0 && barTime(end)) {
            sequenceEnds_.push_back(SequenceEnd{sequences_, end, meter_});
        }
    }
    translator().endSequence();
}

void ScoreReader::onNoteName(const char* text, ScorePlace place) {
    notePlace_ = place;
    symbolNote_ = false;
    // A pitch name in a drum part is the key it names, as in any part.
    drums_.note = drums_.active() && findNoteName(text, std::strlen(text)) == kNoNote;
    if (drums_.note) {
        drums_.name = text;
        drums_.number = -1;
        noteName_ = 0;
        accidentals_ = 0;
        return;
    }
    noteName_ = noteNameIndex(text, place);
    accidentals_ = 0;
}

// A symbol is music for the bar checks, as a note is; the octave stays.
void ScoreReader::onChordSymbol(const char* text, ScorePlace place) {
    notePlace_ = place;
    symbolNote_ = true;
    symbol_ = text;
    drums_.note = false;
    noteName_ = 0;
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
    if (drums_.note) {
        drums_.number = n;
        return;
    }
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

void ScoreReader::onPlainNote(const PlainNote& note, ScorePlace place) {
    notePlace_ = place;
    symbolNote_ = false;
    drums_.note = false;
    noteName_ = note.name;
    accidentals_ = note.accidentals;
    if (note.parts & PlainNote::kOctave) {
        onOctave(note.octave);
    }
    if (note.parts & PlainNote::kMultiplier) {
        onMultiplier(note.multiplier);
    }
    if (note.parts & PlainNote::kDivisor) {
        onDivisor(note.divisor);
    }
}

void ScoreReader::addCurrentNote() {
    cause_.kind = CauseKind::note;
    cause_.place = notePlace_;
    cause_.place.begin = noteSource_.begin;
    cause_.place.end = noteSource_.end;
    if (symbolNote_) {
        translator().addChordSymbol(symbol_.c_str(), multiplier_, divisor_, dots_, time_.num,
                                    time_.den);
        return;
    }
    if (drums_.note) {
        // Octave 1 holds middle c, key 60.
        const int key = drumKey();
        const int name = key < 0 ? -1 : key % 12;
        // A sign would name the key of another instrument ("sn#" the hand
        // clap): a drum plays as it is named.
        if (key >= 0 && accidentals_ != 0) {
            std::string drum = drums_.name;
            if (drums_.number >= 0) {
                drum += std::to_string(drums_.number);
            }
            reportLog("drum name",
                      "Warning: the drum '" + drum + "' takes no sharp or flat, '" + drum +
                          "' is played (" + placeText(notePlace_) + ")\n",
                      "signs change pitch names only: c# in a drum part is key 37, the side stick",
                      notePlace_);
        }
        notes().addNote(name, key / 12 - 4, 0, multiplier_, divisor_, dots_, time_.num, time_.den);
        return;
    }
    notes().addNote(noteName_, octave_, accidentals_, multiplier_, divisor_, dots_, time_.num,
                    time_.den);
}

int ScoreReader::drumKey() {
    std::string name = drums_.name;
    if (drums_.number >= 0) {
        name += std::to_string(drums_.number);
    }
    const int key = ::drumKey(name);
    if (key < 0) {
        const std::string_view nearest = nearestDrumName(name);
        const std::string hint =
            "'" + name + "' is not a drum name: " +
            (nearest.empty() ? std::string("the guide's drum table lists them (bd sn hh ohh ph "
                                           "crash ride tom1 ... tom6 clap cow tamb ...)")
                             : "did you mean '" + std::string(nearest) + "'?");
        reportError("Unknown notename, replaced by rest.", hint.c_str());
    }
    return key;
}

void ScoreReader::advanceTime(const Length& length) {
    if (bar_.timelessDepth > 0 &&
        !addFraction(bar_.timeless.num, bar_.timeless.den, length.num, length.den)) {
        bar_.lost = true;
    }
    if (!addFraction(time_.num, time_.den, length.num, length.den)) {
        reportError("Score time out of range, time not advanced.",
                    timeLost_ ? nullptr
                              : "the exact time after this note needs a fraction too fine to keep, "
                                "so the notes from here on fall together: use simpler tuplets "
                                "(fewer different divisions such as /7, /11 and /13 in one "
                                "sequence)");
        timeLost_ = true;
    }
}

bool ScoreReader::barTime(Fraction& time) const {
    time = time_;
    if (bar_.lost || timeLost_) {
        return false;
    }
    return bar_.timeless.num == 0 ||
           addFraction(time.num, time.den, -int64_t(bar_.timeless.num), bar_.timeless.den);
}

void ScoreReader::onBarLine(ScorePlace place) {
    bar_.seen = true;
    Fraction now;
    // A bar line at the start, or a second one at the same time ("||"),
    // closes no bar.
    if (!barTime(now) || (now.num == bar_.start.num && now.den == bar_.start.den)) {
        return;
    }
    checkBar(place, false);
    bar_.start = now;
    translator().barLine(time_.num, time_.den);
    bar_.number = bar_.number < std::numeric_limits<int32_t>::max() ? bar_.number + 1 : bar_.number;
}

void ScoreReader::onTimelessRange(bool open) {
    bar_.timelessDepth += open ? 1 : (bar_.timelessDepth > 0 ? -1 : 0);
}

void ScoreReader::onMusicInserted(int32_t num, int32_t den) {
    if (!addFraction(bar_.timeless.num, bar_.timeless.den, -int64_t(num), den)) {
        bar_.lost = true;
    }
}

void ScoreReader::onMeter(int32_t beats, int32_t noteValue) {
    meter_ = Length{beats, noteValue};
    if (time_.num == 0) {
        openingMeter_ = meter_;
    }
}

namespace {

// The length b - a of two score times, reduced.
void difference(const Fraction& a, const Fraction& b, FractionWide& num, FractionWide& den) {
    num = FractionWide(b.num) * a.den - FractionWide(a.num) * b.den;
    den = FractionWide(b.den) * a.den;
    reduceFraction(num, den);
}

// Whether num/den is a whole number (1 or more) of bars of meter.
bool wholeBars(FractionWide num, FractionWide den, const Length& meter) {
    // num/den = k * meter.num/meter.den  <=>  num * meter.den = k * meter.num * den
    const FractionWide a = num * meter.den;
    const FractionWide b = FractionWide(meter.num) * den;
    return a > 0 && b > 0 && a % b == 0;
}

} // namespace

void ScoreReader::checkBar(ScorePlace place, bool last) {
    // Rests before a voice's first note are its wait for its entry (or a
    // sequence of tempo changes placed with rests): they need not fill bars.
    Fraction now;
    if (meter_.den == 0 || time_.den == 0 || bar_.start.den == 0 || !bar_.notes || !barTime(now)) {
        return;
    }
    // Most bars are right: (now - start) = meter, without reducing anything.
    if ((FractionWide(now.num) * bar_.start.den - FractionWide(bar_.start.num) * now.den) *
            meter_.den ==
        FractionWide(meter_.num) * now.den * bar_.start.den) {
        return;
    }
    FractionWide num;
    FractionWide den;
    difference(bar_.start, now, num, den);
    if (num == 0) {
        return; // the last bar line ends the sequence
    }
    const bool shorter = num * meter_.den < FractionWide(meter_.num) * den;
    // Whole bars keep the voices together, also where one bar line is left
    // out (a long rest, two motifs in a row, endings one after the other);
    // the first bar may be an upbeat and the last its completion, so
    // shorter is right for them.
    if (wholeBars(num, den, meter_) || (shorter && (bar_.number == 1 || last))) {
        return;
    }
    const std::string meter = std::to_string(meter_.num) + "/" + std::to_string(meter_.den);
    std::string message = "Warning: bar " + std::to_string(bar_.number);
    if (last) {
        message += " (the last)";
    }
    message += " lasts " + lengthText(num, den, meter_.den) + ", but the meter " + meter +
               " makes a bar of " + meter;
    const ScorePlace where = last ? notePlace_ : place;
    message += " (" + std::string(last ? "ending with the note at " : "closed at ") +
               placeText(where) + ")\n";
    std::string hint = shorter ? "a note or rest is missing, or a note is too short"
                               : "there is a note too many, or a note is too long";
    if (bar_.number == 1) {
        hint += "; an upbeat may be shorter than a bar, never longer";
    }
    reportLog("bar length", message, hint, where);
}

void ScoreReader::checkSequenceEnds() {
    const SequenceEnd* latest = nullptr;
    for (const SequenceEnd& e : sequenceEnds_) {
        if (!latest ||
            compareFractions(e.end.num, e.end.den, latest->end.num, latest->end.den) > 0) {
            latest = &e;
        }
    }
    std::string early;
    std::size_t named = 0;
    // Most scores have a few voices; a long list helps nobody.
    constexpr std::size_t kNamed = 8;
    for (const SequenceEnd& e : sequenceEnds_) {
        FractionWide num;
        FractionWide den;
        difference(e.end, latest->end, num, den);
        if (num == 0 || wholeBars(num, den, e.meter)) {
            continue;
        }
        if (named++ < kNamed) {
            early += (early.empty() ? "" : ", ") + std::to_string(e.number) + " at " +
                     lengthText(e.end.num, e.end.den, 0);
        }
    }
    if (named == 0) {
        return;
    }
    if (named > kNamed) {
        early += ", ...";
    }
    const std::string message =
        "Warning: the voices do not end together: sequence " + std::to_string(latest->number) +
        " ends at " + lengthText(latest->end.num, latest->end.den, 0) + " (in whole notes), " +
        (named == 1 ? "sequence " : "sequences ") + early + ", not a whole number of bars before\n";
    reportLog("sequence ends", message,
              "voices drift apart where a bar is too long or too short; the bar warnings above "
              "show where",
              ScorePlace());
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

void ScoreReader::onEvent(const SourceSpan& text) {
    noteSource_ = text;
    bar_.notes = bar_.notes || noteName_ >= 0;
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
void ScoreReader::onChordMember(const SourceSpan& text) {
    noteSource_ = text;
    bar_.notes = bar_.notes || noteName_ >= 0;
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

void ScoreReader::onTagName(const char* text, int32_t number, ScorePlace place) {
    tagPlace_ = place;
    drums_.openTags.push_back(time_);
    drums_.drumTags.push_back(std::strcmp(text, "\\drums") == 0);
    arguments_.clear();
    openTags_.push_back(place);
    cause_ = ReaderCause{CauseKind::tag, place};
    translator().beginTag(text, number, time_.num, time_.den);
}

void ScoreReader::onTagArguments() {
    cause_ = ReaderCause{CauseKind::tag, tagPlace_};
    if (!drums_.drumTags.empty() && drums_.drumTags.back()) {
        ++drums_.depth;
    }
    translator().applyTag(argumentCount());
}

void ScoreReader::onTagEnd() {
    // A \drums range that took no time is a setting for the rest of the
    // sequence, as other ranges without notes are.
    if (!drums_.drumTags.empty()) {
        if (drums_.drumTags.back()) {
            --drums_.depth;
            const Fraction& start = drums_.openTags.back();
            drums_.rest =
                drums_.rest || compareFractions(start.num, start.den, time_.num, time_.den) == 0;
        }
        drums_.drumTags.pop_back();
        drums_.openTags.pop_back();
    }
    if (!openTags_.empty()) {
        cause_ = ReaderCause{CauseKind::tag, openTags_.back()};
    }
    translator().endTag(time_.num, time_.den, lastEventTime_.num, lastEventTime_.den);
    arguments_.clear();
    if (!openTags_.empty()) {
        openTags_.pop_back();
    }
}

void ScoreReader::onIntArgument(int32_t value, SourceSpan digits) {
    TagArgument& a = arguments_.emplace_back();
    a.kind = 'i';
    a.intValue = value;
    a.digits = digits;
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
