#include "tools/midi2tsn/Midi2tsn.h"

#include "base/ErrorTexts.h"
#include "base/Exception.h"
#include "io/MemoryFileIO.h"

#include "tools/midi2tsn/Instruments.h"
#include "tools/midi2tsn/Piece.h"
#include "tools/midi2tsn/ScoreText.h"

#include "theory/DrumNames.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <set>
#include <utility>

namespace midi2tsn {

namespace {

// Where the bars fall: a meter holds from its change to the next one. A
// change at a bar line starts its bars there; a change inside a bar makes
// that bar last whole bars of the new meter from where it began (so tsn2midi
// counts it: a bar is measured by the meter in force at its closing bar
// line).
class Bars {
public:
    Bars(const std::vector<MeterChange>& meters, uint32_t division) {
        segments_.push_back(Segment{0, uint64_t(division) * 4, 0});
        for (const MeterChange& m : meters) {
            const uint64_t length =
                std::max<uint64_t>(1, uint64_t(division) * 4 * m.numerator >> m.denominatorPower);
            if (m.tick != 0)
                changes_.push_back(m.tick);
            // A change inside the long bar of the change before it.
            while (segments_.size() > 1 && segments_.back().start > m.tick)
                segments_.pop_back();
            const Segment last = segments_.back();
            const uint64_t inBar = (m.tick - last.start) % last.length;
            const uint64_t start = m.tick - inBar;
            const uint64_t bar = last.firstBar + (start - last.start) / last.length;
            if (start == last.start)
                segments_.pop_back();
            if (inBar == 0) {
                segments_.push_back(Segment{start, length, bar});
                continue;
            }
            const uint64_t first = (inBar / length + 1) * length;
            segments_.push_back(Segment{start, first, bar});
            segments_.push_back(Segment{start + first, length, bar + 1});
        }
    }

    uint64_t barOf(uint64_t t) const {
        const Segment& s = segmentOf(t);
        return s.firstBar + (t - s.start) / s.length;
    }
    uint64_t nextBarLine(uint64_t t) const {
        const Segment& s = segmentOf(t);
        const uint64_t next = s.start + ((t - s.start) / s.length + 1) * s.length;
        const size_t i = size_t(&s - segments_.data());
        if (i + 1 < segments_.size() && segments_[i + 1].start < next)
            return segments_[i + 1].start;
        return next;
    }
    // The next bar line or change of meter after t: a note or rest that
    // goes on over it is split there, so that the change stands in its
    // place.
    uint64_t nextBreak(uint64_t t) const {
        auto it = std::upper_bound(changes_.begin(), changes_.end(), t);
        return it != changes_.end() ? std::min(*it, nextBarLine(t)) : nextBarLine(t);
    }
    uint64_t barStart(uint64_t t) const {
        const Segment& s = segmentOf(t);
        return t - (t - s.start) % s.length;
    }
    bool isBarLine(uint64_t t) const {
        const Segment& s = segmentOf(t);
        return (t - s.start) % s.length == 0;
    }
    uint64_t barLength(uint64_t t) const { return segmentOf(t).length; }
    uint64_t segmentEnd(uint64_t t) const {
        const size_t i = size_t(&segmentOf(t) - segments_.data());
        const uint64_t next = i + 1 < segments_.size() ? segments_[i + 1].start : UINT64_MAX;
        auto it = std::upper_bound(changes_.begin(), changes_.end(), t);
        return it != changes_.end() ? std::min(*it, next) : next;
    }

private:
    struct Segment {
        uint64_t start;
        uint64_t length;
        uint64_t firstBar;
    };
    const Segment& segmentOf(uint64_t t) const {
        auto it = std::upper_bound(segments_.begin(), segments_.end(), t,
                                   [](uint64_t v, const Segment& s) { return v < s.start; });
        return *(it - 1);
    }
    std::vector<Segment> segments_;
    std::vector<uint64_t> changes_; // the times of the changes after the start
};

// The key signature in force at each time.
class Keys {
public:
    explicit Keys(const std::vector<KeyChange>& keys) : keys_(keys) {}
    KeyChange at(uint64_t t) const {
        auto it = std::upper_bound(keys_.begin(), keys_.end(), t,
                                   [](uint64_t v, const KeyChange& k) { return v < k.tick; });
        return it == keys_.begin() ? KeyChange() : *(it - 1);
    }

private:
    const std::vector<KeyChange>& keys_;
};

std::string meterTag(const MeterChange& m) {
    return "\\meter<\"" + std::to_string(m.numerator) + "/" +
           std::to_string(1u << m.denominatorPower) + "\">";
}

// What carries from one sequence into the next in the order of the file.
struct Carried {
    int octave = 1;
    unsigned char velocity = 101; // tsn2midi's starting intensity 0.8
};

// General MIDI plays drums on channel 10 (9 counted from 0).
constexpr unsigned char kDrumChannel = 9;
constexpr uint64_t kLongestLength = uint64_t(1) << 30;
constexpr unsigned kBarsPerLine = 4;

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

