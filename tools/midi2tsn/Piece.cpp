#include "tools/midi2tsn/Piece.h"

#include "tools/midi2tsn/Voices.h"

#include "midi/NotePairing.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <utility>

namespace midi2tsn {

namespace {

// Ticks of the file at the score's division, to the nearest tick.
class TickScale {
public:
    TickScale(uint32_t from, uint32_t to) : from_(from), to_(to) {}
    uint64_t operator()(uint64_t tick) const {
        if (from_ == to_)
            return tick;
        const unsigned __int128 product = static_cast<unsigned __int128>(tick) * to_;
        if (product % from_ != 0)
            rounded_ = true;
        return static_cast<uint64_t>((product * 2 + from_) / (2 * from_));
    }
    // Whether the file has the score's ticks (as tsn2midi's own files do).
    bool same() const { return from_ == to_; }
    // Whether some time fell between the score's ticks.
    bool rounded() const { return rounded_; }
    uint32_t to() const { return to_; }

private:
    uint32_t from_;
    uint32_t to_;
    mutable bool rounded_ = false;
};

std::string textOf(const MidiMetaEvent& meta) {
    const std::vector<unsigned char>& bytes = meta.bytes();
    std::string text(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0));
    // A TSN text cannot hold a double quote, and line breaks would only
    // disturb the layout.
    for (char& c : text) {
        if (c == '"')
            c = '\'';
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    }
    // Blanks at the end (a program's padding) say nothing.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    // A backslash before the closing quote would make it part of the text.
    if (!text.empty() && text.back() == '\\')
        text += ' ';
    return text;
}

bool textKind(unsigned char type, PartEvent::Kind& kind) {
    switch (type) {
    case MidiMetaEvent::typeText:
        kind = PartEvent::plainText;
        return true;
    case MidiMetaEvent::typeCopyright:
        kind = PartEvent::composerText;
        return true;
    case MidiMetaEvent::typeTrackName:
        kind = PartEvent::titleText;
        return true;
    case MidiMetaEvent::typeInstrumentName:
        kind = PartEvent::instrumentText;
        return true;
    case MidiMetaEvent::typeLyric:
        kind = PartEvent::lyricText;
        return true;
    case MidiMetaEvent::typeMarker:
    case MidiMetaEvent::typeCuePoint:
        kind = PartEvent::markText;
        return true;
    default:
        return false;
    }
}

// Whether a text reads as a tempo marking. tsn2midi writes the marking of
// a tempo as a text right before it; another program's text there (a
// track's label, say) is a marking only when it reads as one.
bool isTempoWord(const std::string& text) {
    static const char* const words[] = {
        "grave",       "largo",    "larghetto",  "lento",    "adagio", "adagietto", "andante",
        "andantino",   "moderato", "allegretto", "allegro",  "vivace", "vivo",      "presto",
        "prestissimo", "a tempo",  "tempo i",    "maestoso", "swing",  "ballad",    "rubato"};
    std::string lower;
    for (char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* w : words)
        if (lower.rfind(w, 0) == 0)
            return true;
    return false;
}

// Events that only set a channel to where it starts anyway (tsn2midi writes
// them for every channel): the pitch bend range selected, the bend centred.
bool isPlainSetUp(const TrackEvent& e) {
    if (e.kind() == 0xB0)
        return (e.data1 == 100 || e.data1 == 101) && e.data2 == 0;
    if (e.kind() == 0xE0)
        return e.pitchBend() == 8192;
    return false;
}

// What a track holds beside its notes: texts and program changes (for its
// parts), the rest going to the piece.
struct TrackEvents {
    std::vector<PartEvent> texts;
    std::vector<std::pair<unsigned char, PartEvent>> programs; // with their channel
};

// The notes of a track, which begins at the file's tick start, into a part
// for each of its channels.
void readTrackNotes(const MidiTrackChunk& track, size_t number, uint64_t start,
                    const TickScale& scale, Piece& piece, std::vector<RawPart>& parts,
                    size_t& noteCount) {
    constexpr size_t none = SIZE_MAX;
    size_t partOf[16]; // by channel
    std::fill(std::begin(partOf), std::end(partOf), none);
    // Where each note of the track went, in the order of their note-ons:
    // the note-off that ends it finds it there.
    std::vector<uint32_t> placeOf; // channel << 28 | the note's place in its part
    // A note takes two events, its note-on and note-off: room for the notes
    // of a track's first channel without moving them as they come (the
    // room left over goes back at the end).
    const size_t most = track.size() / 2 + 1;
    placeOf.reserve(most);
    auto ends = [&](const PairedNote& n) {
        const uint32_t place = placeOf[n.number];
        parts[partOf[place >> 28]].notes[place & 0x0FFFFFFF].off = scale(start + n.offTick);
    };
    NotePairing pairing(number);
    for (const TrackEvent e : track) {
        const NotePairing::Result r = pairing.add(e);
        if (r.step == NotePairing::Step::noteOff) {
            ends(r.note);
            continue;
        }
        if (r.step != NotePairing::Step::noteOn && r.step != NotePairing::Step::restrike)
            continue;
        const PairedNote& n = r.note;
        if (++noteCount > kMidi2tsnMaxNotes)
            throw ConversionFailure{"the file holds more than " +
                                    std::to_string(kMidi2tsnMaxNotes) +
                                    " notes, more than a score of it could be read"};
        size_t& part = partOf[n.channel & 0x0F];
        if (part == none) {
            part = parts.size();
            parts.push_back(RawPart{number, n.channel, {}, {}});
            if (placeOf.empty())
                parts.back().notes.reserve(most);
        }
        std::vector<RawNote>& notes = parts[part].notes;
        // (Fewer notes than kMidi2tsnMaxNotes < 2^28 in a part.)
        placeOf.push_back(uint32_t(n.channel & 0x0F) << 28 | uint32_t(notes.size()));
        const uint64_t on = scale(start + n.onTick);
        notes.push_back(RawNote{on, on, n.key, n.velocity});
    }
    // (They are held until they are chords.)
    for (size_t part : partOf)
        if (part != none && parts[part].notes.capacity() / 8 > parts[part].notes.size() / 7)
            parts[part].notes.shrink_to_fit();
    // Notes still sounding end at the track's last event.
    size_t unended = 0;
    pairing.forEachSounding([&](const PairedNote& n) {
        ends(n);
        ++unended;
    });
    if (unended != 0)
        piece.warnings.push_back("track " + std::to_string(number) + ": " +
                                 std::to_string(unended) +
                                 " note(s) without a note-off end at the end of the track");
}

// The events of a track beside its notes: program changes and texts into
// out, tempo, meter and key changes into the piece. Returns the file's tick
// where the track ends.
uint64_t readTrackEvents(const MidiTrackChunk& track, size_t number, uint64_t start,
                         const TickScale& scale, Piece& piece, TrackEvents& out) {
    std::vector<PartEvent>& trackTexts = out.texts;
    std::vector<std::pair<unsigned char, PartEvent>>& programs = out.programs;
    uint64_t now = 0;
    size_t lost = 0;         // events a score cannot write
    std::string pendingText; // a text right before a tempo change is its marking
    uint64_t pendingAt = 0;
    bool pending = false;
    auto flushText = [&]() {
        if (pending)
            trackTexts.push_back(PartEvent{pendingAt, PartEvent::plainText, pendingText, 0});
        pending = false;
    };
    for (const TrackEvent e : track) {
        now += e.delay;
        const uint64_t at = scale(start + now);
        if (e.kind() == 0xC0) {
            flushText();
            programs.push_back({e.channel(), PartEvent{at, PartEvent::programChange, "", e.data1}});
            continue;
        }
        const MidiMetaEvent* meta = e.meta();
        if (meta == nullptr) {
            if (e.kind() == 0x90 || e.kind() == 0x80)
                continue; // a text before a note stays pending: it may be a dynamic marking
            flushText();
            if (e.kind() == 0xE0) {
                // Kept where the bend holds over notes (see keepHeldBends).
                PartEvent bend{at, PartEvent::pitchBend, "", 0};
                bend.bend = static_cast<uint16_t>(e.pitchBend());
                programs.push_back({e.channel(), bend});
            } else if (!isPlainSetUp(e)) {
                ++lost;
            }
            continue;
        }
        const std::vector<unsigned char>& bytes = meta->bytes();
        PartEvent::Kind kind;
        if (meta->type() == MidiMetaEvent::typeSetTempo && bytes.size() >= 3) {
            TempoChange tempo;
            tempo.tick = at;
            tempo.microsecondsPerQuarter =
                (uint32_t(bytes[0]) << 16) | (uint32_t(bytes[1]) << 8) | bytes[2];
            if (pending && pendingAt == at && (scale.same() || isTempoWord(pendingText))) {
                tempo.text = pendingText;
                pending = false;
            }
            flushText();
            piece.tempi.push_back(tempo);
        } else if (meta->type() == MidiMetaEvent::typeTimeSignature && bytes.size() >= 2) {
            flushText();
            if (bytes[0] >= 1 && bytes[1] <= 7)
                piece.meters.push_back(MeterChange{at, bytes[0], bytes[1]});
        } else if (meta->type() == MidiMetaEvent::typeKeySignature && bytes.size() >= 2) {
            flushText();
            const int sharps = static_cast<signed char>(bytes[0]);
            if (sharps >= -7 && sharps <= 7)
                piece.keys.push_back(KeyChange{at, sharps, bytes[1] == 1});
            else
                piece.warnings.push_back("a key signature of " +
                                         (sharps < 0 ? std::to_string(-sharps) + " flats"
                                                     : std::to_string(sharps) + " sharps") +
                                         " is left out");
        } else if (textKind(meta->type(), kind)) {
            flushText();
            const std::string text = textOf(*meta);
            if (kind == PartEvent::plainText) {
                pending = true;
                pendingAt = at;
                pendingText = text;
            } else {
                trackTexts.push_back(PartEvent{at, kind, text, 0});
            }
        } else {
            flushText();
        }
    }
    flushText();
    if (lost != 0)
        piece.warnings.push_back(
            "track " + std::to_string(number) + ": " + std::to_string(lost) +
            " controller, pitch bend, pressure or system event(s) are left out: a "
            "score has no way to write them");
    return start + now;
}

// How many of the file's ticks a written note may lie beside the grid.
constexpr uint64_t kWrittenTolerance = 2;

// Whether the music was written rather than played: most of its starts lie
// on a grid of 1/64 notes and their triplets (on the sixteenths and eighth
// triplets when the file's ticks are too coarse to tell), or follow the
// previous one of their part after exactly the same time (the strokes of a
// tremolo), or most of its notes are as loud as the note before them (an
// accelerando stretches the times of written music, but keeps its loudness).
// Played music does none of these by chance.
bool looksWritten(const std::vector<RawPart>& parts, uint32_t fileDivision,
                  const TickScale& scale) {
    const uint64_t fine = fileDivision >= 240 ? 48 : 4;
    // (In 64 bits where the product fits, as it does but in hostile files.)
    constexpr uint64_t kFits = uint64_t(1) << 40;
    auto on = [&](uint64_t t, uint64_t steps) {
        if (t < kFits)
            return (t * steps) % fileDivision == 0;
        return (static_cast<unsigned __int128>(t) * steps) % fileDivision == 0;
    };
    auto onGrid = [&](uint64_t scoreTick) {
        // Back in the file's own ticks, where played timing shows.
        const uint64_t t =
            scale.same() ? scoreTick
            : scoreTick < kFits
                ? (scoreTick * fileDivision + scale.to() / 2) / scale.to()
                : static_cast<uint64_t>(
                      (static_cast<unsigned __int128>(scoreTick) * fileDivision + scale.to() / 2) /
                      scale.to());
        if (on(t, fine) || (fine == 4 && on(t, 3)))
            return true;
        // A program that writes a note a tick or two beside the beat still
        // means the beat. On the sixteenths and eighth triplets only: two
        // ticks beside the fine grid are half the ticks of a file of 480.
        for (uint64_t d = 1; d <= kWrittenTolerance; ++d)
            for (uint64_t near : {t + d, t >= d ? t - d : t})
                if (on(near, 4) || on(near, 3))
                    return true;
        return false;
    };
    size_t written = 0;
    size_t total = 0;
    size_t steady = 0; // notes as loud as the one before them in their part
    size_t notes = 0;
    for (const RawPart& p : parts) {
        for (size_t i = 1; i < p.notes.size(); ++i)
            steady += p.notes[i].velocity == p.notes[i - 1].velocity ? 1 : 0;
        notes += p.notes.size();
        // The part's different starts in time order (a track's notes come
        // so; otherwise sorted first).
        auto count = [&](auto begin, auto end, auto startOf) {
            uint64_t before[2] = {0, 0}; // the two starts before, latest first
            size_t seen = 0;
            for (auto it = begin; it != end; ++it) {
                const uint64_t s = startOf(*it);
                if (seen != 0 && s == before[0])
                    continue;
                ++total;
                const bool repeated = seen >= 2 && s - before[0] == before[0] - before[1];
                written += onGrid(s) || repeated ? 1 : 0;
                before[1] = before[0];
                before[0] = s;
                ++seen;
            }
        };
        auto byStart = [](const RawNote& a, const RawNote& b) { return a.on < b.on; };
        if (std::is_sorted(p.notes.begin(), p.notes.end(), byStart)) {
            count(p.notes.begin(), p.notes.end(), [](const RawNote& n) { return n.on; });
        } else {
            std::vector<uint64_t> starts;
            for (const RawNote& n : p.notes)
                starts.push_back(n.on);
            std::sort(starts.begin(), starts.end());
            count(starts.begin(), starts.end(), [](uint64_t s) { return s; });
        }
    }
    // A few notes tell nothing either way: they stay exact, which is never
    // wrong.
    return total < 32 || written * 2 >= total || steady * 2 >= notes;
}

} // namespace

