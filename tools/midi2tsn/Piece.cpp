#include "tools/midi2tsn/Piece.h"

#include "midi/NotePairing.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace midi2tsn {

namespace {

struct RawNote {
    uint64_t on;
    uint64_t off;
    unsigned char key;
    unsigned char velocity;
};

// A part's notes before they are made chords and voices.
struct RawPart {
    size_t track;
    unsigned char channel;
    std::vector<RawNote> notes;
    std::vector<PartEvent> events;
};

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

// Events that only set a channel to where it starts anyway (tsn2midi writes
// them for every channel): the pitch bend range selected, the bend centred.
bool isPlainSetUp(const TrackEvent& e) {
    if (e.kind() == 0xB0)
        return (e.data1 == 100 || e.data1 == 101) && e.data2 == 0;
    if (e.kind() == 0xE0)
        return e.pitchBend() == 8192;
    return false;
}

// Reads one track, which begins at the file's tick start: its notes by
// channel, its program changes, texts and the events of the whole piece.
// Returns the file's tick where it ends.
uint64_t readTrack(const MidiTrackChunk& track, size_t number, uint64_t start,
                   const TickScale& scale, Piece& piece, std::vector<RawPart>& parts,
                   std::vector<PartEvent>& trackTexts,
                   std::vector<std::pair<unsigned char, PartEvent>>& programs, size_t& noteCount) {
    size_t unended = 0;
    std::map<unsigned char, size_t> partOf;
    for (const PairedNote& n : trackNotes(track, number)) {
        if (!n.ended)
            ++unended;
        if (++noteCount > kMidi2tsnMaxNotes)
            throw ConversionFailure{"the file holds more than " +
                                    std::to_string(kMidi2tsnMaxNotes) +
                                    " notes, more than a score of it could be read"};
        auto found = partOf.find(n.channel);
        if (found == partOf.end()) {
            found = partOf.emplace(n.channel, parts.size()).first;
            parts.push_back(RawPart{number, n.channel, {}, {}});
        }
        parts[found->second].notes.push_back(
            RawNote{scale(start + n.onTick), scale(start + n.offTick), n.key, n.velocity});
    }
    if (unended != 0)
        piece.warnings.push_back("track " + std::to_string(number) + ": " +
                                 std::to_string(unended) +
                                 " note(s) without a note-off end at the end of the track");

    uint64_t now = 0;
    size_t lost = 0;         // events a score cannot write
    size_t bends = 0;        // pitch bends among them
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
            if (!isPlainSetUp(e)) {
                ++lost;
                bends += e.kind() == 0xE0 ? 1 : 0;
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
            if (pending && pendingAt == at)
                tempo.text = pendingText;
            else
                flushText();
            pending = false;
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
            "score has no way to write them" +
            (bends != 0 ? " (" + std::to_string(bends) + " of them pitch bends)" : std::string()));
    return start + now;
}

// The grid of one beat: how many steps a quarter note has there.
class Grid {
public:
    Grid(const Piece& piece, int grid) : division_(piece.division), grid_(grid) {}

    // Chooses each beat's grid from the starts that fall into it.
    void learn(const std::vector<uint64_t>& starts) {
        if (grid_ > 0)
            return;
        std::map<uint64_t, std::pair<double, double>> errors; // beat: (sixteenths, triplets)
        for (uint64_t t : starts) {
            auto& e = errors[t / division_];
            e.first += distance(t, division_ / 4);
            e.second += distance(t, division_ / 3);
        }
        for (const auto& [beat, e] : errors)
            if (e.second < e.first)
                triplets_.push_back(beat);
    }

    uint64_t step(uint64_t t) const {
        if (grid_ > 0)
            return uint64_t(division_) * 4 / uint64_t(grid_);
        return std::binary_search(triplets_.begin(), triplets_.end(), t / division_)
                   ? division_ / 3
                   : division_ / 4;
    }

    uint64_t snap(uint64_t t) const {
        const uint64_t s = step(t);
        const uint64_t base = t / s * s;
        return t - base >= s - (t - base) ? base + s : base;
    }

private:
    static double distance(uint64_t t, uint64_t step) {
        const uint64_t r = t % step;
        return double(std::min(r, step - r));
    }

