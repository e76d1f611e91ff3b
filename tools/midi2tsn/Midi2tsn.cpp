#include "tools/midi2tsn/Midi2tsn.h"

#include "base/ErrorTexts.h"
#include "base/Exception.h"
#include "io/MemoryFileIO.h"

#include "tools/midi2tsn/Bars.h"
#include "tools/midi2tsn/Instruments.h"
#include "tools/midi2tsn/Piece.h"
#include "tools/midi2tsn/ScoreText.h"
#include "tools/midi2tsn/SequenceWriter.h"
#include "tools/midi2tsn/WrittenLengths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <set>
#include <utility>

namespace midi2tsn {

namespace {

// The bend of \alter that tsn2midi writes as the value: the shortest
// decimal within two steps of it (\alter<0> for the pitch as written,
// which tsn2midi writes as 8191), otherwise the nearest of four places.
std::string alterText(uint16_t value) {
    auto bendOf = [](double v) { return static_cast<int32_t>((2.0 + v) * 16383.0 * 0.25); };
    const double exact = double(value) / (16383.0 * 0.25) - 2.0;
    for (int places : {0, 1, 2, 4}) {
        const double scale = std::pow(10.0, places);
        double v = std::clamp(std::round(exact * scale) / scale, -2.0, 2.0);
        if (v == 0)
            v = 0; // (not -0)
        if (std::abs(bendOf(v) - int32_t(value)) <= (places == 4 ? 16383 : 2)) {
            char text[16];
            std::snprintf(text, sizeof text, "%.*f", places, v);
            return text;
        }
    }
    return "0";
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
    case PartEvent::pitchBend:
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
        if (k.tick == 0)
            tags.push_back({k.tick, 4, keyTag(k)});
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

// The changes of meter and key after the music has ended stand in no bar:
// they are left out, and so is a change of meter where the music ends, in a
// bar already longer than one of the new meter (tsn2midi would measure that
// last bar by it). The number left out.
size_t leaveOutChangesAtTheEnd(Piece& piece) {
    uint64_t end = 0;
    for (const Part& p : piece.parts) {
        for (const Voice& v : p.voices)
            if (!v.chords.empty())
                end = std::max(end, v.chords.back().off); // (the last ends last)
        if (!p.events.empty())
            end = std::max(end, p.events.back().tick);
    }
    if (!piece.texts.empty())
        end = std::max(end, piece.texts.back().tick);
    if (!piece.tempi.empty())
        end = std::max(end, piece.tempi.back().tick);
    const size_t total = piece.meters.size() + piece.keys.size();
    auto after = [end](const auto& change) { return change.tick > end; };
    piece.meters.erase(std::find_if(piece.meters.begin(), piece.meters.end(), after),
                       piece.meters.end());
    piece.keys.erase(std::find_if(piece.keys.begin(), piece.keys.end(), after), piece.keys.end());
    auto atEnd = std::find_if(piece.meters.begin(), piece.meters.end(),
                              [end](const MeterChange& m) { return m.tick == end; });
    if (end != 0 && atEnd != piece.meters.end()) {
        const Bars bars(std::vector<MeterChange>(piece.meters.begin(), atEnd), piece.division,
                        upbeatOf(piece));
        if (end - bars.barStart(end) > barLengthOf(piece.meters.back(), piece.division))
            piece.meters.erase(atEnd, piece.meters.end());
    }
    return total - piece.meters.size() - piece.keys.size();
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

// The events of a voice (texts and program changes) in time order, each
// written once: an instrument name at the time of a program change names
// it, a dynamic marking goes with its intensity, the rest stand as tags.
class VoiceEvents {
public:
    static constexpr size_t none = SIZE_MAX;

    explicit VoiceEvents(std::vector<PartEvent> events)
        : events_(std::move(events)), used_(events_.size(), false), names_(events_.size()) {
        for (size_t first = 0; first < events_.size();) {
            // The events of one time, in order.
            size_t end = first;
            while (end < events_.size() && events_[end].tick == events_[first].tick)
                ++end;
            size_t name = first;
            for (size_t i = first; i < end; ++i) {
                if (events_[i].kind != PartEvent::programChange)
                    continue;
                while (name < end && events_[name].kind != PartEvent::instrumentText)
                    ++name;
                if (name < end) {
                    names_[i] = events_[name].text;
                    used_[name++] = true;
                }
            }
            first = end;
        }
    }

    size_t size() const { return events_.size(); }
    const PartEvent& operator[](size_t i) const { return events_[i]; }
    const std::string& nameOf(size_t i) const { return names_[i]; }
    void take(size_t i) { used_[i] = true; }

    // Whether an event waits at or before the time t.
    bool anyBy(uint64_t t) const { return next_ < events_.size() && events_[next_].tick <= t; }

    // The first dynamic marking waiting by the time t, or none.
    size_t markingBy(uint64_t t) const {
        for (size_t j = next_; j < events_.size() && events_[j].tick <= t; ++j)
            if (!used_[j] && events_[j].kind == PartEvent::plainText && isDynamic(events_[j].text))
                return j;
        return none;
    }

    // Hands the events up to the time, and before the index, to write(event,
    // instrument name).
    template <class Write> void flush(uint64_t upTo, size_t before, Write write) {
        for (; next_ < before && next_ < events_.size() && events_[next_].tick <= upTo; ++next_) {
            if (used_[next_])
                continue;
            used_[next_] = true;
            write(events_[next_], names_[next_]);
        }
    }

private:
    std::vector<PartEvent> events_;
    std::vector<bool> used_;
    std::vector<std::string> names_;
    size_t next_ = 0;
};

class ScoreWriter {
public:
    // leftOut: the changes that leaveOutChangesAtTheEnd took away.
    ScoreWriter(const Piece& piece, Midi2tsnResult& result, size_t leftOut)
        : piece_(piece), result_(result), bars_(piece.meters, piece.division, upbeatOf(piece)),
          keys_(piece.keys), leftOut_(leftOut) {}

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
        // Nor where the first voice has a name of its own beside the piece's
        // title: a sequence has one \title.
        if (!pieceTitles_.empty() && !piece_.parts.empty())
            for (const PartEvent& e : piece_.parts.front().events)
                conductor = conductor || (e.kind == PartEvent::titleText && !e.text.empty() &&
                                          !pieceTitles_.count(e.text));

        std::vector<std::string> sequences;
        size_t metersReached = 0;
        size_t keysReached = 0;
        if (conductor) {
            SequenceWriter w = start();
            for (const GlobalTag& g : globals)
                w.tag(g.tick, g.text);
            channels_.take(channels_.next());
            sequences.push_back(w.finish(0));
            metersReached = w.metersReached();
            keysReached = w.keysReached();
            globals.clear();
        }
        std::vector<SequenceWriter> voices;
        uint64_t end = 0;
        for (const Part& part : piece_.parts) {
            for (size_t v = 0; v < part.voices.size(); ++v) {
                voices.push_back(
                    writeVoice(part, v, sequences.size() + voices.size() + 1, globals));
                end = std::max(end, voices.back().now());
                globals.clear();
            }
        }
        // The voices end together, the shorter ones with a rest, so that
        // tsn2midi finds them in step.
        for (SequenceWriter& w : voices) {
            sequences.push_back(w.finish(end));
            metersReached = std::max(metersReached, w.metersReached());
            keysReached = std::max(keysReached, w.keysReached());
        }
        // Changes after the end of the music stand in no sequence.
        const size_t left =
            leftOut_ + piece_.meters.size() - metersReached + piece_.keys.size() - keysReached;
        if (left != 0)
            result_.warnings.push_back(std::to_string(left) +
                                       " change(s) of meter or key after the last note are "
                                       "left out: no bar follows them");
        result_.stats.sequences = sequences.size();
        if (sequences.size() == 1)
            return std::move(sequences.front() += "\n");
        size_t length = 4;
        for (const std::string& q : sequences)
            length += q.size() + 5;
        std::string score;
        score.reserve(length);
        score += "{\n";
        for (size_t i = 0; i < sequences.size(); ++i) {
            score += "  ";
            score += sequences[i];
            score += i + 1 < sequences.size() ? ",\n\n" : "\n";
            std::string().swap(sequences[i]);
        }
        score += "}\n";
        return score;
    }

private:
    SequenceWriter start() {
        return SequenceWriter(bars_, piece_.meters, keys_, piece_.division, carried_,
                              result_.stats);
    }

    SequenceWriter writeVoice(const Part& part, size_t voice, size_t number,
                              const std::vector<GlobalTag>& globals) {
        SequenceWriter w = start();
        w.setDrums(part.channel == kDrumChannel);
        for (const GlobalTag& g : globals)
            w.tag(g.tick, g.text);
        // tsn2midi spells by the key signature it read last, also in the
        // sequence before: where the key changes later on, each sequence
        // after the first says the one it begins in.
        const std::vector<KeyChange>& keys = piece_.keys;
        if (number > 1 && !keys.empty() && keys.back().tick != 0)
            w.tag(0, keyTag(keys_.at(0)));
        // The part's events stand in its first voice.
        VoiceEvents events(voice == 0 ? part.events : std::vector<PartEvent>());
        placeOnChannel(w, part, events, number);
        if (part.channel == kDrumChannel)
            w.tag(0, "\\drums");
        auto flush = [&](uint64_t upTo, size_t before) {
            events.flush(upTo, before, [&](const PartEvent& e, const std::string& name) {
                if (e.kind == PartEvent::programChange)
                    w.tag(e.tick, instrumentTag(name, part.channel, e.program));
                else if (e.kind == PartEvent::pitchBend)
                    w.tag(e.tick, "\\alter<" + alterText(e.bend) + ">");
                else if (!e.text.empty() && !isTieMark(part, e) &&
                         !(e.kind == PartEvent::titleText && pieceTitles_.count(e.text)))
                    w.tag(e.tick, textTag(e)); // (a track named like the piece names nothing new)
            });
        };

        const std::vector<Chord>& chords = part.voices[voice].chords;
        for (size_t i = 0; i < chords.size(); ++i) {
            const Chord& c = chords[i];
            if (isGrace(chords, i)) {
                w.setGrace(c, graceLength(c, chords[i + 1]));
                continue;
            }
            const Layout layout = layoutOf(chords, i);
            // The tags before the chord stand inside its range, once the
            // range of the notes before it has ended where they end.
            if (events.anyBy(c.on))
                w.articulate(layout.written.articulation);
            if (c.velocity != carried_.velocity) {
                // A dynamic marking is a text before the first note of its
                // loudness (tsn2midi writes it so): the intensity is set
                // where the first such text stands.
                const size_t marking = events.markingBy(c.on);
                if (marking != VoiceEvents::none) {
                    const PartEvent& e = events[marking];
                    flush(e.tick, marking);
                    events.take(marking);
                    w.setMarking(e.text);
                    w.intensity(e.tick, c.velocity);
                }
            }
            flush(c.on, VoiceEvents::none);
            const BeatGraces graces = gracesOnTheBeat(chords, i, layout);
            if (graces.count != 0 && !events.anyBy(chords[i + graces.count].on)) {
                w.gracesOnTheBeat(&chords[i], graces.count, layout.written.articulation);
                Chord graced = chords[i + graces.count];
                graced.on = c.on;
                w.chord(graced, graces.main, layout.written.articulation);
                i += graces.count;
                continue;
            }
            if (layout.tied != 0)
                w.tiedNote(c, layout.tied);
            else
                w.chord(c, layout.written.length, layout.written.articulation);
        }
        flush(UINT64_MAX, VoiceEvents::none);
        return w;
    }

    // The channel of a voice: the one tsn2midi gives the sequence, or a
    // \staff with the program the part starts with (so that a second voice
    // does not change the sound of the first).
    void placeOnChannel(SequenceWriter& w, const Part& part, VoiceEvents& events, size_t number) {
        const unsigned want = part.channel;
        if (channels_.next() != want) {
            unsigned char program = 0;
            for (const PartEvent& e : part.events)
                if (e.tick == 0 && e.kind == PartEvent::programChange) {
                    program = e.program;
                    break;
                }
            for (size_t i = 0; i < events.size() && events[i].tick == 0; ++i)
                if (events[i].kind == PartEvent::programChange) {
                    // The \staff selects the program: the name stands alone.
                    events.take(i);
                    if (!events.nameOf(i).empty())
                        w.tag(0, "\\instr<" + quoted(events.nameOf(i)) + ">");
                    break;
                }
            w.tag(0, "\\staff<" + std::to_string(number) + ", " + std::to_string(want) + ", " +
                         std::to_string(program) + ">");
        }
        channels_.take(want);
    }

    // How a chord of a voice is written: its note value and articulation,
    // or, over a bar line, the time its tie sounds.
    struct Layout {
        Written written;
        uint64_t tied = 0;
    };
    Layout layoutOf(const std::vector<Chord>& chords, size_t i) const {
        const Chord& c = chords[i];
        uint64_t held = c.off - c.on;
        // A grace note takes no time of the note before it: that note lasts
        // to the grace note's main note, held to it when held to the grace.
        size_t next = i + 1;
        if (next < chords.size() && isGrace(chords, next)) {
            if (c.off >= chords[next].on)
                held += chords[next + 1].on - chords[next].on;
            ++next;
        }
        const uint64_t sounds = std::max<uint64_t>(1, held);
        // The last note of a voice lasts at most to the end of its bar.
        const uint64_t gap = next < chords.size() ? chords[next].on - c.on
                                                  : bars_.nextBarLine(c.on + sounds - 1) - c.on;
        Layout layout{written(c, held, gap)};
        // A note over a bar line: shorter where it stops sounding in its
        // bar, tied into the next bar where it sounds on.
        const uint64_t toBar = bars_.nextBreak(c.on) - c.on;
        if (layout.written.length > toBar) {
            const uint64_t tie = piece_.exact ? sounds : layout.written.length;
            if (tie <= toBar)
                layout.written = written(c, held, toBar);
            else
                layout.tied = tie;
        }
        return layout;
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

    Written written(const Chord& c, uint64_t sounds, uint64_t gap) const {
        return piece_.exact ? exactWritten(sounds, gap, piece_.division, piece_.tolerance)
                            : gridWritten(c, gap);
    }

    // Whether the chord i is a grace note: in written music, a single note
    // shorter than a 32nd off the grid, right before an equally loud note on
    // it (how a notation program writes a grace note: just before the
    // beat, taking the time from the note before).
    bool isGrace(const std::vector<Chord>& chords, size_t i) const {
        if (!piece_.graces || i + 1 >= chords.size())
            return false;
        const Chord& g = chords[i];
        const Chord& main = chords[i + 1];
        const uint64_t d = piece_.division;
        auto onGrid = [&](uint64_t t) { return t % (d / 8) == 0 || t % (d / 12) == 0; };
        return g.keys.size() == 1 && g.velocity == main.velocity && main.on - g.on < d / 8 &&
               !onGrid(g.on) && onGrid(main.on);
    }

    // The grace notes on the beat from the chord i (laid out as layout) on,
    // before the note after them. A program that plays grace notes on the
    // beat takes their time from the main note: single notes of a 32nd or
    // less, each held to the next, together at most a quarter of the value
    // of all with the main note, which with their values added is a plain
    // note value (with a dot at most) in one bar. tsn2midi plays
    // `\grace( e2/32 ) d/4` as the file has it exactly when the grace notes
    // sound all of their values and the main note then ends where it ends
    // now.
    struct BeatGraces {
        size_t count = 0;     // 0: none
        uint64_t main = 0;    // the main note's written value with theirs added
        uint64_t lengths = 0; // the grace notes' values together
    };
    BeatGraces gracesOnTheBeat(const std::vector<Chord>& chords, size_t i,
                               const Layout& layout) const {
        const BeatGraces none;
        if (!piece_.graces || !piece_.exact || chords[i].on % (piece_.division / 4) != 0)
            return none;
        const uint64_t whole = uint64_t(piece_.division) * 4;
        const Articulation a = layout.written.articulation;
        const float f = soundingFactor(a);
        BeatGraces found;
        size_t k = i;
        for (Layout l = layout; k + 1 < chords.size(); l = layoutOf(chords, ++k)) {
            const Chord& g = chords[k];
            const uint64_t value = l.written.length;
            if (g.keys.size() != 1 || l.tied != 0 || l.written.articulation != a ||
                value != chords[k + 1].on - g.on || g.off != chords[k + 1].on ||
                value * 32 > whole || soundingTicks(value, f) != value || isGrace(chords, k + 1))
                break;
            found.lengths += value;
        }
        found.count = k - i;
        if (found.count == 0 || chords[k].keys.size() != 1)
            return none;
        const Layout m = layoutOf(chords, k);
        found.main = found.lengths + m.written.length;
        const std::string text = lengthText(found.main, piece_.division);
        if (m.tied != 0 || m.written.articulation != a || found.lengths * 4 > found.main ||
            text[0] != '/' || text.find("..") != std::string::npos ||
            bars_.nextBreak(chords[i].on) < chords[i].on + found.main ||
            soundingTicks(found.main, f) != found.lengths + soundingTicks(m.written.length, f))
            return none;
        return found;
    }

    // The written value of a grace note: the note value nearest to its time
    // before the main note, a 64th note at the shortest.
    uint64_t graceLength(const Chord& g, const Chord& main) const {
        const uint64_t whole = uint64_t(piece_.division) * 4;
        const double before = double(main.on - g.on);
        uint64_t n = 16;
        while (n < 64 && double(whole) / double(n) > before * 1.41)
            n *= 2;
        return whole / n;
    }

    const Piece& piece_;
    Midi2tsnResult& result_;
    Bars bars_;
    Keys keys_;
    Carried carried_;
    Channels channels_;
    std::set<std::string> pieceTitles_;
    size_t leftOut_;
};

} // namespace

} // namespace midi2tsn

namespace {

// The score of the file; a file of its own (owned) is let go once it is read.
Midi2tsnResult scoreOf(const Midi& midi, const Midi2tsnOptions& options, Midi* owned) {
    Midi2tsnResult result;
    try {
        midi2tsn::Piece piece = midi2tsn::readPiece(midi, options);
        if (owned != nullptr)
            *owned = Midi();
        const size_t leftOut = midi2tsn::leaveOutChangesAtTheEnd(piece);
        result.warnings = piece.warnings;
        result.stats.exact = piece.exact;
        result.stats.quantised = piece.moved;
        result.tsn = midi2tsn::ScoreWriter(piece, result, leftOut).write();
        result.ok = true;
    } catch (const midi2tsn::ConversionFailure& f) {
        result.error = f.message;
    } catch (const std::bad_alloc&) {
        result.error = "out of memory";
    }
    return result;
}

} // namespace

Midi2tsnResult midiToTsn(const Midi& midi, const Midi2tsnOptions& options) {
    return scoreOf(midi, options, nullptr);
}

namespace {

Midi2tsnResult tooLarge() {
    Midi2tsnResult result;
    result.error = "the file is larger than " + std::to_string(kMidi2tsnMaxFileBytes >> 20) +
                   " MB, more than a score of it could be read";
    return result;
}

} // namespace

Midi2tsnResult midiBytesToTsn(const unsigned char* data, size_t size,
                              const Midi2tsnOptions& options) {
    if (size > kMidi2tsnMaxFileBytes)
        return tooLarge();
    return midiBytesToTsn(std::vector<unsigned char>(data, data + size), options);
}

Midi2tsnResult midiBytesToTsn(std::vector<unsigned char>&& bytes, const Midi2tsnOptions& options) {
    if (bytes.size() > kMidi2tsnMaxFileBytes)
        return tooLarge();
    Midi2tsnResult result;
    try {
        Midi midi;
        {
            // (The bytes are let go once they are read.)
            MemoryFileIO file(std::move(bytes));
            file >> midi;
        }
        return scoreOf(midi, options, &midi);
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