namespace {

void checkOptions(const Midi& midi, const Midi2tsnOptions& options) {
    if (midi.division() == 0)
        throw ConversionFailure{
            "the file gives 0 ticks to the quarter note, so its times mean nothing"};
    if (options.scoreDivision == 0 || options.scoreDivision > 32767)
        throw ConversionFailure{"the score's ticks per quarter note must lie between 1 and 32767"};
    if (options.grid > 0 && (uint64_t(options.scoreDivision) * 4) % uint64_t(options.grid) != 0)
        throw ConversionFailure{"a grid of " + std::to_string(options.grid) +
                                " notes to the whole note does not divide " +
                                std::to_string(options.scoreDivision) +
                                " ticks to the quarter note"};
}

// The parts of every track, with their texts and program changes; the
// texts of tracks without notes go to the piece.
std::vector<RawPart> readTracks(const Midi& midi, const TickScale& scale, Piece& piece) {
    std::vector<RawPart> raw;
    std::vector<std::pair<unsigned char, PartEvent>> programs; // of no part of their track
    size_t noteCount = 0;
    uint64_t start = 0; // where the next track begins: in format 2 after the one before
    if (midi.format() > 2)
        piece.warnings.push_back("format " + std::to_string(midi.format()) +
                                 " is none of 0, 1 and 2: the tracks are read as format 1's, "
                                 "sounding together");
    for (size_t t = 0; t < midi.size(); ++t) {
        const size_t firstPart = raw.size();
        readTrackNotes(midi[t], t, start, scale, piece, raw, noteCount);
        TrackEvents events;
        const uint64_t end = readTrackEvents(midi[t], t, start, scale, piece, events);
        if (midi.format() == 2)
            start = end;
        // Texts go to the track's first part; a track without notes gives
        // them to the whole piece.
        if (raw.size() == firstPart) {
            piece.texts.insert(piece.texts.end(), events.texts.begin(), events.texts.end());
            programs.insert(programs.end(), events.programs.begin(), events.programs.end());
            continue;
        }
        raw[firstPart].events = std::move(events.texts);
        for (auto& [channel, event] : events.programs) {
            bool placed = false;
            for (size_t p = firstPart; p < raw.size() && !placed; ++p)
                if (raw[p].channel == channel) {
                    raw[p].events.push_back(event);
                    placed = true;
                }
            if (!placed)
                programs.push_back({channel, event});
        }
    }
    // Program changes of tracks without notes of their channel go to the
    // first part on that channel.
    std::map<unsigned char, size_t> firstOnChannel;
    for (size_t p = raw.size(); p-- > 0;)
        firstOnChannel[raw[p].channel] = p;
    for (auto& [channel, event] : programs) {
        auto found = firstOnChannel.find(channel);
        if (found != firstOnChannel.end())
            raw[found->second].events.push_back(event);
    }
    return raw;
}

// Every time of the piece through snap: the notes, their events and the
// events of the whole piece.
template <class Snap> void snapEvents(std::vector<RawPart>& raw, Piece& piece, Snap snap) {
    for (RawPart& p : raw)
        for (PartEvent& e : p.events)
            e.tick = snap(e.tick);
    for (Part& p : piece.parts)
        for (PartEvent& e : p.events)
            e.tick = snap(e.tick);
    for (TempoChange& c : piece.tempi)
        c.tick = snap(c.tick);
    for (MeterChange& c : piece.meters)
        c.tick = snap(c.tick);
    for (KeyChange& c : piece.keys)
        c.tick = snap(c.tick);
    for (PartEvent& e : piece.texts)
        e.tick = snap(e.tick);
}

// A program that writes a note a tick or two beside the beat (to keep
// note-offs before the next note-ons, say) means the beat: in a file
// coarser than the score, times that close to the fine grid go onto it.
// tsn2midi's own files have the score's ticks and stay exact to the tick.
void snapWrittenTimes(std::vector<RawPart>& raw, Piece& piece, uint32_t fileDivision) {
    if (fileDivision >= piece.division || piece.division % 48 != 0)
        return;
    piece.tolerance = kWrittenTolerance * (piece.division / fileDivision);
    piece.graces = true;
    const uint64_t step = piece.division / 48;
    auto near = [&](uint64_t t) {
        const uint64_t r = t % step;
        if (r != 0 && r <= piece.tolerance)
            return t - r;
        if (r != 0 && step - r <= piece.tolerance)
            return t + (step - r);
        return t;
    };
    for (RawPart& p : raw)
        for (RawNote& n : p.notes) {
            n.on = near(n.on);
            n.off = std::max(near(n.off), n.on);
        }
    // The events go with the notes, so that a program change a tick
    // before or after its note stays before it.
    snapEvents(raw, piece, near);
}

// The parts made chords and voices, each part's notes on the grid of its
// own (a drum part in sixteenths does not make a melody's triplets
// sixteenths).
void makeParts(std::vector<RawPart>& raw, Piece& piece, int gridOption) {
    for (RawPart& r : raw) {
        Part part;
        part.track = r.track;
        part.channel = r.channel;
        std::stable_sort(r.events.begin(), r.events.end(),
                         [](const PartEvent& a, const PartEvent& b) { return a.tick < b.tick; });
        part.events = std::move(r.events);
        Grid own(piece, gridOption);
        if (!piece.exact) {
            std::vector<uint64_t> partStarts;
            for (const RawNote& n : r.notes)
                partStarts.push_back(n.on);
            own.learn(partStarts);
        }
        splitVoices(r, part, piece.exact, own, piece);
        piece.parts.push_back(std::move(part));
    }
}

// A score bends the pitch between notes (\alter): a pitch bend stays where
// its value holds when a note of its part starts, and the others (the steps
// of a bend while a note sounds) are left out, with a warning. A bend that
// changes nothing is dropped without one.
void keepHeldBends(Part& part, Piece& piece) {
    if (std::none_of(part.events.begin(), part.events.end(),
                     [](const PartEvent& e) { return e.kind == PartEvent::pitchBend; }))
        return;
    // The events come in time order, and so do the chords of each voice: a
    // place in each voice moves on with the bends.
    std::vector<size_t> at(part.voices.size(), 0);
    auto startsBefore = [&](uint64_t from, uint64_t until) {
        bool found = false;
        for (size_t v = 0; v < part.voices.size(); ++v) {
            const std::vector<Chord>& chords = part.voices[v].chords;
            while (at[v] < chords.size() && chords[at[v]].on < from)
                ++at[v];
            found = found || (at[v] < chords.size() && chords[at[v]].on < until);
        }
        return found;
    };
    std::vector<PartEvent>& events = part.events;
    std::vector<bool> keep(events.size(), true);
    uint16_t value = 8192;
    size_t left = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind != PartEvent::pitchBend)
            continue;
        size_t next = i + 1;
        while (next < events.size() && events[next].kind != PartEvent::pitchBend)
            ++next;
        const uint64_t until = next < events.size() ? events[next].tick : UINT64_MAX;
        const bool held = startsBefore(events[i].tick, until);
        keep[i] = held && events[i].bend != value;
        if (keep[i])
            value = events[i].bend;
        else if (events[i].bend != value)
            ++left;
    }
    size_t kept = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        if (!keep[i])
            continue;
        if (kept != i)
            events[kept] = std::move(events[i]);
        ++kept;
    }
    events.resize(kept);
    if (left != 0)
        piece.warnings.push_back("track " + std::to_string(part.track) + ", channel " +
                                 std::to_string(part.channel) + ": " + std::to_string(left) +
                                 " pitch bend(s) while notes sound are left out: a score bends "
                                 "the pitch only from one note to the next (\\alter)");
}

