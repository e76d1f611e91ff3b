#include "expand/ScoreExpander.h"

#include "base/Exception.h"
#include "base/Nearest.h"
#include "expand/ArgumentValues.h"
#include "reader/Reader.h"
#include "theory/ChordSymbol.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

namespace {

using Wide = FractionWide;

// a + b, or false when the reduced sum does not fit a score time.
bool add(Fraction& a, Fraction b) {
    return addFraction(a.num, a.den, b.num, b.den);
}

Fraction minus(Fraction a) {
    return Fraction{a.num == INT32_MIN ? INT32_MAX : -a.num, a.den};
}

// "n/m" as a fraction of a whole note; false unless both are positive.
bool lengthFromText(const MString& text, Fraction& out) {
    const unsigned long slash = text.indexOf(MString("/"));
    if (slash >= text.length())
        return false;
    const int32_t n = tagargs::integerFrom(text, 0);
    const int32_t m = tagargs::integerFrom(text, slash + 1);
    if (n <= 0 || m <= 0)
        return false;
    Wide num = n, den = m;
    reduceFraction(num, den);
    out = Fraction{static_cast<int32_t>(num), static_cast<int32_t>(den)};
    return true;
}

// The arguments of a recorded tag in place of the reader's while the tag is
// applied again, the reader's back afterwards, also when the tag fails.
class InstalledArguments {
public:
    explicit InstalledArguments(std::vector<TagArgument> arguments) : saved_(currentArguments()) {
        replaceArguments(std::move(arguments));
    }
    ~InstalledArguments() { replaceArguments(std::move(saved_)); }
    InstalledArguments(const InstalledArguments&) = delete;
    InstalledArguments& operator=(const InstalledArguments&) = delete;

private:
    std::vector<TagArgument> saved_;
};

// The most events one recorded call can write; a repeat inside music that
// is played again is checked by the translator when it is written out.
constexpr uint64_t kEventsPerCall = 3;
constexpr uint64_t kCostLimit = uint64_t(1) << 62;

uint64_t saturatingAdd(uint64_t a, uint64_t b) {
    return a > kCostLimit - std::min(b, kCostLimit) ? kCostLimit : a + b;
}

} // namespace

ScoreExpander::ScoreExpander(ExpansionTarget& target, Options options)
    : target_(target), options_(options), keepSources_(target.keepsNoteSources()) {}

// ---------------------------------------------------------------------------
// The reader's calls: recorded while music may be played again, then
// handled.

void ScoreExpander::beginScore() {
    keepSources_ = target_.keepsNoteSources();
    target_.beginScore();
}

void ScoreExpander::endScore() {
    target_.endScore();
}

void ScoreExpander::beginSequence() {
    // Transposition, swing and the shift of the clock belong to one sequence;
    // motifs are kept for the sequences after it.
    live_ = Context{};
    open_.clear();
    defining_.clear();
    repeats_.clear();
    transpose_ = 0;
    swing_ = Swing{};
    ornamentDepth_ = 0;
    ornamentStart_ = Fraction{};
    ornamentTime_ = Fraction{};
    ornamentShift_ = Fraction{};
    mutedRanges_ = 0;
    target_.beginSequence();
}

void ScoreExpander::endSequence() {
    target_.endSequence();
}

void ScoreExpander::addNote(int noteName, int octave, int accidentals, int32_t durNum,
                            int32_t durDen, int dots, int32_t timeNum, int32_t timeDen) {
    // The common case, a score without the extensions at this point: the
    // note goes on as it is.
    if (notesPassUnchanged()) {
        if (keepSources_) // only a target that keeps them asks where notes stand
            target_.setNoteSource(noteSource());
        target_.addNote(noteName, octave, accidentals, durNum, durDen, dots, timeNum, timeDen);
        return;
    }
    const NoteCall note{noteName,           octave,       accidentals,     durNum, durDen, dots,
                        {timeNum, timeDen}, noteSource(), noteInDrumPart()};
    live(note);
}

bool ScoreExpander::notesPassUnchanged() const {
    return !recording() && mutedRanges_ == 0 && transpose_ == 0 && !swing_.active() &&
           live_.shift.num == 0;
}

TranslatorInterface& ScoreExpander::noteReceiver() {
    return notesPassUnchanged() && !keepSources_ ? target_.noteReceiver() : *this;
}

