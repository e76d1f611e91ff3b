#include "expand/ChordTrack.h"

#include "base/Nearest.h"
#include "expand/TagTable.h"
#include "reader/Reader.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

struct PatternRow {
    ChordTrack::Pattern pattern;
    const char* name;
};

constexpr PatternRow kPatterns[] = {
    {ChordTrack::Pattern::Block, "block"},     {ChordTrack::Pattern::Comp, "comp"},
    {ChordTrack::Pattern::Up, "up"},           {ChordTrack::Pattern::Down, "down"},
    {ChordTrack::Pattern::Alberti, "alberti"}, {ChordTrack::Pattern::Oompah, "oompah"},
    {ChordTrack::Pattern::Strum, "strum"},     {ChordTrack::Pattern::Walk, "walk"},
};

// The lowest keys of the chords and of the bass: the g below middle c, and
// the c two octaves below middle c.
constexpr int kChordLow = 55;
constexpr int kBassLow = 36;

// How far apart the notes of a strum start: a 128th of a whole note, about
// 15 ms at 120 quarters a minute.
constexpr Fraction kStrumSpread{1, 128};

// The longest part of a symbol that a message quotes.
constexpr std::size_t kQuotedLength = 40;

std::string quoted(const char* symbol) {
    return "\"" + visibleChordText(symbol, kQuotedLength) + "\"";
}

bool fractionOf(FractionWide num, FractionWide den, Fraction& out) {
    if (den == 0) {
        return false;
    }
    reduceFraction(num, den);
    return store32(num, den, out.num, out.den);
}

// a * n + b, exactly.
bool multipleOf(Fraction a, int64_t n, Fraction b, Fraction& out) {
    const FractionWide num = FractionWide(a.num) * n * b.den + FractionWide(b.num) * a.den;
    return fractionOf(num, FractionWide(a.den) * b.den, out);
}

// The beat of the meter in force: the note value of the meter, three of them
// in a compound meter (6/8, 9/8, 12/8, 6/4 ...); a quarter without a meter.
Fraction beatOfMeter(int32_t& beatsInBar) {
    int32_t beats = 0;
    int32_t noteValue = 0;
    meterInForce(beats, noteValue);
    if (beats <= 0 || noteValue <= 0) {
        beatsInBar = 4;
        return Fraction{1, 4};
    }
    if (beats % 3 == 0 && beats > 3 && noteValue >= 4) {
        beatsInBar = beats / 3;
        return Fraction{3, noteValue};
    }
    beatsInBar = beats;
    return Fraction{1, noteValue};
}

// The pieces a length falls into on the grid of steps that starts at the
// bar line: what is left of the step the symbol starts in (a symbol off the
// beat), whole steps, then what is left.
struct Steps {
    Fraction step;
    Fraction lead;     // to the first step of the grid; 0 on the grid
    int64_t first = 0; // the step of the bar the first piece lies in
    int64_t count = 0; // whole steps after the lead
    Fraction rest;     // after them; 0 when they fill the length
    int64_t leads() const { return lead.num != 0 ? 1 : 0; }
    int64_t pieces() const { return leads() + count + (rest.num != 0 ? 1 : 0); }
};

// The steps of length from `sinceBar` after the bar line on.
bool stepsOf(Length length, Fraction step, Fraction sinceBar, Steps& out) {
    out = Steps();
    out.step = step;
    if (step.num <= 0 || sinceBar.num < 0) {
        return false;
    }
    // sinceBar = first steps and a phase within the step.
    const FractionWide barNum = FractionWide(sinceBar.num) * step.den;
    const FractionWide barDen = FractionWide(sinceBar.den) * step.num;
    const FractionWide first = barNum / barDen;
    Fraction phase;
    if (first > INT64_MAX / 2 ||
        !fractionOf(barNum - first * barDen, FractionWide(sinceBar.den) * step.den, phase)) {
        return false;
    }
    out.first = static_cast<int64_t>(first);
    Fraction left;
    if (!fractionOf(length.num, length.den, left)) {
        return false;
    }
    if (phase.num != 0) {
        Fraction toGrid = step;
        if (!addFraction(toGrid.num, toGrid.den, -phase.num, phase.den)) {
            return false;
        }
        out.lead = compareFractions(toGrid.num, toGrid.den, left.num, left.den) < 0 ? toGrid : left;
        if (!addFraction(left.num, left.den, -out.lead.num, out.lead.den)) {
            return false;
        }
    }
    const FractionWide whole = FractionWide(left.num) * step.den;
    const FractionWide part = FractionWide(left.den) * step.num;
    const FractionWide count = whole / part;
    if (count > ChordTrack::kMostBeats) {
        return false;
    }
    out.count = static_cast<int64_t>(count);
    return fractionOf(whole - count * part, FractionWide(left.den) * step.den, out.rest);
}