    // A tag at the time t (or now, if that has passed).
    void tag(uint64_t t, const std::string& text) {
        restTo(t);
        startEvent(now_);
        word(text);
        ++stats_.tags;
    }

    void chord(const Chord& c, uint64_t written, Articulation a) {
        restTo(c.on);
        articulate(a);
        if (c.velocity != carried_.velocity)
            intensity(now_, c.velocity);
        startEvent(now_);
        word(chordText(c, written));
        now_ += written;
    }

    // A note that sounds over bar lines: tied from bar to bar, so that the
    // bars stay whole. A tie sounds for all of its length, whatever the
    // articulation.
    void tiedNote(const Chord& c, uint64_t sounding) {
        restTo(c.on);
        if (c.velocity != carried_.velocity)
            intensity(now_, c.velocity);
        startEvent(now_);
        word("\\tie(");
        ++stats_.tags;
        const uint64_t end = c.on + sounding;
        while (now_ < end) {
            const uint64_t next = std::min(end, nextStep(now_, end));
            startEvent(now_);
            meters();
            word(chordText(c, next - now_));
            if (now_ != c.on) {
                ++stats_.ties;
                --stats_.notes; // the same note goes on
            }
            now_ = next;
        }
        word(")");
    }

    // The articulation range of the notes from here on (a range ends where
    // another articulation begins).
    void articulate(Articulation a) {
        if (a == open_)
            return;
        if (open_ != Articulation::plain)
            word(")");
        open_ = a;
        if (a != Articulation::plain) {
            startEvent(now_);
            word(a == Articulation::staccato ? "\\stacc("
                 : a == Articulation::tenuto ? "\\ten("
                                             : "\\slur(");
            ++stats_.tags;
        }
    }

    // The loudness of the notes from the time t on.
    void intensity(uint64_t t, unsigned char velocity) {
        tag(t, "\\intens<\"" + marking_ + "\", " + intensityText(velocity) + ">");
        carried_.velocity = velocity;
        marking_.clear();
    }

    // The dynamic marking to give the next intensity.
    void setMarking(const std::string& m) { marking_ = m; }

    void restTo(uint64_t t) {
        meters();
        while (now_ < t) {
            const uint64_t next = nextStep(now_, t);
            startEvent(now_);
            word("_" + length(next - now_));
            now_ = next;
            meters();
        }
    }

    std::string finish() {
        if (open_ != Articulation::plain)
            word(")");
        out_ += " ]";
        return std::move(out_);
    }

private:
    // Where a rest or a tied note from t on toward the end ends its step:
    // at the next bar line, or after as many whole bars as it lasts (one
    // rest, one tied note for them, so that a long silence or a long note
    // stays short).
    uint64_t nextStep(uint64_t t, uint64_t end) const {
        uint64_t next = std::min(end, bars_.nextBreak(t));
        if (bars_.isBarLine(t)) {
            const uint64_t bar = bars_.barLength(t);
            const uint64_t last = std::min(end, bars_.segmentEnd(t));
            const uint64_t most = std::max<uint64_t>(1, kLongestLength / bar);
            const uint64_t bars = std::min(last > t ? (last - t) / bar : 0, most);
            if (bars >= 2)
                next = t + bars * bar;
        }
        return std::min(next, t + kLongestLength);
    }