void ScoreExpander::beginTag(const char* name, int32_t tagId, int32_t timeNum, int32_t timeDen) {
    TagBeginCall begin;
    begin.name = name ? name : "";
    begin.info = &tagInfo(begin.name);
    begin.tagId = tagId;
    begin.time = Fraction{timeNum, timeDen};
    begin.place = tagPlace();
    live(std::move(begin));
}

void ScoreExpander::applyTag(int argCount) {
    TagApplyCall apply;
    apply.argCount = argCount;
    if (recording())
        apply.arguments = currentArguments();
    live(std::move(apply));
}

void ScoreExpander::endTag(int32_t timeNum, int32_t timeDen, int32_t lastNum, int32_t lastDen) {
    live(TagEndCall{{timeNum, timeDen}, {lastNum, lastDen}});
}

void ScoreExpander::addChordSymbol(const char* symbol, int32_t durNum, int32_t durDen, int dots,
                                   int32_t timeNum, int32_t timeDen) {
    live(SymbolCall{symbol, durNum, durDen, dots, {timeNum, timeDen}, noteSource()});
}

void ScoreExpander::barLine(int32_t timeNum, int32_t timeDen) {
    Fraction at{timeNum, timeDen};
    if (muted() || timeDen == 0 || (live_.shift.num != 0 && !add(at, live_.shift)))
        return;
    target_.barLine(at.num, at.den);
}

bool ScoreExpander::recording() const {
    return !defining_.empty() || !repeats_.empty();
}

void ScoreExpander::live(Call call) {
    if (recording()) {
        recorded_.push_back(std::move(call));
        live_.next = recorded_.size();
        handle(recorded_.back(), live_);
        return;
    }
    live_.next = recorded_.size();
    handle(call, live_);
}

void ScoreExpander::handle(const Call& call, Context& c) {
    if (const auto* note = std::get_if<NoteCall>(&call))
        handleNote(*note, c);
    else if (const auto* begin = std::get_if<TagBeginCall>(&call))
        handleBegin(*begin, c);
    else if (const auto* apply = std::get_if<TagApplyCall>(&call))
        handleApply(*apply, c);
    else if (const auto* end = std::get_if<TagEndCall>(&call))
        handleEnd(*end, c);
    else
        handleSymbol(std::get<SymbolCall>(call), c);
}

bool ScoreExpander::muted() const {
    return mutedRanges_ > 0;
}

Fraction ScoreExpander::shifted(int32_t num, int32_t den, const Context& c) const {
    Fraction t{num, den};
    if (den == 0 || (c.shift.num == 0))
        return t;
    if (!add(t, c.shift))
        fail("Score time out of range: the music played again here ends too late\n");
    return t;
}

// ---------------------------------------------------------------------------
// Notes: transposed, and swung where a swing is in force.

// A symbol keeps its written rhythm (swing is a matter of playing) and is
// transposed as its notes would be.
void ScoreExpander::handleSymbol(const SymbolCall& call, Context& c) {
    if (muted())
        return;
    const Fraction at = shifted(call.time.num, call.time.den, c);
    if (keepSources_)
        target_.setNoteSource(call.source);
    const std::string symbol =
        transpose_ == 0 ? call.symbol : transposeChordSymbol(call.symbol, transpose_);
    target_.addChordSymbol(symbol.c_str(), call.durNum, call.durDen, call.dots, at.num, at.den);
}

void ScoreExpander::handleNote(const NoteCall& note, Context& c) {
    if (muted())
        return;
    int32_t durNum = note.durNum, durDen = note.durDen;
    Fraction at = shifted(note.time.num, note.time.den, c);

    int dotsPassed = note.dots;
    if (ornamentDepth_ > 0)
        at = inOrnament(at);
    else if (swing_.active() && durDen != 0 && at.den != 0)
        swingNote(at, durNum, durDen, dotsPassed);

    // Accidentals add semitones: the transposition is some more of them. A
    // drum's key names its instrument and stays.
    const int64_t accidentals = int64_t(note.accidentals) + (note.drum ? 0 : transpose_);
    const int shiftedAccidentals =
        static_cast<int>(std::clamp<int64_t>(accidentals, INT_MIN, INT_MAX));
    // A note played again comes from the text where it was written.
    if (keepSources_)
        target_.setNoteSource(note.source);
    target_.addNote(note.noteName, note.octave, shiftedAccidentals, durNum, durDen, dotsPassed,
                    at.num, at.den);
}