// Where piece i starts and how long it lasts, and the step of the bar it
// lies in.
bool piece(const Steps& steps, int64_t i, Fraction& offset, Fraction& length, int64_t& inBar) {
    inBar = steps.first + i;
    if (steps.lead.num != 0 && i == 0) {
        offset = Fraction{0, 1};
        length = steps.lead;
        return true;
    }
    const int64_t whole = i - steps.leads();
    if (!multipleOf(steps.step, whole, steps.lead, offset)) {
        return false;
    }
    length = whole < steps.count ? steps.step : steps.rest;
    return true;
}

int keyAtOrAbove(int pitchClass, int low) {
    return low + ((pitchClass - low) % 12 + 12) % 12;
}

void warnAt(ScorePlace place, const std::string& text, const std::string& hint) {
    reportLog("chord symbol", "Warning: " + text + " (" + placeText(place) + ")\n", hint, place);
}

} // namespace

const char* ChordTrack::patternName(Pattern pattern) {
    for (const PatternRow& row : kPatterns) {
        if (row.pattern == pattern) {
            return row.name;
        }
    }
    return "";
}

bool ChordTrack::patternOf(const std::string& name, Pattern& pattern) {
    for (const PatternRow& row : kPatterns) {
        if (name == row.name) {
            pattern = row.pattern;
            return true;
        }
    }
    return false;
}

void ChordTrack::beginScore() {
    open_.clear();
    motifs_.clear();
    recording_.clear();
    drafts_.clear();
    depth_ = 0;
    restOfSequence_ = false;
    previous_.clear();
    symbolBefore_ = false;
    barStart_ = Fraction{0, 1};
    drumsToEnd_ = false;
    next_.beginScore();
}

void ChordTrack::beginSequence() {
    open_.clear();
    recording_.clear();
    drafts_.clear();
    depth_ = 0;
    restOfSequence_ = false;
    sequenceStyle_ = Style();
    previous_.clear();
    symbolBefore_ = false;
    barStart_ = Fraction{0, 1};
    drumsToEnd_ = false;
    next_.beginSequence();
}

void ChordTrack::endSequence() {
    next_.endSequence();
}

// The notes of the motifs being defined are kept as patterns too.
void ChordTrack::addNote(int noteName, int octave, int accidentals, int32_t durNum, int32_t durDen,
                         int dots, int32_t timeNum, int32_t timeDen) {
    if (!recording_.empty() && noteName >= 0 && durDen != 0) {
        const Length length = noteLength(durNum, durDen, dots);
        const int64_t key = 48 + 12 * int64_t(octave) + noteName + int64_t(accidentals);
        Fraction len;
        if (fractionOf(length.num, length.den, len) && key >= 0 && key <= 127) {
            for (std::size_t i = 0; i < recording_.size(); ++i) {
                const Fraction start = open_[recording_[i]].start;
                Fraction offset;
                if (fractionOf(FractionWide(timeNum) * start.den -
                                   FractionWide(start.num) * timeDen,
                               FractionWide(timeDen) * start.den, offset)) {
                    drafts_[i].notes.push_back(MotifNote{offset, len, static_cast<int>(key)});
                }
            }
        }
    }
    next_.addNote(noteName, octave, accidentals, durNum, durDen, dots, timeNum, timeDen);
}

void ChordTrack::beginTag(const char* name, int32_t tagId, int32_t timeNum, int32_t timeDen) {
    const Tag tag = tagInfo(name).tag;
    OpenTag open;
    open.chords = tag == Tag::Chords;
    open.motif = tag == Tag::Motif;
    open.drums = tag == Tag::Drums;
    open.start = Fraction{timeNum, timeDen};
    open_.push_back(std::move(open));
    next_.beginTag(name, tagId, timeNum, timeDen);
}