// Lyrics in a track of their own (a notation program writes a track for
// each verse) go with the notes they are sung to: into the first part with
// a note starting at their time, the verses in the order of their tracks.
void attachLyrics(Piece& piece) {
    if (std::none_of(piece.texts.begin(), piece.texts.end(),
                     [](const PartEvent& e) { return e.kind == PartEvent::lyricText; }))
        return;
    std::vector<std::vector<uint64_t>> starts(piece.parts.size());
    for (size_t p = 0; p < piece.parts.size(); ++p) {
        for (const Voice& v : piece.parts[p].voices)
            for (const Chord& c : v.chords)
                starts[p].push_back(c.on);
        std::sort(starts[p].begin(), starts[p].end());
    }
    std::vector<bool> changed(piece.parts.size(), false);
    size_t kept = 0;
    for (size_t i = 0; i < piece.texts.size(); ++i) {
        PartEvent& e = piece.texts[i];
        size_t p = 0;
        if (e.kind == PartEvent::lyricText)
            while (p < starts.size() &&
                   !std::binary_search(starts[p].begin(), starts[p].end(), e.tick))
                ++p;
        if (e.kind == PartEvent::lyricText && p < starts.size()) {
            piece.parts[p].events.push_back(std::move(e));
            changed[p] = true;
            continue;
        }
        if (kept != i)
            piece.texts[kept] = std::move(e);
        ++kept;
    }
    piece.texts.resize(kept);
    for (size_t p = 0; p < piece.parts.size(); ++p)
        if (changed[p])
            std::stable_sort(
                piece.parts[p].events.begin(), piece.parts[p].events.end(),
                [](const PartEvent& a, const PartEvent& b) { return a.tick < b.tick; });
}