    std::string chordText(const Chord& c, uint64_t written) {
        // Drum keys name instruments, not pitches: no key signature
        // applies to them.
        const KeyChange key = drums_ ? KeyChange() : keys_.at(c.on);
        std::string text = c.keys.size() > 1 ? "{" : "";
        for (size_t i = 0; i < c.keys.size(); ++i) {
            bool accidental = false;
            int octave = 0;
            // In a drum part the drums have their names, which carry no
            // octave; a key outside the drum kit keeps its pitch name.
            const DrumName* drum = drums_ ? drumOfKey(c.keys[i]) : nullptr;
            std::string name = drum != nullptr
                                   ? std::string(drum->shortName)
                                   : noteName(c.keys[i], key.sharps, key.minor, accidental, octave);
            if (drum == nullptr && (octave != carried_.octave || !octaveWritten_)) {
                name += std::to_string(octave);
                carried_.octave = octave;
                octaveWritten_ = true;
            }
            if (i == 0)
                name += length(written);
            text += (i ? ", " : "") + name;
            stats_.accidentals += accidental && !drums_ ? 1 : 0;
            ++stats_.notes;
        }
        if (c.keys.size() > 1)
            text += "}";
        return text;
    }

    std::string length(uint64_t ticks) {
        if (ticks == lengthTicks_)
            return "";
        lengthTicks_ = ticks;
        return lengthText(ticks, division_);
    }

    // Each sequence counts its own bars: a change of meter after the start
    // stands in every sequence, after the bar line of its time.
    void meters() {
        for (; meter_ < meters_.size() && meters_[meter_].tick <= now_; ++meter_) {
            if (meters_[meter_].tick == 0)
                continue; // (among the tags of the start)
            startEvent(now_);
            word(meterTag(meters_[meter_]));
            ++stats_.tags;
        }
    }

    // Bar lines before something that begins at t.
    void startEvent(uint64_t t) {
        const uint64_t bar = bars_.barOf(t);
        if (bar > bar_) {
            // A change of meter that a chord sounding over it has delayed
            // stands in the bar it changes.
            for (; meter_ < meters_.size() && meters_[meter_].tick < bars_.barStart(t); ++meter_) {
                if (meters_[meter_].tick != 0) {
                    word(meterTag(meters_[meter_]));
                    ++stats_.tags;
                }
            }
            word("|");
            barsOnLine_ += 1;
            if (barsOnLine_ >= kBarsPerLine || lineLength_ > 50) {
                out_ += "\n   ";
                lineLength_ = 0;
                barsOnLine_ = 0;
            }
            bar_ = bar;
        }
    }

    void word(const std::string& w) {
        if (lineLength_ > 100) {
            out_ += "\n   ";
            lineLength_ = 0;
        }
        out_ += ' ';
        out_ += w;
        lineLength_ += w.size() + 1;
    }