    uint64_t division_;
    int grid_;
    std::vector<uint64_t> triplets_; // sorted beats on the triplet grid
};

constexpr size_t kMaxVoices = 256;
// How much a voice further down costs against a step of a semitone: a
// melody keeps its voice across a short overlap instead of following the
// nearest pitch into the voice the overlap opened.
constexpr int kVoiceRank = 3;
constexpr unsigned char kDrumChannel = 9;

// Played loudness varies from note to note: it changes in the score only
// where it moves by a step, so that the dynamics read as such. Drums keep
// every hit's own loudness: a hi-hat beside a kick is softer by design.
void evenLoudness(std::vector<RawNote>& notes) {
    std::stable_sort(notes.begin(), notes.end(),
                     [](const RawNote& a, const RawNote& b) { return a.on < b.on; });
    int level = -100;
    for (RawNote& n : notes) {
        if (std::abs(int(n.velocity) - level) >= 16)
            level = std::clamp((n.velocity + 4) / 8 * 8, 1, 127);
        n.velocity = static_cast<unsigned char>(level);
    }
}

// Puts played notes onto the grid; returns each note's length as played.
std::vector<uint64_t> snapNotes(std::vector<RawNote>& notes, bool exact, const Grid& grid,
                                Piece& piece) {
    std::vector<uint64_t> played(notes.size());
    for (size_t i = 0; i < notes.size(); ++i) {
        RawNote& n = notes[i];
        played[i] = n.off - n.on;
        if (exact)
            continue;
        const uint64_t on = grid.snap(n.on);
        uint64_t off = grid.snap(n.off);
        if (off <= on)
            off = on + grid.step(on);
        if (on != n.on)
            ++piece.moved;
        n.on = on;
        n.off = off;
    }
    return played;
}

// Chords of the notes that start together. Written music keeps each
// note's end and loudness exactly, so only notes equal in both share a
// chord. Played notes that start together on the grid are one chord even
// when they end a step apart or differ in loudness (the loudest sets it),
// except on drums, where every hit keeps its own loudness.
std::vector<Chord> makeChords(const std::vector<RawNote>& notes,
                              const std::vector<uint64_t>& played, bool exact, bool drums,
                              const Grid& grid) {
    const bool byVelocity = exact || drums;
    std::vector<size_t> order(notes.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const RawNote& x = notes[a];
        const RawNote& y = notes[b];
        if (x.on != y.on)
            return x.on < y.on;
        if (byVelocity && x.velocity != y.velocity)
            return x.velocity < y.velocity;
        if (x.off != y.off)
            return x.off < y.off;
        return x.key < y.key;
    });
    auto sameChord = [&](const RawNote& a, const RawNote& b) {
        if (a.on != b.on || (byVelocity && a.velocity != b.velocity))
            return false;
        if (exact)
            return a.off == b.off;
        const uint64_t apart = a.off > b.off ? a.off - b.off : b.off - a.off;
        return apart <= grid.step(a.on);
    };
    std::vector<Chord> chords;
    for (size_t i = 0; i < order.size();) {
        const RawNote& first = notes[order[i]];
        Chord c;
        c.on = first.on;
        c.off = first.off;
        c.velocity = first.velocity;
        c.played = played[order[i]];
        size_t j = i;
        for (; j < order.size() && sameChord(first, notes[order[j]]); ++j) {
            const RawNote& n = notes[order[j]];
            c.keys.push_back(n.key);
            c.off = std::max(c.off, n.off);
            c.velocity = std::max(c.velocity, n.velocity);
            c.played = std::max(c.played, played[order[j]]);
        }
        std::sort(c.keys.begin(), c.keys.end());
        // A key struck twice at once makes two notes in the file: the
        // second sounds in a chord (and a voice) of its own, where a tie
        // can hold it over a bar line.
        while (!c.keys.empty()) {
            Chord again = c;
            again.keys.clear();
            auto twice = std::adjacent_find(c.keys.begin(), c.keys.end());
            while (twice != c.keys.end()) {
                again.keys.push_back(*twice);
                c.keys.erase(twice);
                twice = std::adjacent_find(twice, c.keys.end());
            }
            chords.push_back(std::move(c));
            c = std::move(again);
        }
        i = j;
    }
    // Chords that start at one time, highest first, so that the top line
    // keeps the first voice.
    std::stable_sort(chords.begin(), chords.end(), [](const Chord& a, const Chord& b) {
        return a.on != b.on ? a.on < b.on : a.keys.back() > b.keys.back();
    });
    return chords;
}