// The reader's clock runs on through the notes of an ornament, which take no
// time of the music: the swing grid counts without them, so that it goes on
// through an ornament and its main note swings like any other.
void ScoreExpander::swingNote(Fraction& at, int32_t& durNum, int32_t& durDen, int& dots) {
    Fraction swung = at;
    if (ornamentTime_.num != 0 && !add(swung, minus(ornamentTime_)))
        return;
    int32_t num = durNum, den = durDen;
    int swungDots = dots;
    swing_.apply(swung, num, den, swungDots);
    if (ornamentTime_.num != 0 && !add(swung, ornamentTime_))
        return;
    at = swung;
    durNum = num;
    durDen = den;
    dots = swungDots;
}

// An ornament's notes decorate its main note, which starts where the
// ornament's range ends: under a swing the whole range moves to where the
// main note swings to.
Fraction ScoreExpander::beginOrnament(Fraction t) {
    ornamentStart_ = t;
    ornamentShift_ = Fraction{};
    if (!swing_.active() || t.den == 0)
        return t;
    Fraction music = t;
    if (!add(music, minus(ornamentTime_)))
        return t;
    Fraction shift = swing_.startOf(music);
    if (!add(shift, minus(music)))
        return t;
    ornamentShift_ = shift;
    return inOrnament(t);
}

Fraction ScoreExpander::inOrnament(Fraction t) const {
    Fraction moved = t;
    if (ornamentShift_.num != 0 && t.den != 0 && !add(moved, ornamentShift_))
        return t;
    return moved;
}

// ---------------------------------------------------------------------------
// Tags

void ScoreExpander::handleBegin(const TagBeginCall& begin, Context& c) {
    OpenTag tag;
    tag.start = begin.time;
    tag.mappedStart = shifted(begin.time.num, begin.time.den, c);
    tag.place = begin.place;
    const TagInfo& info = *begin.info;
    if (info.has(kRoleExpander))
        tag.own = info.tag;
    // A target that writes repeats or swing itself gets their tags.
    if ((tag.own == Tag::Pass && !options_.writeOutRepeats) ||
        (tag.own == Tag::Swing && !options_.applySwing))
        tag.own = Tag::Unknown;
    tag.forwarded = tag.own == Tag::Unknown && !muted();
    tag.recordFrom = c.next - 1;
    if (tag.forwarded) {
        tag.ornament = info.has(kRoleOrnament);
        if (tag.ornament && ornamentDepth_ == 0)
            tag.mappedStart = beginOrnament(tag.mappedStart);
        else if (ornamentDepth_ > 0)
            tag.mappedStart = inOrnament(tag.mappedStart);
        if (tag.ornament)
            ++ornamentDepth_;
        tag.repeatBegin = options_.writeOutRepeats && info.has(kRoleRepeatBegin);
        tag.repeatEnd = options_.writeOutRepeats && info.has(kRoleRepeatEnd);
        // The end of a repeat whose passes the expander plays reaches the
        // target with its arguments, once the ranges open across it have
        // ended for the passes that need it.
        if (tag.repeatEnd && !repeats_.empty() && repeats_.back().depth == c.depth &&
            repeats_.back().writeOut) {
            tag.deferredName = begin.name;
            tag.tagId = begin.tagId;
        } else {
            target_.beginTag(begin.name.c_str(), begin.tagId, tag.mappedStart.num,
                             tag.mappedStart.den);
        }
    }
    open_.push_back(std::move(tag));
}

int32_t ScoreExpander::currentPass() const {
    return repeats_.empty() ? 0 : repeats_.back().pass;
}