void ChordTrack::applyTag(int argCount) {
    if (!open_.empty() && open_.back().chords) {
        Style& style = open_.back().style;
        const ScorePlace place = tagPlace();
        if (argCount >= 1 && argumentKind(1) == 's') {
            const std::string name = argumentString(1);
            const auto motif = motifs_.find(name);
            if (!patternOf(name, style.pattern) && motif != motifs_.end() &&
                motif->second.length.num > 0) {
                style.pattern = Pattern::Motif;
                style.motif = name;
            } else if (!patternOf(name, style.pattern) && motif != motifs_.end()) {
                warnAt(place,
                       "\\chords names the motif " + quoted(name.c_str()) +
                           ", which takes no time: block chords are played",
                       "a pattern is a motif of notes with lengths, as in \\motif<\"p\">( c0/4 "
                       "{e1, g1} )");
            } else if (!patternOf(name, style.pattern)) {
                NearestName nearest(name, 3);
                std::string all;
                for (const PatternRow& row : kPatterns) {
                    nearest.offer(row.name);
                    all += all.empty() ? "" : " ";
                    all += row.name;
                }
                const std::string_view best = nearest.best();
                warnAt(place,
                       "\\chords has no pattern " + quoted(name.c_str()) +
                           ", block chords are played",
                       best.empty()
                           ? "the patterns are " + all
                           : "did you mean \"" + std::string(best) + "\"? The patterns are " + all);
            }
        }
        if (argCount >= 2 && argumentKind(2) == 'i') {
            const int32_t shift = argumentInt(2);
            style.registerShift = std::clamp(shift, -kMostRegisterShift, kMostRegisterShift);
            if (shift != style.registerShift) {
                warnAt(place,
                       "\\chords moves its chords by at most " +
                           std::to_string(kMostRegisterShift) + " octaves either way",
                       "the second argument is a number of octaves, from -3 to 3");
            }
        }
        ++depth_;
    }
    if (!open_.empty() && open_.back().motif && argCount >= 1 && argumentKind(1) == 's') {
        open_.back().motifName = argumentString(1);
        recording_.push_back(open_.size() - 1);
        drafts_.emplace_back();
    }
    next_.applyTag(argCount);
}

void ChordTrack::endTag(int32_t timeNum, int32_t timeDen, int32_t lastNum, int32_t lastDen) {
    if (!open_.empty()) {
        const OpenTag tag = open_.back();
        if (!recording_.empty() && recording_.back() == open_.size() - 1) {
            recording_.pop_back();
            MotifPattern& motif = drafts_.back();
            Fraction length;
            const FractionWide num =
                FractionWide(timeNum) * tag.start.den - FractionWide(tag.start.num) * timeDen;
            // A motif that takes no time is kept too, to be told about when
            // it is named as a pattern.
            if (!fractionOf(num, FractionWide(timeDen) * tag.start.den, length) ||
                length.num <= 0) {
                length = Fraction{0, 1};
            }
            motif.length = length;
            motifs_[tag.motifName] = std::move(motif);
            drafts_.pop_back();
        }
        open_.pop_back();
        if (tag.drums && compareFractions(tag.start.num, tag.start.den, timeNum, timeDen) == 0) {
            drumsToEnd_ = true;
        }
        if (tag.chords) {
            --depth_;
            if (compareFractions(tag.start.num, tag.start.den, timeNum, timeDen) == 0) {
                restOfSequence_ = true;
                sequenceStyle_ = tag.style;
                warnAt(
                    tagPlace(),
                    "\\chords without a range: the chord symbols after it play to "
                    "the end of the sequence",
                    "write the symbols in its range, as in \\chords<\"comp\">( \"C\"/2 \"G7\" )");
            }
        }
    }
    next_.endTag(timeNum, timeDen, lastNum, lastDen);
}

const ChordTrack::Style& ChordTrack::style() const {
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
        if (it->chords) {
            return it->style;
        }
    }
    return sequenceStyle_;
}