// Each chord goes to a voice that is free when it starts, the one whose
// last top note lies nearest, a voice further down counting a little
// against it; a chord that finds none free opens a voice.
void assignVoices(std::vector<Chord>& chords, Part& part, Piece& piece) {
    std::vector<uint64_t> busy; // per voice: when its last chord ends
    size_t dropped = 0;
    for (Chord& c : chords) {
        size_t best = busy.size();
        int bestCost = 0;
        for (size_t v = 0; v < busy.size(); ++v) {
            if (busy[v] > c.on)
                continue;
            const int cost =
                std::abs(int(part.voices[v].chords.back().keys.back()) - int(c.keys.back())) +
                kVoiceRank * int(std::min<size_t>(v, 1000));
            if (best == busy.size() || cost < bestCost) {
                best = v;
                bestCost = cost;
            }
        }
        if (best == busy.size()) {
            if (busy.size() == kMaxVoices) {
                dropped += c.keys.size();
                continue;
            }
            busy.push_back(0);
            part.voices.emplace_back();
        }
        busy[best] = std::max(c.off, c.on + 1);
        part.voices[best].chords.push_back(std::move(c));
    }
    if (dropped != 0)
        piece.warnings.push_back("channel " + std::to_string(part.channel) + ": " +
                                 std::to_string(dropped) + " note(s) left out where more than " +
                                 std::to_string(kMaxVoices) + " voices would sound at once");
}

// Makes chords of the notes and puts them into voices.
void splitVoices(RawPart& raw, Part& part, bool exact, const Grid& grid, Piece& piece) {
    const bool drums = raw.channel == kDrumChannel;
    if (!exact && !drums)
        evenLoudness(raw.notes);
    const std::vector<uint64_t> played = snapNotes(raw.notes, exact, grid, piece);
    std::vector<Chord> chords = makeChords(raw.notes, played, exact, drums, grid);
    assignVoices(chords, part, piece);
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
    auto on = [&](uint64_t t, uint64_t steps) {
        return (static_cast<unsigned __int128>(t) * steps) % fileDivision == 0;
    };
    auto onGrid = [&](uint64_t scoreTick) {
        // Back in the file's own ticks, where played timing shows.
        const uint64_t t = static_cast<uint64_t>(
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
        std::vector<uint64_t> starts;
        for (const RawNote& n : p.notes)
            starts.push_back(n.on);
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        for (size_t i = 0; i < starts.size(); ++i) {
            ++total;
            const bool repeated =
                i >= 2 && starts[i] - starts[i - 1] == starts[i - 1] - starts[i - 2];
            written += onGrid(starts[i]) || repeated ? 1 : 0;
        }
    }
    // A few notes tell nothing either way: they stay exact, which is never
    // wrong.
    return total < 32 || written * 2 >= total || steady * 2 >= notes;
}

} // namespace