void ScoreExpander::handleApply(const TagApplyCall& apply, Context& c) {
    if (open_.empty() || muted())
        return;
    OpenTag& tag = open_.back();
    const int argCount = apply.argCount;
    // Music played again applies its tags with the arguments they were
    // written with.
    std::optional<InstalledArguments> recordedArguments;
    if (c.replay)
        recordedArguments.emplace(apply.arguments);
    const bool endsOwnRepeat =
        tag.repeatEnd && !repeats_.empty() && repeats_.back().depth == c.depth;
    if (tag.own != Tag::Unknown) {
        startOwn(tag, argCount, c);
    } else if (tag.repeatEnd && !repeats_.empty() && repeats_.back().depth == kPlayedRepeat) {
        // A \repeatEnd that only a later pass plays (inside its ending)
        // marks the end there; the passes are the expander's.
        markSectionEnd();
    } else if (endsOwnRepeat && repeats_.back().writeOut) {
        // The expander plays the later passes from the section's calls (at
        // the end of this tag); the target only marks the section's end.
        Repeat& repeat = repeats_.back();
        repeat.passes = argCount == 1 ? tagargs::integer(1) : repeat.passes;
        const Repeat section = repeat;
        OpenTag self = std::move(open_.back());
        open_.pop_back();
        if (section.passes > 1)
            self.carriesRanges = endCrossingRanges(section, self.start, c);
        target_.beginTag(self.deferredName.c_str(), self.tagId, self.mappedStart.num,
                         self.mappedStart.den);
        markSectionEnd();
        self.playsEndings = true;
        open_.push_back(std::move(self));

    } else {
        if (tag.repeatBegin)
            tag.passes = argCount == 1 ? tagargs::integer(1) : 2;
        target_.applyTag(argCount);
    }
}

void ScoreExpander::handleEnd(const TagEndCall& call, Context& c) {
    if (open_.empty())
        return;
    OpenTag tag = std::move(open_.back());
    open_.pop_back();
    if (tag.muting)
        --mutedRanges_;
    const Fraction end = call.time;
    if (tag.own != Tag::Unknown) {
        if (!muted())
            endOwn(tag, end, c);
        return;
    }
    if (!tag.forwarded)
        return;
    Fraction at = shifted(call.time.num, call.time.den, c);
    Fraction last = call.last.den != 0 ? shifted(call.last.num, call.last.den, c) : call.last;
    if (ornamentDepth_ > 0) {
        at = inOrnament(at);
        last = inOrnament(last);
    }
    if (tag.ornament && --ornamentDepth_ == 0) {
        // The ornament's notes took the reader's clock from its start to
        // here; the music has not moved on.
        Fraction took = shifted(call.time.num, call.time.den, c);
        if (!add(took, minus(ornamentStart_)) || !add(ornamentTime_, took))
            fail("Score time out of range: the ornaments of this sequence take too long\n");
        ornamentShift_ = Fraction{};
    }
    target_.endTag(at.num, at.den, last.num, last.den);
    if (tag.repeatBegin) {
        // The section starts after "\repeatBegin"; its calls are kept in
        // case the expander has to play its passes.
        if (!repeats_.empty() && !repeats_.back().nested) {
            repeats_.back().nested = true;
            repeats_.back().nestedPlace = tag.place;
        }
        Repeat repeat;
        repeat.depth = c.depth;
        repeat.passes = tag.passes;
        repeat.first = c.next;
        repeat.start = end;
        repeats_.push_back(repeat);
    } else if (tag.repeatEnd && !repeats_.empty() && repeats_.back().depth == c.depth) {
        endRepeat(tag, end, c);
    }
}

void ScoreExpander::endRepeat(const OpenTag& tag, Fraction end, Context& c) {
    const Repeat section = repeats_.back();
    repeats_.pop_back();
    if (tag.playsEndings)
        replayRepeat(section, tag.recordFrom, end, tag.carriesRanges, c);
    else if (section.nested)
        warn("nested repeat",
             "Warning: \\repeatBegin inside a repeat: the repeated section starts again here, "
             "so the music before it is played once (" +
                 placeText(section.nestedPlace) + ")\n",
             "to repeat the outer section as well, write it out, or give the repeats endings "
             "(\\pass<1>( ... ) \\pass<2>( ... )): repeats with endings are played as written out",
             section.nestedPlace);
    // A repeat whose passes the expander plays holds music that the target
    // cannot repeat: so does every repeat around it.
    if (section.writeOut && !repeats_.empty())
        repeats_.back().writeOut = true;
}

// "\repeatEnd<1>" for the translator: the section's end mark, and nothing
// written out again.
void ScoreExpander::markSectionEnd() {
    std::vector<TagArgument> once(1);
    once[0].kind = 'i';
    once[0].intValue = 1;
    const InstalledArguments installed(std::move(once));
    target_.applyTag(1);
}

