#include "tools/midi2tsn/Voices.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

namespace midi2tsn {

void Grid::learn(const std::vector<uint64_t>& starts) {
    if (grid_ > 0)
        return;
    // Beat by beat, in time order (a part's starts come so; the piece's are
    // sorted first): how far the starts lie from each grid. The distances
    // are whole ticks, so their sums are exact in any order.
    std::vector<uint64_t> sorted;
    const std::vector<uint64_t>* inOrder = &starts;
    if (!std::is_sorted(starts.begin(), starts.end())) {
        sorted = starts;
        std::sort(sorted.begin(), sorted.end());
        inOrder = &sorted;
    }
    const std::vector<uint64_t>& times = *inOrder;
    for (size_t i = 0; i < times.size();) {
        const uint64_t beat = times[i] / division_;
        double sixteenths = 0;
        double triplets = 0;
        for (; i < times.size() && times[i] / division_ == beat; ++i) {
            sixteenths += distance(times[i], division_ / 4);
            triplets += distance(times[i], division_ / 3);
        }
        if (triplets < sixteenths)
            triplets_.push_back(beat);
    }
}

uint64_t Grid::step(uint64_t t) const {
    if (grid_ > 0)
        return uint64_t(division_) * 4 / uint64_t(grid_);
    return std::binary_search(triplets_.begin(), triplets_.end(), t / division_) ? division_ / 3
                                                                                 : division_ / 4;
}

uint64_t Grid::snap(uint64_t t) const {
    const uint64_t s = step(t);
    const uint64_t base = t / s * s;
    return t - base >= s - (t - base) ? base + s : base;
}

double Grid::distance(uint64_t t, uint64_t step) {
    const uint64_t r = t % step;
    return double(std::min(r, step - r));
}

namespace {

constexpr size_t kMaxVoices = 256;
// How much a voice further down costs against a step of a semitone: a
// melody keeps its voice across a short overlap instead of following the
// nearest pitch into the voice the overlap opened.
constexpr int kVoiceRank = 3;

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

// Puts played notes onto the grid; returns each note's length as played
// (nothing for written notes, which keep theirs).
std::vector<uint64_t> snapNotes(std::vector<RawNote>& notes, bool exact, const Grid& grid,
                                Piece& piece) {
    if (exact)
        return {};
    std::vector<uint64_t> played(notes.size());
    for (size_t i = 0; i < notes.size(); ++i) {
        RawNote& n = notes[i];
        played[i] = n.off - n.on;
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
    auto playedOf = [&](size_t k) { return exact ? notes[k].off - notes[k].on : played[k]; };
    auto before = [&](size_t a, size_t b) {
        const RawNote& x = notes[a];
        const RawNote& y = notes[b];
        if (x.on != y.on)
            return x.on < y.on;
        if (byVelocity && x.velocity != y.velocity)
            return x.velocity < y.velocity;
        if (x.off != y.off)
            return x.off < y.off;
        return x.key < y.key;
    };
    // A track's notes come in the order of their starts: then only the few
    // of one time need sorting, and the notes are taken in their places.
    const bool started = std::is_sorted(
        notes.begin(), notes.end(), [](const RawNote& a, const RawNote& b) { return a.on < b.on; });
    std::vector<size_t> order;
    if (!started) {
        order.resize(notes.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), before);
    }
    std::vector<size_t> together; // of one time, when they come in start order
    size_t groupBegin = 0;
    size_t groupEnd = 0;
    // The index of the n-th note in chord order.
    auto nth = [&](size_t n) {
        if (!started)
            return order[n];
        if (n >= groupEnd) {
            groupBegin = n;
            groupEnd = n + 1;
            while (groupEnd < notes.size() && notes[groupEnd].on == notes[n].on)
                ++groupEnd;
            together.clear();
            if (groupEnd - groupBegin > 1) {
                for (size_t k = groupBegin; k < groupEnd; ++k)
                    together.push_back(k);
                std::sort(together.begin(), together.end(), before);
            }
        }
        return together.empty() ? n : together[n - groupBegin];
    };
    auto sameChord = [&](const RawNote& a, const RawNote& b) {
        if (a.on != b.on || (byVelocity && a.velocity != b.velocity))
            return false;
        if (exact)
            return a.off == b.off;
        const uint64_t apart = a.off > b.off ? a.off - b.off : b.off - a.off;
        return apart <= grid.step(a.on);
    };
    std::vector<Chord> chords;
    chords.reserve(notes.size()); // (at most a chord a note)
    for (size_t i = 0; i < notes.size();) {
        const size_t firstIndex = nth(i);
        const RawNote& first = notes[firstIndex];
        Chord c;
        c.on = first.on;
        c.off = first.off;
        c.velocity = first.velocity;
        c.played = playedOf(firstIndex);
        size_t j = i;
        for (; j < notes.size() && sameChord(first, notes[nth(j)]); ++j) {
            const size_t index = nth(j);
            const RawNote& n = notes[index];
            c.keys.push_back(n.key);
            c.off = std::max(c.off, n.off);
            c.velocity = std::max(c.velocity, n.velocity);
            c.played = std::max(c.played, playedOf(index));
        }
        std::sort(c.keys.begin(), c.keys.end());
        i = j;
        if (std::adjacent_find(c.keys.begin(), c.keys.end()) == c.keys.end()) {
            chords.push_back(std::move(c));
            continue;
        }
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
    }
    // Chords that start at one time, highest first, so that the top line
    // keeps the first voice. They come in the order of their starts: only
    // the few of one time change places.
    for (size_t i = 0; i < chords.size();) {
        size_t j = i + 1;
        while (j < chords.size() && chords[j].on == chords[i].on)
            ++j;
        if (j - i > 1)
            std::stable_sort(
                chords.begin() + i, chords.begin() + j,
                [](const Chord& a, const Chord& b) { return a.keys.back() > b.keys.back(); });
        i = j;
    }
    return chords;
}

// Each chord goes to a voice that is free when it starts, the one whose
// last top note lies nearest, a voice further down counting a little
// against it; a chord that finds none free opens a voice.
void assignVoices(std::vector<Chord>& chords, Part& part, Piece& piece) {
    constexpr uint32_t left = UINT32_MAX;
    std::vector<uint32_t> voiceOf(chords.size(), left);
    std::vector<uint64_t> busy; // per voice: when its last chord ends
    std::vector<int> top;       // per voice: the top key of its last chord
    std::vector<size_t> count;  // per voice: its chords
    size_t dropped = 0;
    for (size_t i = 0; i < chords.size(); ++i) {
        const Chord& c = chords[i];
        const int key = int(c.keys.back());
        size_t best = busy.size();
        int bestCost = 0;
        for (size_t v = 0; v < busy.size(); ++v) {
            if (busy[v] > c.on)
                continue;
            const int cost = std::abs(top[v] - key) + kVoiceRank * int(std::min<size_t>(v, 1000));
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
            top.push_back(0);
            count.push_back(0);
        }
        busy[best] = std::max(c.off, c.on + 1);
        top[best] = key;
        ++count[best];
        voiceOf[i] = uint32_t(best);
    }
    // Each voice takes exactly the room it needs; the first, mostly the
    // largest, keeps the room the chords are in.
    part.voices.resize(busy.size());
    for (size_t v = 1; v < busy.size(); ++v)
        part.voices[v].chords.reserve(count[v]);
    size_t kept = 0;
    for (size_t i = 0; i < chords.size(); ++i) {
        if (voiceOf[i] == 0) {
            if (kept != i)
                chords[kept] = std::move(chords[i]);
            ++kept;
        } else if (voiceOf[i] != left) {
            part.voices[voiceOf[i]].chords.push_back(std::move(chords[i]));
        }
    }
    chords.resize(kept);
    if (!part.voices.empty())
        part.voices[0].chords = std::move(chords);
    if (dropped != 0)
        piece.warnings.push_back("channel " + std::to_string(part.channel) + ": " +
                                 std::to_string(dropped) + " note(s) left out where more than " +
                                 std::to_string(kMaxVoices) + " voices would sound at once");
}

} // namespace

// Makes chords of the notes and puts them into voices.
void splitVoices(RawPart& raw, Part& part, bool exact, const Grid& grid, Piece& piece) {
    const bool drums = raw.channel == kDrumChannel;
    if (!exact && !drums)
        evenLoudness(raw.notes);
    std::vector<uint64_t> played = snapNotes(raw.notes, exact, grid, piece);
    std::vector<Chord> chords = makeChords(raw.notes, played, exact, drums, grid);
    // (The notes are chords now: their room goes back before the voices
    // take theirs.)
    std::vector<RawNote>().swap(raw.notes);
    std::vector<uint64_t>().swap(played);
    assignVoices(chords, part, piece);
}

} // namespace midi2tsn