Piece readPiece(const Midi& midi, const Midi2tsnOptions& options) {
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
    Piece piece;
    piece.division = options.scoreDivision;
    const TickScale scale(midi.division(), options.scoreDivision);

    std::vector<RawPart> raw;
    std::vector<std::pair<unsigned char, PartEvent>> programs; // with their channel
    size_t noteCount = 0;
    uint64_t start = 0; // where the next track begins: in format 2 after the one before
    for (size_t t = 0; t < midi.size(); ++t) {
        const size_t firstPart = raw.size();
        std::vector<PartEvent> trackTexts;
        std::vector<std::pair<unsigned char, PartEvent>> trackPrograms;
        const uint64_t end =
            readTrack(midi[t], t, start, scale, piece, raw, trackTexts, trackPrograms, noteCount);
        if (midi.format() == 2)
            start = end;
        // Texts go to the track's first part; a track without notes gives
        // them to the whole piece.
        if (raw.size() == firstPart) {
            piece.texts.insert(piece.texts.end(), trackTexts.begin(), trackTexts.end());
            programs.insert(programs.end(), trackPrograms.begin(), trackPrograms.end());
            continue;
        }
        raw[firstPart].events = std::move(trackTexts);
        for (auto& [channel, event] : trackPrograms) {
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
    if (scale.rounded()) {
        const std::string d = std::to_string(midi.division());
        piece.warnings.push_back(
            "the file's " + d + " ticks to the quarter note do not divide the score's " +
            std::to_string(options.scoreDivision) + ": times are rounded to the nearest tick (-st" +
            d + " writes the score for tsn2midi -st" + d + ", which keeps them exact)");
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

    // Exact when the music lies on the fine grid. A few starts beside it (the
    // strokes of a tremolo, a stretched passage) are written exactly too;
    // played music, where most starts miss it, goes onto the grid.
    bool exact = options.grid == Midi2tsnOptions::gridExact;
    std::vector<uint64_t> starts;
    for (const RawPart& p : raw)
        for (const RawNote& n : p.notes)
            starts.push_back(n.on);
    if (options.grid == Midi2tsnOptions::gridAuto)
        exact = looksWritten(raw, midi.division(), scale);
    piece.exact = exact;
    if (exact && midi.division() < piece.division && piece.division % 48 == 0) {
        // A program that writes a note a tick or two beside the beat (to
        // keep note-offs before the next note-ons, say) means the beat: in
        // a file coarser than the score, times that close to the fine grid
        // go onto it. tsn2midi's own files have the score's ticks and stay
        // exact to the tick.
        piece.tolerance = kWrittenTolerance * (piece.division / midi.division());
        const uint64_t step = piece.division / 48;
        auto near = [&](uint64_t t) {
            const uint64_t r = t % step;
            if (r != 0 && r <= piece.tolerance)
                return t - r;
            if (r != 0 && step - r <= piece.tolerance)
                return t + (step - r);
            return t;
        };
        // The events go with the notes, so that a program change a tick
        // before or after its note stays before it.
        for (RawPart& p : raw) {
            for (RawNote& n : p.notes) {
                n.on = near(n.on);
                n.off = std::max(near(n.off), n.on);
            }
            for (PartEvent& e : p.events)
                e.tick = near(e.tick);
        }
        for (TempoChange& c : piece.tempi)
            c.tick = near(c.tick);
        for (MeterChange& c : piece.meters)
            c.tick = near(c.tick);
        for (KeyChange& c : piece.keys)
            c.tick = near(c.tick);
        for (PartEvent& e : piece.texts)
            e.tick = near(e.tick);
    }
    // The times of the whole piece go onto the grid of all its starts, each
    // part's notes onto the grid of its own (a drum part in sixteenths does
    // not make a melody's triplets sixteenths).
    Grid grid(piece, options.grid);
    if (!exact)
        grid.learn(starts);

    for (RawPart& r : raw) {
        Part part;
        part.track = r.track;
        part.channel = r.channel;
        std::stable_sort(r.events.begin(), r.events.end(),
                         [](const PartEvent& a, const PartEvent& b) { return a.tick < b.tick; });
        part.events = std::move(r.events);
        Grid own(piece, options.grid);
        if (!exact) {
            std::vector<uint64_t> partStarts;
            for (const RawNote& n : r.notes)
                partStarts.push_back(n.on);
            own.learn(partStarts);
        }
        splitVoices(r, part, exact, own, piece);
        piece.parts.push_back(std::move(part));
    }
    if (!exact) {
        for (TempoChange& c : piece.tempi)
            c.tick = grid.snap(c.tick);
        for (MeterChange& c : piece.meters)
            c.tick = grid.snap(c.tick);
        for (KeyChange& c : piece.keys)
            c.tick = grid.snap(c.tick);
        for (PartEvent& e : piece.texts)
            e.tick = grid.snap(e.tick);
        for (Part& p : piece.parts)
            for (PartEvent& e : p.events)
                e.tick = grid.snap(e.tick);
    }
    auto byTick = [](const auto& a, const auto& b) { return a.tick < b.tick; };
    std::stable_sort(piece.tempi.begin(), piece.tempi.end(), byTick);
    std::stable_sort(piece.meters.begin(), piece.meters.end(), byTick);
    std::stable_sort(piece.keys.begin(), piece.keys.end(), byTick);
    std::stable_sort(piece.texts.begin(), piece.texts.end(), byTick);
    // Tracks that each repeat the time and key signatures say them once.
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
    return piece;
}

} // namespace midi2tsn