    const Bars& bars_;
    const std::vector<MeterChange>& meters_;
    size_t meter_ = 0;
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

public:
    void setDrums(bool drums) { drums_ = drums; }
};

// The written lengths with which the articulation sounds s ticks, give or
// take the tolerance.
std::vector<uint64_t> writtenFor(uint64_t s, float factor, uint64_t tolerance) {
    std::vector<uint64_t> found;
    const uint64_t low = s > tolerance ? s - tolerance : 0;
    const uint64_t first = static_cast<uint64_t>(double(low) / double(factor));
    const uint64_t last = static_cast<uint64_t>(double(s + tolerance) / double(factor)) + 4;
    for (uint64_t w = first > 3 ? first - 3 : 1; w <= last; ++w) {
        const uint64_t sounds = soundingTicks(w, factor);
        if (sounds >= low && sounds <= s + tolerance)
            found.push_back(w);
    }
    return found;
}

// How plain a length reads, lower for plainer: the note values of halves,
// quarters, eighths (dotted too) first, then triplets, then the rest (a
// quintuplet or a length such as *5/8 that needs a fraction).
uint64_t plainness(uint64_t ticks, uint32_t division) {
    const uint64_t whole = uint64_t(division) * 4;
    if (ticks == 0)
        return 1;
    const uint64_t g = std::gcd(ticks, whole);
    const uint64_t num = ticks / g;
    const uint64_t den = whole / g;
    auto powerOfTwo = [](uint64_t v) { return (v & (v - 1)) == 0; };
    uint64_t p = powerOfTwo(den) ? den : den % 3 == 0 && powerOfTwo(den / 3) ? 2 * den : 8 * den;
    if (num == 7)
        p *= 2;
    else if (num != 1 && num != 3)
        p *= 4;
    return p;
}

struct Written {
    uint64_t length;
    Articulation articulation;
};

const Articulation kArticulations[] = {Articulation::plain, Articulation::staccato,
                                       Articulation::tenuto, Articulation::slur};
const Articulation kByPreference[] = {Articulation::plain, Articulation::slur, Articulation::tenuto,
                                      Articulation::staccato};

// The written length and articulation of a chord that sounds s ticks with
// gap ticks to the next start of its voice (0: nothing follows). The chord
// fills the gap when an articulation sounds s of it, give or take the
// tolerance; otherwise it is written shorter and a rest follows.
Written exactWritten(uint64_t s, uint64_t gap, uint32_t division, uint64_t tolerance) {
    if (gap != 0) {
        Written nearest{0, Articulation::plain};
        uint64_t distance = tolerance + 1;
        for (Articulation a : kArticulations) {
            // A staccato note is short: a longer time to the next note is
            // a shorter note and a rest (a half note held for all its
            // length, then a half rest, is no staccato whole note).
            if (a == Articulation::staccato && gap > division)
                continue;
            const uint64_t sounds = soundingTicks(gap, soundingFactor(a));
            const uint64_t d = sounds > s ? sounds - s : s - sounds;
            if (d < distance) {
                nearest = {gap, a};
                distance = d;
            }
        }
        if (nearest.length != 0)
            return nearest;
    }
    // Shorter, with a rest after it: the plainest length that sounds s. An
    // articulation is worth its range only where it gives a plain note value
    // (on the grid of 1/64 notes and their triplets) and a clearly plainer one
    // than the default factor does.
    // Of equally plain lengths the plain articulation reads best, then a
    // note held for all its length (slurred), then tenuto, then staccato.
    Written best{0, Articulation::plain};
    uint64_t bestPlainness = UINT64_MAX;
    for (Articulation a : kByPreference) {
        for (uint64_t w : writtenFor(s, soundingFactor(a), tolerance)) {
            if ((gap != 0 && w > gap) || (a == Articulation::staccato && w > division))
                continue;
            const uint64_t p = plainness(w, division);
            if (p < bestPlainness && (a == Articulation::plain || p <= 192)) {
                best = {w, a};
                bestPlainness = p;
            }
        }
    }
    if (best.length != 0)
        return best;
    return {gap != 0 ? std::min(gap, std::max<uint64_t>(s, 1)) : std::max<uint64_t>(s, 1),
            Articulation::slur};
}

// The same on the grid: a chord held for at least half the time to the next
// start lasts to it, staccato, plain or slurred by how long it was held; a
// shorter one is written with its length on the grid and a rest.
Written gridWritten(const Chord& c, uint64_t gap) {
    const uint64_t length = c.off - c.on;
    if (gap == 0 || (length < gap && c.played * 2 < gap))
        return {gap == 0 ? length : std::min(length, gap), Articulation::plain};
    // Held a little shorter or longer is a plain note: only a clearly
    // detached or a fully held one is marked.
    const double ratio = double(c.played) / double(gap);
    return {gap, ratio < 0.6     ? Articulation::staccato
                 : ratio >= 0.97 ? Articulation::slur
                                 : Articulation::plain};
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string tempoTag(const TempoChange& t) {
    // Whole quarter notes a minute: the nearest that gives the same
    // microseconds when there is one.
    const uint32_t us = std::max<uint32_t>(1, t.microsecondsPerQuarter);
    uint32_t n = std::clamp<uint32_t>((60000000u + us / 2) / us, 1, 65535);
    for (uint32_t c : {n, n - 1, n + 1})
        if (c >= 1 && c <= 65535 && 60000000u / c == us) {
            n = c;
            break;
        }
    return "\\tempo<" + quoted(t.text) + ", \"1/4=" + std::to_string(n) + "\">";
}

// Whether a text reads as a dynamic marking: only those become the marking
// of an intensity, any other text stays a text.
bool isDynamic(const std::string& text) {
    static const char* const markings[] = {
        "pppp", "ppp", "pp", "p",  "mp",  "mf",  "f",      "ff",   "fff",      "ffff",  "sf",
        "sfz",  "fz",  "fp", "rf", "rfz", "sfp", "cresc.", "dim.", "decresc.", "cresc", "dim"};
    for (const char* m : markings)
        if (text == m)
            return true;
    return false;
}

// A tag of the whole piece with the order in which tags of one time stand.
struct GlobalTag {
    uint64_t tick;
    int order;
    std::string text;
};

std::string textTag(const PartEvent& e) {
    switch (e.kind) {
    case PartEvent::titleText:
        return "\\title<" + quoted(e.text) + ">";
    case PartEvent::composerText:
        return "\\composer<" + quoted(e.text) + ">";
    case PartEvent::lyricText:
        return "\\t<" + quoted(e.text) + ">";
    case PartEvent::instrumentText:
        return "\\instr<" + quoted(e.text) + ">";
    case PartEvent::markText:
    case PartEvent::plainText:
    case PartEvent::programChange:
        break;
    }
    return "\\mark<" + quoted(e.text) + ">";
}

int textOrder(PartEvent::Kind k) {
    return k == PartEvent::titleText ? 0 : k == PartEvent::composerText ? 1 : 5;
}

std::vector<GlobalTag> globalTags(const Piece& piece) {
    std::vector<GlobalTag> tags;
    for (const PartEvent& e : piece.texts)
        if (!e.text.empty() && e.kind != PartEvent::instrumentText)
            tags.push_back({e.tick, textOrder(e.kind), textTag(e)});
    for (size_t i = 0; i < piece.tempi.size(); ++i) {
        const TempoChange& t = piece.tempi[i];
        // Of several tempi at one time the last one holds; a marking of an
        // earlier one stays as its text.
        if (i + 1 < piece.tempi.size() && piece.tempi[i + 1].tick == t.tick) {
            if (!t.text.empty())
                tags.push_back({t.tick, 2, "\\tempo<" + quoted(t.text) + ">"});
            continue;
        }
        tags.push_back({t.tick, 2, tempoTag(t)});
    }
    // (The changes after the start stand in every sequence.)
    for (const MeterChange& m : piece.meters)
        if (m.tick == 0)
            tags.push_back({m.tick, 3, meterTag(m)});
    for (const KeyChange& k : piece.keys)
        tags.push_back({k.tick, 4, "\\key<\"" + keyName(k.sharps, k.minor) + "\">"});
    std::stable_sort(tags.begin(), tags.end(), [](const GlobalTag& a, const GlobalTag& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    if (piece.tempi.empty() || piece.tempi.front().tick != 0) {
        // A file without a tempo plays 120 quarter notes a minute; a score
        // without one 100.
        tags.insert(tags.begin(), GlobalTag{0, 2, "\\tempo<\"\", \"1/4=120\">"});
    }
    return tags;
}

// Hands out channels as tsn2midi does: the next after the previous
// sequence's, leaving out channel 10, wrapping after 15.
class Channels {
public:
    unsigned next() const {
        unsigned c = current_;
        do
            c = c >= 15 ? 0 : c + 1;
        while (c == 10);
        return c;
    }
    void take(unsigned c) { current_ = c; }

private:
    unsigned current_ = 15;
};

std::string instrumentTag(const std::string& name, unsigned char channel, unsigned char program) {
    const std::string shown = !name.empty()             ? name
                              : channel == kDrumChannel ? "Drums"
                                                        : programName(program);
    return "\\instr<" + quoted(shown) + ", \"MIDI " + std::to_string(program) + "\">";
}

class ScoreWriter {
public:
    ScoreWriter(const Piece& piece, Midi2tsnResult& result)
        : piece_(piece), result_(result), bars_(piece.meters, piece.division), keys_(piece.keys) {}

    std::string write() {
        std::vector<GlobalTag> globals = globalTags(piece_);
        for (const PartEvent& e : piece_.texts)
            if (e.kind == PartEvent::titleText)
                pieceTitles_.insert(e.text);
        // The tags of the whole piece stand in a first sequence of their own
        // (with rests between them), unless they all stand at the start and
        // the first voice may take them without changing its channel.
        bool conductor = piece_.parts.empty();
        for (const GlobalTag& g : globals)
            conductor = conductor || g.tick != 0;
        if (piece_.parts.size() > 1 && piece_.parts.front().channel != channels_.next())
            conductor = conductor || !globals.empty();

        std::vector<std::string> sequences;
        if (conductor) {
            SequenceWriter w = start();
            for (const GlobalTag& g : globals)
                w.tag(g.tick, g.text);
            channels_.take(channels_.next());
            sequences.push_back(w.finish());
            globals.clear();
        }
        for (const Part& part : piece_.parts) {
            for (size_t v = 0; v < part.voices.size(); ++v) {
                sequences.push_back(writeVoice(part, v, sequences.size() + 1, globals));
                globals.clear();
            }
        }
        result_.stats.sequences = sequences.size();
        if (sequences.size() == 1)
            return sequences.front() + "\n";
        std::string score = "{\n";
        for (size_t i = 0; i < sequences.size(); ++i)
            score += "  " + sequences[i] + (i + 1 < sequences.size() ? ",\n\n" : "\n");
        return score + "}\n";
    }

private:
    SequenceWriter start() {
        return SequenceWriter(bars_, piece_.meters, keys_, piece_.division, carried_,
                              result_.stats);
    }

    std::string writeVoice(const Part& part, size_t voice, size_t number,
                           const std::vector<GlobalTag>& globals) {
        SequenceWriter w = start();
        w.setDrums(part.channel == kDrumChannel);
        for (const GlobalTag& g : globals)
            w.tag(g.tick, g.text);

        std::vector<PartEvent> events;
        if (voice == 0) {
            for (const PartEvent& e : part.events)
                events.push_back(e);
        }
        std::vector<bool> used(events.size(), false);
        size_t nextEvent = 0;
        // An instrument name at the time of a program change names it.
        std::vector<std::string> names(events.size());
        for (size_t first = 0; first < events.size();) {
            // The events of one time, in order.
            size_t end = first;
            while (end < events.size() && events[end].tick == events[first].tick)
                ++end;
            size_t name = first;
            for (size_t i = first; i < end; ++i) {
                if (events[i].kind != PartEvent::programChange)
                    continue;
                while (name < end && events[name].kind != PartEvent::instrumentText)
                    ++name;
                if (name < end) {
                    names[i] = events[name].text;
                    used[name++] = true;
                }
            }
            first = end;
        }

        // The channel: the one tsn2midi gives the sequence, or a \staff.
        const unsigned want = part.channel;
        if (channels_.next() != want) {
            // The program the part starts with, so that a second voice does
            // not change the sound of the first.
            unsigned char program = 0;
            for (const PartEvent& e : part.events)
                if (e.tick == 0 && e.kind == PartEvent::programChange) {
                    program = e.program;
                    break;
                }
            for (size_t i = 0; i < events.size() && events[i].tick == 0; ++i)
                if (events[i].kind == PartEvent::programChange) {
                    // The \\staff selects the program: the name stands alone.
                    used[i] = true;
                    if (!names[i].empty())
                        w.tag(0, "\\instr<" + quoted(names[i]) + ">");
                    break;
                }
            w.tag(0, "\\staff<" + std::to_string(number) + ", " + std::to_string(want) + ", " +
                         std::to_string(program) + ">");
        }
        channels_.take(want);
        if (part.channel == kDrumChannel)
            w.tag(0, "\\drums");

        // Writes the events up to the time, and before the index.
        auto flushEvents = [&](uint64_t upTo, size_t before) {
            for (; nextEvent < before && events[nextEvent].tick <= upTo; ++nextEvent) {
                if (used[nextEvent])
                    continue;
                const PartEvent& e = events[nextEvent];
                used[nextEvent] = true;
                if (e.kind == PartEvent::programChange) {
                    w.tag(e.tick, instrumentTag(names[nextEvent], part.channel, e.program));
                } else if (!e.text.empty() && !isTieMark(part, e) &&
                           !(e.kind == PartEvent::titleText && pieceTitles_.count(e.text))) {
                    // (A track named like the piece names nothing new.)
                    w.tag(e.tick, textTag(e));
                }
            }
        };

        const std::vector<Chord>& chords = part.voices[voice].chords;
        for (size_t i = 0; i < chords.size(); ++i) {
            const Chord& c = chords[i];
            // The last note of a voice lasts at most to the end of its bar.
            const uint64_t sounds = std::max<uint64_t>(1, c.off - c.on);
            const uint64_t gap = i + 1 < chords.size()
                                     ? chords[i + 1].on - c.on
                                     : bars_.nextBarLine(c.on + sounds - 1) - c.on;
            Written wr = written(c, gap);
            // A note over a bar line: shorter where it stops sounding in its
            // bar, tied into the next bar where it sounds on.
            const uint64_t toBar = bars_.nextBreak(c.on) - c.on;
            uint64_t tied = 0;
            if (wr.length > toBar) {
                const uint64_t held = piece_.exact ? sounds : wr.length;
                if (held <= toBar)
                    wr = written(c, toBar);
                else
                    tied = held;
            }
            // The tags before the chord stand inside its range, once the
            // range of the notes before it has ended where they end.
            if (events.size() > nextEvent && events[nextEvent].tick <= c.on)
                w.articulate(wr.articulation);
            if (c.velocity != carried_.velocity) {
                // A dynamic marking is a text before the first note of its
                // loudness (tsn2midi writes it so): the intensity is set
                // where the first such text stands.
                size_t marking = events.size();
                for (size_t j = nextEvent;
                     j < events.size() && events[j].tick <= c.on && marking == events.size(); ++j)
                    if (!used[j] && events[j].kind == PartEvent::plainText &&
                        isDynamic(events[j].text))
                        marking = j;
                if (marking != events.size()) {
                    flushEvents(events[marking].tick, marking);
                    used[marking] = true;
                    w.setMarking(events[marking].text);
                    w.intensity(events[marking].tick, c.velocity);
                }
            }
            flushEvents(c.on, events.size());
            if (tied != 0)
                w.tiedNote(c, tied);
            else
                w.chord(c, wr.length, wr.articulation);
        }
        flushEvents(UINT64_MAX, events.size());
        return w.finish();
    }

    // tsn2midi marks a note that continues a tie with the text "tie" where
    // the note would have started: no note starts there.
    static bool isTieMark(const Part& part, const PartEvent& e) {
        if (e.kind != PartEvent::plainText || e.text != "tie")
            return false;
        for (const Voice& v : part.voices) {
            auto it = std::lower_bound(v.chords.begin(), v.chords.end(), e.tick,
                                       [](const Chord& c, uint64_t t) { return c.on < t; });
            if (it != v.chords.end() && it->on == e.tick)
                return false;
        }
        return true;
    }

    Written written(const Chord& c, uint64_t gap) const {
        return piece_.exact ? exactWritten(c.off - c.on, gap, piece_.division, piece_.tolerance)
                            : gridWritten(c, gap);
    }

    const Piece& piece_;
    Midi2tsnResult& result_;
    Bars bars_;
    Keys keys_;
    Carried carried_;
    Channels channels_;
    std::set<std::string> pieceTitles_;
};

} // namespace

} // namespace midi2tsn

Midi2tsnResult midiToTsn(const Midi& midi, const Midi2tsnOptions& options) {
    Midi2tsnResult result;
    try {
        const midi2tsn::Piece piece = midi2tsn::readPiece(midi, options);
        result.warnings = piece.warnings;
        result.stats.exact = piece.exact;
        result.stats.quantised = piece.moved;
        result.tsn = midi2tsn::ScoreWriter(piece, result).write();
        result.ok = true;
    } catch (const midi2tsn::ConversionFailure& f) {
        result.error = f.message;
    } catch (const std::bad_alloc&) {
        result.error = "out of memory";
    }
    return result;
}

Midi2tsnResult midiBytesToTsn(const unsigned char* data, size_t size,
                              const Midi2tsnOptions& options) {
    Midi2tsnResult result;
    if (size > kMidi2tsnMaxFileBytes) {
        result.error = "the file is larger than " + std::to_string(kMidi2tsnMaxFileBytes >> 20) +
                       " MB, more than a score of it could be read";
        return result;
    }
    try {
        Midi midi;
        MemoryFileIO file(std::vector<unsigned char>(data, data + size));
        file >> midi;
        return midiToTsn(midi, options);
    } catch (const Exception& e) {
        result.error = midiReadFailure(e.id());
    } catch (const std::bad_alloc&) {
        result.error = "out of memory";
    }
    return result;
}

std::string midiReadFailure(unsigned long id) {
    const ErrorTexts* texts = errorTexts(id);
    return texts ? texts->explained : "the file cannot be read (error " + std::to_string(id) + ")";
}