// The changes of the whole piece in time order; tracks that each repeat the
// time and key signatures say them once.
void sortPieceEvents(Piece& piece) {
    auto byTick = [](const auto& a, const auto& b) { return a.tick < b.tick; };
    std::stable_sort(piece.tempi.begin(), piece.tempi.end(), byTick);
    std::stable_sort(piece.meters.begin(), piece.meters.end(), byTick);
    std::stable_sort(piece.keys.begin(), piece.keys.end(), byTick);
    std::stable_sort(piece.texts.begin(), piece.texts.end(), byTick);
    auto sameMeter = [](const MeterChange& a, const MeterChange& b) {
        return a.tick == b.tick && a.numerator == b.numerator &&
               a.denominatorPower == b.denominatorPower;
    };
    auto sameKey = [](const KeyChange& a, const KeyChange& b) {
        return a.tick == b.tick && a.sharps == b.sharps && a.minor == b.minor;
    };
    piece.meters.erase(std::unique(piece.meters.begin(), piece.meters.end(), sameMeter),
                       piece.meters.end());
    piece.keys.erase(std::unique(piece.keys.begin(), piece.keys.end(), sameKey), piece.keys.end());
}

} // namespace

Piece readPiece(const Midi& midi, const Midi2tsnOptions& options) {
    checkOptions(midi, options);
    Piece piece;
    piece.division = options.scoreDivision;
    const TickScale scale(midi.division(), options.scoreDivision);
    std::vector<RawPart> raw = readTracks(midi, scale, piece);
    if (scale.rounded()) {
        const std::string d = std::to_string(midi.division());
        piece.warnings.push_back(
            "the file's " + d + " ticks to the quarter note do not divide the score's " +
            std::to_string(options.scoreDivision) + ": times are rounded to the nearest tick (-st" +
            d + " writes the score for tsn2midi -st" + d + ", which keeps them exact)");
    }

    // Exact when the music lies on the fine grid. A few starts beside it (the
    // strokes of a tremolo, a stretched passage) are written exactly too;
    // played music, where most starts miss it, goes onto the grid.
    piece.exact =
        options.grid == Midi2tsnOptions::gridExact ||
        (options.grid == Midi2tsnOptions::gridAuto && looksWritten(raw, midi.division(), scale));
    if (piece.exact) {
        snapWrittenTimes(raw, piece, midi.division());
        makeParts(raw, piece, options.grid);
    } else {
        // The times of the whole piece go onto the grid of all its starts.
        std::vector<uint64_t> starts;
        for (const RawPart& p : raw)
            for (const RawNote& n : p.notes)
                starts.push_back(n.on);
        Grid grid(piece, options.grid);
        grid.learn(starts);
        makeParts(raw, piece, options.grid);
        snapEvents(raw, piece, [&](uint64_t t) { return grid.snap(t); });
    }
    for (Part& p : piece.parts)
        keepHeldBends(p, piece);
    sortPieceEvents(piece);
    attachLyrics(piece);
    return piece;
}

} // namespace midi2tsn