// ---------------------------------------------------------------------------
// The expander's own tags

void ScoreExpander::startOwn(OpenTag& tag, int argCount, Context& c) {
    switch (tag.own) {
    case Tag::Transpose: {
        if (argCount < 1)
            fail(tag.place, "Missing option for '\\transpose<i>'\n");
        const int32_t n = tagargs::integer(1);
        if (argumentKind(1) == 's') {
            // "5" for 5: the quotes are the mistake, not the number.
            const char* written = argumentString(1);
            const std::string text = written ? written : "";
            const bool number = !text.empty() && text.size() <= 3 &&
                                text.find_first_not_of("-0123456789") == std::string::npos &&
                                text.find('-', 1) == std::string::npos && text != "-";
            if (number && std::abs(std::stoi(text)) <= kMaxTranspose)
                fail(tag.place,
                     "Wrong range of option for '\\transpose<i>': a number is written without "
                     "quotes, \\transpose<" +
                         text + ">\n");
        }
        if (argumentKind(1) != 'i' || n < -kMaxTranspose || n > kMaxTranspose)
            fail(tag.place,
                 "Wrong range of option for '\\transpose<i>': a whole number of semitones from "
                 "-48 to 48\n");
        tag.savedTranspose = transpose_;
        transpose_ = n;
        break;
    }
    case Tag::Swing: {
        if (argCount < 2)
            fail(tag.place, "Missing option for '\\swing<\"n/m\",r>'\n");
        Fraction length;
        const double r = tagargs::number(2);
        if (argumentKind(1) != 's' || !lengthFromText(tagargs::text(1), length) ||
            argumentKind(2) == 's' || !(r >= 0.5 && r <= 0.8))
            fail(tag.place,
                 "Wrong range of option for '\\swing<\"n/m\",r>': a note value such as \"1/8\" "
                 "and a ratio from 0.5 to 0.8\n");
        tag.savedSwing = swing_;
        swing_.set(length, r);
        break;
    }
    case Tag::Motif: {
        if (argCount < 1 || argumentKind(1) != 's' || tagargs::text(1).length() == 0)
            fail(tag.place, "Missing option for '\\motif<s>': the motif's name\n");
        tag.motifName = tagargs::text(1).c_str();
        // The range plays once as written; its calls are kept under the
        // name when it ends. A definition counts where it is played: music
        // played again (a later pass of a repeat, a motif) defines it there,
        // from the same calls.
        tag.recordFrom = c.next;
        defining_.push_back(open_.size() - 1);
        break;
    }
    case Tag::Play: {
        if (argCount < 1 || argumentKind(1) != 's')
            fail(tag.place, "Missing option for '\\play<s>': the name of a motif\n");
        play(tagargs::text(1).c_str(), tag.start, tag.place, c);

        break;
    }
    case Tag::Pass: {
        if (argCount < 1)
            fail(tag.place, "Missing option for '\\pass<n[,n...]>'\n");
        bool plays = false;
        for (int n = 1; n <= argCount; ++n) {
            if (argumentKind(n) != 'i' || tagargs::integer(n) < 1)
                fail(tag.place,
                     "Wrong range of option for '\\pass<n[,n...]>': pass numbers from 1 on\n");
            plays = plays || tagargs::integer(n) == currentPass();
        }
        if (currentPass() == 0) {
            warn("pass outside a repeat",
                 "\\pass outside a repeat: its range is played once (" + placeText(tag.place) +
                     ")\n",
                 "\\pass chooses the passes of a repeat that play its range: put it between "
                 "\\repeatBegin and \\repeatEnd, or play the motif that holds it inside a repeat",
                 tag.place);
            break;
        }
        // An ending: the expander plays the passes of its repeat.
        repeats_.back().writeOut = true;
        tag.muting = !plays;
        if (tag.muting)
            ++mutedRanges_;
        break;
    }
    default:
        break;
    }
}