void ChordTrack::addChordSymbol(const char* symbol, int32_t durNum, int32_t durDen, int dots,
                                int32_t timeNum, int32_t timeDen) {
    const ScorePlace place = notePlace();
    if (!active()) {
        warnAt(place, "chord symbol " + quoted(symbol) + " outside \\chords, played as a rest",
               "chord symbols play inside a \\chords range, as in \\chords<\"comp\">( \"C\"/2 "
               "\"G7\" )");
        next_.addNote(-1, 1, 0, durNum, durDen, dots, timeNum, timeDen);
        return;
    }
    const bool inDrums = drumsToEnd_ || std::any_of(open_.begin(), open_.end(),
                                                    [](const OpenTag& t) { return t.drums; });
    if (inDrums) {
        warnAt(place, "chord symbol " + quoted(symbol) + " in a drum part, played as a rest",
               "chord symbols play in a sequence of pitched notes: give the \\chords a sequence "
               "of its own");
        next_.addNote(-1, 1, 0, durNum, durDen, dots, timeNum, timeDen);
        return;
    }
    // Two symbols at one time are two symbols of one { } chord: the first
    // plays, a second would sound its chord on top of it.
    const Fraction start{timeNum, timeDen};
    if (symbolBefore_ && timeDen != 0 &&
        compareFractions(start.num, start.den, lastSymbolAt_.num, lastSymbolAt_.den) == 0) {
        warnAt(place,
               "chord symbol " + quoted(symbol) +
                   " starts with the one before it, only the first plays",
               "chord symbols follow one another, as in \\chords( \"C\"/4 \"G\" ), not in a { } "
               "chord");
        next_.addNote(-1, 1, 0, durNum, durDen, dots, timeNum, timeDen);
        return;
    }
    // A symbol without a length (/0, *0) takes no time: the next may start with it.
    symbolBefore_ = timeDen != 0 && durDen != 0 && durNum > 0;
    lastSymbolAt_ = start;
    const ChordSymbolReading reading = readChordSymbol(symbol);
    if (!reading.problem.empty()) {
        // The place names the letter not understood; the text at fault (what
        // an editor underlines) is the whole symbol.
        const ScorePlace at{
            place.line,
            place.column + 1 +
                static_cast<int32_t>(std::min<std::size_t>(reading.problemAt, kQuotedLength)),
            place.begin, place.end};
        warnAt(at, "chord symbol " + quoted(symbol) + " is not understood",
               reading.problem + "; it is played as its root's major triad");
    }
    if (!options_.playSymbols) {
        next_.addChordSymbol(symbol, durNum, durDen, dots, timeNum, timeDen);
        return;
    }
    const ChordSymbol& chord = reading.chord;
    const Length length = noteLength(durNum, durDen, dots);
    if (chord.noChord || durDen == 0 || length.num <= 0) {
        next_.addNote(-1, 1, 0, durNum, durDen, dots, timeNum, timeDen);
        return;
    }
    const Style& how = style();
    voices_.clear();
    Fraction sinceBar = start;
    if (!addFraction(sinceBar.num, sinceBar.den, -barStart_.num, barStart_.den)) {
        sinceBar = Fraction{0, 1};
    }
    if (!realize(how, chord, length, sinceBar, voices_)) {
        // Held as one chord, with the symbol's own length.
        const int shift = 12 * how.registerShift;
        previous_ = voiceChord(chord, kChordLow + shift, previous_);
        std::vector<int> keys = previous_;
        keys.insert(keys.begin(), bassKey(chord, kBassLow + shift));
        for (int key : keys) {
            next_.addNote(key % 12, key / 12 - 4, 0, durNum, durDen, dots, timeNum, timeDen);
        }
        return;
    }
    for (const Voice& v : voices_) {
        Fraction at = start;
        if (!addFraction(at.num, at.den, v.offset.num, v.offset.den)) {
            continue; // beyond the score's time; the reader says so for the symbol
        }
        play(v.key, v.length, at);
    }
}

bool ChordTrack::realize(const Style& how, const ChordSymbol& chord, Length length,
                         Fraction sinceBar, std::vector<Voice>& out) {
    const int shift = 12 * how.registerShift;
    const std::vector<int> keys = voiceChord(chord, kChordLow + shift, previous_);
    if (keys.empty()) {
        return false;
    }
    previous_ = keys;
    const int bass = bassKey(chord, kBassLow + shift);
    int32_t beatsInBar = 4;
    const Fraction beat = beatOfMeter(beatsInBar);
    Fraction whole;
    if (!fractionOf(length.num, length.den, whole)) {
        return false;
    }
    const Fraction zero{0, 1};
    const auto chordAt = [&out, &keys](Fraction offset, Fraction len) {
        for (int key : keys) {
            out.push_back(Voice{offset, len, key});
        }
    };
    Steps steps;
    Fraction offset;
    Fraction len;
    switch (how.pattern) {
    case Pattern::Motif: {
        const auto motif = motifs_.find(how.motif);
        return motif != motifs_.end() &&
               realizeMotif(motif->second, chord, shift, length, sinceBar, out);
    }
    case Pattern::Block:
        out.push_back(Voice{zero, whole, bass});
        chordAt(zero, whole);
        return true;
    case Pattern::Comp:
    case Pattern::Strum:
    case Pattern::Oompah:
    case Pattern::Walk: {
        if (!stepsOf(length, beat, sinceBar, steps)) {
            return false;
        }
        const int32_t group = beatsInBar % 3 == 0 ? 3 : 2;
        if (how.pattern == Pattern::Comp) {
            out.push_back(Voice{zero, whole, bass});
        }
        for (int64_t i = 0; i < steps.pieces(); ++i) {
            int64_t inBar = 0;
            if (!piece(steps, i, offset, len, inBar)) {
                return false;
            }
            switch (how.pattern) {
            case Pattern::Comp:
                chordAt(offset, len);
                break;
            case Pattern::Oompah:
                // The strong beats of the bar (its first, and in 4/4 its
                // third), counted from the bar line.
                if (inBar % beatsInBar % group == 0) {
                    out.push_back(Voice{offset, len, bass});
                } else {
                    chordAt(offset, len);
                }
                break;
            case Pattern::Strum: {
                // The notes start a little apart while the spread fits into
                // half the beat; a shorter beat is struck at once.
                const bool spread =
                    compareFractions(int64_t(kStrumSpread.num) * int64_t(keys.size()) * 2,
                                     kStrumSpread.den, len.num, len.den) <= 0;
                // Each string sounds from its strike to the end of the beat
                // (shortened by the articulation), so all end within the
                // beat, before the next strike of their keys.
                out.push_back(Voice{offset, len, bass});
                for (std::size_t k = 0; k < keys.size(); ++k) {
                    Fraction later = offset;
                    Fraction held = len;
                    if (spread && k > 0) {
                        Fraction lag;
                        if (!multipleOf(kStrumSpread, int64_t(k), zero, lag) ||
                            !addFraction(later.num, later.den, lag.num, lag.den) ||
                            !addFraction(held.num, held.den, -lag.num, lag.den)) {
                            return false;
                        }
                    }
                    out.push_back(Voice{later, held, keys[k]});
                }
                break;
            }
            default: { // Walk: the bass, then the chord's tones above it, a beat each
                std::vector<int> above;
                const int root = keyAtOrAbove(chord.root, kBassLow + shift);
                for (int interval : chord.intervals) {
                    for (int key : {root + interval % 12, root + interval % 12 + 12}) {
                        if (key > bass && key <= bass + 12 &&
                            std::find(above.begin(), above.end(), key) == above.end()) {
                            above.push_back(key);
                        }
                    }
                }
                std::sort(above.begin(), above.end());
                const int64_t p = i % 4;
                const int key = p == 0 || above.empty()
                                    ? bass
                                    : above[static_cast<std::size_t>(p - 1) % above.size()];
                out.push_back(Voice{offset, len, key});
                break;
            }
            }
        }
        return true;
    }
    case Pattern::Up:
    case Pattern::Down:
    case Pattern::Alberti: {
        Fraction half;
        if (!fractionOf(beat.num, FractionWide(beat.den) * 2, half) ||
            !stepsOf(length, half, sinceBar, steps)) {
            return false;
        }
        if (how.pattern != Pattern::Alberti) {
            out.push_back(Voice{zero, whole, bass});
        }
        const std::size_t n = keys.size();
        const std::size_t middle = n >= 3 ? 1 : 0;
        for (int64_t i = 0; i < steps.pieces(); ++i) {
            int64_t inBar = 0;
            if (!piece(steps, i, offset, len, inBar)) {
                return false;
            }
            const std::size_t j =
                static_cast<std::size_t>(i) % (how.pattern == Pattern::Alberti ? 4 : n);
            std::size_t index = j;
            if (how.pattern == Pattern::Down) {
                index = n - 1 - j;
            } else if (how.pattern == Pattern::Alberti) {
                index = j == 0 ? 0 : (j == 2 ? middle : n - 1);
            }
            out.push_back(Voice{offset, len, keys[index]});
        }
        return true;
    }
    }
    return false;
}