void ScoreExpander::endOwn(OpenTag& tag, Fraction end, Context& c) {
    // Without a range, or with an empty one, transposition and swing last
    // to the end of the sequence; a range gets the previous value back. A
    // range that only plays a motif is not empty.
    const Fraction mappedEnd = shifted(end.num, end.den, c);
    const bool hasRange =
        !(tag.mappedStart.num == mappedEnd.num && tag.mappedStart.den == mappedEnd.den);
    switch (tag.own) {
    case Tag::Transpose:
        if (hasRange)
            transpose_ = tag.savedTranspose;
        break;
    case Tag::Swing:
        if (hasRange)
            swing_ = tag.savedSwing;
        break;
    case Tag::Motif: {
        defining_.pop_back();
        Motif m;
        m.first = tag.recordFrom;
        m.last = c.next - 1; // the call that ends the range, handled now
        m.start = tag.start;
        m.end = end;
        if (m.last < m.first)
            break;
        m.cost = costOf(m.first, m.last);
        motifs_[tag.motifName] = m;
        // What was kept for this motif alone stays for the motif.
        break;
    }

    case Tag::Pass:
        if (tag.muting) {
            // The ending is not played on this pass: the music after it
            // moves up by its length.
            Fraction skipped = tag.start;
            if (!add(skipped, minus(end)) || !add(c.shift, skipped))
                fail("Score time out of range: an ending that is left out is too long\n");
        }
        break;
    case Tag::Play:
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Playing music again

uint64_t ScoreExpander::costOf(std::size_t first, std::size_t last) const {
    uint64_t cost = 0;
    for (std::size_t i = first; i < last && i < recorded_.size(); ++i) {
        const Call& call = recorded_[i];
        if (std::holds_alternative<NoteCall>(call) || std::holds_alternative<TagApplyCall>(call) ||
            std::holds_alternative<SymbolCall>(call))
            cost = saturatingAdd(cost, kEventsPerCall);
        const auto* begin = std::get_if<TagBeginCall>(&call);
        if (begin && begin->info->tag == Tag::Play && i + 1 < recorded_.size()) {
            const auto* apply = std::get_if<TagApplyCall>(&recorded_[i + 1]);
            if (apply && !apply->arguments.empty()) {
                auto m = motifs_.find(apply->arguments[0].text);
                if (m != motifs_.end())
                    cost = saturatingAdd(cost, m->second.cost);
            }
        }
    }
    return cost;
}

void ScoreExpander::checkRoom(uint64_t cost, const char* what) {
    const uint64_t held = target_.eventsHeld();
    const uint64_t limit = target_.eventLimit();
    if (held > limit || cost > limit - held || saturatingAdd(replayedEvents_, cost) > limit) {
        target_.logText(what);
        throw Exception(ErrorId::TooLarge);
    }
    replayedEvents_ = saturatingAdd(replayedEvents_, cost);
}

void ScoreExpander::play(const std::string& name, Fraction at, ScorePlace place, Context& c) {
    auto found = motifs_.find(name);
    if (found == motifs_.end()) {
        bool defining = false;
        for (std::size_t i : defining_)
            defining = defining || open_[i].motifName == name;
        if (defining)
            fail("A motif cannot play itself: \\play<\"" + name + "\"> inside \\motif<\"" + name +
                 "\">\n");
        NearestName nearest(name, name.size() <= 4 ? 1 : 2);
        for (const auto& motif : motifs_)
            nearest.offer(motif.first);
        const std::string hint =
            nearest.best().empty()
                ? "a motif is played after its definition, by the name written there"
                : "did you mean \\play<\"" + std::string(nearest.best()) + "\">?";
        warn("unknown motif",
             "Unknown motif '" + name + "': \\play plays nothing (define it first with \\motif<\"" +
                 name + "\">( ... )) (" + placeText(place) + ")\n",
             hint, place);
        return;
    }
    if (std::find(playing_.begin(), playing_.end(), name) != playing_.end())
        fail("A motif cannot play itself: '" + name + "' is played again inside itself\n");
    const Motif m = found->second;
    checkRoom(m.cost, "Motif too large: playing it here would not fit into a MIDI track\n");
    playing_.push_back(name);
    const Fraction extra = replay(m.first, m.last, m.start, m.end, at, c);
    playing_.pop_back();
    // What follows the \play starts after the motif.
    Fraction length = m.end;
    if (!add(length, minus(m.start)) || !add(length, extra) || !add(c.shift, length))
        fail("Score time out of range: the music after a motif starts too late\n");
    // The bar that holds the \play lasts the motif longer than written.
    if (!c.replay)
        musicInsertedForBarChecks(length.num, length.den);
}

// A range that begins in the section and ends after it (\stacc( e
// \repeatEnd f )) holds, written out, the rest of the first pass and, begun
// again, the rest of the last: it ends where the section ends, and the last
// pass leaves its own copy open for the end written later. True when there
// were such ranges.
bool ScoreExpander::endCrossingRanges(const Repeat& section, Fraction end, Context& c) {
    std::size_t crossing = open_.size();
    while (crossing > 0 && open_[crossing - 1].recordFrom >= section.first &&
           (open_[crossing - 1].forwarded || open_[crossing - 1].own == Tag::Transpose ||
            open_[crossing - 1].own == Tag::Swing))
        --crossing;
    if (crossing == open_.size() ||
        (crossing > 0 && open_[crossing - 1].recordFrom >= section.first))
        return false;
    while (open_.size() > crossing)
        handleEnd(TagEndCall{end, end}, c);
    return true;
}

void ScoreExpander::replayRepeat(const Repeat& section, std::size_t endCall, Fraction end,
                                 bool carriesRanges, Context& c) {
    const uint64_t passCost = costOf(section.first, endCall);
    const int32_t passes = section.passes;
    if (passes > 1)
        checkRoom(passCost > kCostLimit / uint64_t(passes) ? kCostLimit : passCost * (passes - 1),
                  "Repeat count too large: the repeated section would not fit into a MIDI "
                  "track\n");
    for (int32_t pass = 2; pass <= passes; ++pass) {
        Repeat played = section;
        played.pass = pass;
        // No call of the section ends it: a \repeatEnd left out on the first
        // pass and played on this one (inside an ending) is the target's.
        played.depth = kPlayedRepeat;
        repeats_.push_back(played);
        const bool keepOpen = carriesRanges && pass == passes;
        const Fraction extra = replay(section.first, endCall, section.start, end, end, c, keepOpen);
        repeats_.pop_back();
        Fraction length = end;
        if (!add(length, minus(section.start)) || !add(length, extra) || !add(c.shift, length))
            fail("Score time out of range: a repeat with endings ends too late\n");
        // Each pass ends with the section's end mark, as a written-out
        // repeat does.
        const Fraction at = shifted(end.num, end.den, c);
        target_.beginTag(std::string(tagName(Tag::RepeatEnd)).c_str(), 0, at.num, at.den);
        markSectionEnd();
        target_.endTag(at.num, at.den, at.num, at.den);
    }
}

Fraction ScoreExpander::replay(std::size_t first, std::size_t last, Fraction from, Fraction to,
                               Fraction at, Context& c, bool keepOpen) {
    Context inner;
    inner.replay = true;
    inner.depth = c.depth + 1;
    // A recorded time t now sounds at t - from + at, shifted as the caller
    // is.
    inner.shift = shifted(at.num, at.den, c);
    if (!add(inner.shift, minus(from)))
        fail("Score time out of range: the music played again here ends too late\n");
    const Fraction startShift = inner.shift;
    const std::size_t base = open_.size();
    const std::size_t repeatBase = repeats_.size();
    for (std::size_t i = first; i < last; ++i) {
        const Call& call = recorded_[i];
        // A range that began before the music played again ends there too:
        // its end is left out here.
        if (std::holds_alternative<TagEndCall>(call) && open_.size() <= base)
            continue;
        inner.next = i + 1;
        handle(call, inner);
    }
    // Ranges still open where the music played again ends are closed there,
    // and a repeat begun in it and not ended is not repeated.
    inner.next = last;
    while (!keepOpen && open_.size() > base)
        handleEnd(TagEndCall{to, to}, inner);

    repeats_.resize(std::min(repeats_.size(), repeatBase));

    Fraction extra = inner.shift;
    if (!add(extra, minus(startShift)))
        fail("Score time out of range: the music played again here ends too late\n");
    return extra;
}

void ScoreExpander::fail(const std::string& message) const {
    target_.logText(message.c_str());
    throw Exception(ErrorId::TagArgument);
}

void ScoreExpander::fail(ScorePlace place, const std::string& message) const {
    // Printed as the other failures are; an editor marks the tag.
    target_.warn("tag argument", message, std::string(), place);
    throw Exception(ErrorId::TagArgument);
}

void ScoreExpander::warn(const char* kind, const std::string& message, const std::string& hint,
                         ScorePlace place) const {
    target_.warn(kind, message, hint, place);
}