// The chord's tone for a degree written over C (the semitones of the written
// note above c): the chord's own third, fifth, seventh ... where it has one,
// the degree's plain interval where it has not.
static int toneOfDegree(const ChordSymbol& chord, int written) {
    // Intervals of the chord (mod 12) that serve the degree, best first, and
    // whether they must lie within the octave (the chord's own third, fifth
    // and seventh) or above it (a ninth is no second of a triad).
    struct Degree {
        int first, last; // the written semitones that name the degree
        int classes[3];
        enum { Within, Above, Either } where;
        int plain;
    };
    static constexpr Degree kDegrees[] = {
        {0, 0, {0, 0, 0}, Degree::Within, 0},      {1, 2, {2, 1, 3}, Degree::Above, 2},
        {3, 4, {4, 3, 5}, Degree::Within, 4},      {5, 6, {5, 6, 5}, Degree::Either, 5},
        {7, 8, {7, 6, 8}, Degree::Within, 7},      {9, 10, {9, 9, 9}, Degree::Either, 9},
        {11, 11, {11, 10, 9}, Degree::Within, 12},
    };
    for (const Degree& d : kDegrees) {
        if (written < d.first || written > d.last) {
            continue;
        }
        for (int wanted : d.classes) {
            for (int interval : chord.intervals) {
                const bool placed =
                    d.where == Degree::Either || (d.where == Degree::Above) == (interval >= 12);
                if (placed && interval % 12 == wanted) {
                    return interval % 12;
                }
            }
        }
        return d.plain;
    }
    return 0;
}

// The motif runs on from the bar line, as the other patterns count their
// beats: a symbol in the middle of the bar plays the motif from where the
// bar is, and a note of the motif that is sounding where the symbol stands
// is struck there, for what is left of it.
bool ChordTrack::realizeMotif(const MotifPattern& motif, const ChordSymbol& chord, int shift,
                              Length length, Fraction sinceBar, std::vector<Voice>& out) const {
    // The root in the octave from middle c up stands for c1.
    const int root = keyAtOrAbove(chord.root, 60 + shift);
    Fraction whole;
    if (!fractionOf(length.num, length.den, whole)) {
        return false;
    }
    // How far into the motif the symbol starts: sinceBar modulo its length.
    const FractionWide barNum = FractionWide(sinceBar.num) * motif.length.den;
    const FractionWide barDen = FractionWide(sinceBar.den) * motif.length.num;
    if (barNum < 0 || barDen <= 0) {
        return false;
    }
    Fraction into;
    if (!fractionOf(barNum - barNum / barDen * barDen,
                    FractionWide(sinceBar.den) * motif.length.den, into)) {
        return false;
    }
    const Fraction zero{0, 1};
    for (int64_t round = 0;; ++round) {
        Fraction base;
        if (!multipleOf(motif.length, round, Fraction{-into.num, into.den}, base)) {
            return false;
        }
        if (compareFractions(base.num, base.den, whole.num, whole.den) >= 0) {
            return true;
        }
        for (const MotifNote& note : motif.notes) {
            Fraction offset = base;
            if (!addFraction(offset.num, offset.den, note.offset.num, note.offset.den)) {
                return false;
            }
            if (compareFractions(offset.num, offset.den, whole.num, whole.den) >= 0) {
                continue;
            }
            Fraction end = offset;
            Fraction len = note.length;
            if (!addFraction(end.num, end.den, len.num, len.den)) {
                return false;
            }
            // Begun before the symbol: struck at its start, if still sounding.
            if (compareFractions(offset.num, offset.den, 0, 1) < 0) {
                if (compareFractions(end.num, end.den, 0, 1) <= 0) {
                    continue;
                }
                offset = zero;
                len = end;
            }
            // Cut at the chord's end.
            if (compareFractions(end.num, end.den, whole.num, whole.den) > 0) {
                len = whole;
                if (!addFraction(len.num, len.den, -offset.num, offset.den)) {
                    return false;
                }
            }
            const int octaves = (note.key - 60 - ((note.key - 60) % 12 + 12) % 12) / 12;
            const int written = ((note.key - 60) % 12 + 12) % 12;
            const int key = root + 12 * octaves + toneOfDegree(chord, written);
            if (key < 0 || key > 127 || out.size() >= kMostPatternNotes) {
                return false;
            }
            out.push_back(Voice{offset, len, key});
        }
        if (motif.notes.empty()) {
            return true;
        }
    }
}

// The key as its pitch class (0..11, the sharps among them) and octave: the
// notes of a chord track are heard, never written, so they need no spelling.
void ChordTrack::play(int key, Fraction length, Fraction at) {
    next_.addNote(key % 12, key / 12 - 4, 0, length.num, length.den, 0, at.num, at.den);
}
