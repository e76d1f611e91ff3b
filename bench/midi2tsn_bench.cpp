// midi2tsn on large files in memory: a million notes of four parts written on
// a grid (melody, chords, a held bass, drums), and the same played (times and
// velocities varied), printing the time of each conversion.
#include "midi/Midi.h"
#include "tools/midi2tsn/Midi2tsn.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <tuple>
#include <vector>

namespace {

constexpr size_t noteCount = 1000000;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A format 0 file of the notes (start, length, channel, key, velocity).
Midi fileOf(std::vector<std::tuple<uint64_t, uint64_t, int, int, int>> notes) {
    // The order of the fields is the order of sorting: at the same time an off (0) comes before an
    // on (1), so a key that is struck again is released first.
    std::vector<std::tuple<uint64_t, int, int, int, int>>
        events; // time, on?, channel, key, velocity
    for (const auto& [start, length, channel, key, velocity] : notes) {
        events.emplace_back(start, 1, channel, key, velocity);
        events.emplace_back(start + length, 0, channel, key, 0);
    }
    // The notes arrive part by part with different lengths, and the delays below are unsigned
    // differences, so the times must ascend.
    std::sort(events.begin(), events.end());
    auto* track = new MidiTrackChunk;
    track->reserve(events.size());
    uint64_t now = 0;
    for (const auto& [time, on, channel, key, velocity] : events) {
        MidiKeyMessage* m = on ? static_cast<MidiKeyMessage*>(new MidiNoteOn) : new MidiNoteOff;
        // The written piece begins with its notes on at 480, the drum off at 540 and the melody
        // off at 576, which gives the delays 480, 0 for the others at that time, 60 and 36.
        m->setDelay(MidiDelay(static_cast<uint32_t>(time - now)));
        m->setChannel(static_cast<unsigned char>(channel));
        m->setKey(static_cast<unsigned char>(key));
        m->setDynamic(static_cast<unsigned char>(velocity));
        track->push_back(m);
        now = time;
    }
    Midi m;
    m.setFormat(0);
    m.setDivision(480);
    m.push_back(track);
    return m;
}

std::vector<std::tuple<uint64_t, uint64_t, int, int, int>> piece(bool played) {
    // The fixed seed makes the played piece repeatable from run to run.
    std::mt19937 random(18);
    std::vector<std::tuple<uint64_t, uint64_t, int, int, int>> notes;
    // A range of 30 gives -30 to 30; the written piece draws no random numbers and gets 0.
    auto jitter = [&](int range) { return played ? int(random() % (2 * range + 1)) - range : 0; };
    // The count is tested only between steps. 32 steps add 77 notes, so after 999999 notes one
    // more step adds 6, and the piece has 1000005.
    for (uint64_t i = 0; notes.size() < noteCount; ++i) {
        // A step is a sixteenth note at 480 ticks per quarter. The lead of 480 keeps the first
        // start positive when the jitter is subtracted; without it the unsigned time would wrap.
        const uint64_t t = i * 120 + 480;
        notes.emplace_back(t + jitter(30), 96 + jitter(20), 0, 60 + int(i * 7 % 24),
                           90 + jitter(10));
        notes.emplace_back(t + jitter(20), 60, 9, i % 2 ? 42 : 36, 100);
        if (i % 8 == 0)
            for (int key : {48, 52, 55})
                notes.emplace_back(t + jitter(20), 768 + jitter(30), 1, key, 70 + jitter(10));
        // The next bass note is 3840 ticks on. At the extremes of the jitter this one ends at t +
        // 3820, just where the next begins, and the sorting puts the off first.
        if (i % 32 == 0)
            notes.emplace_back(t + jitter(20), 3800, 2, 36, 80);
    }
    return notes;
}

} // namespace

int main() {
    for (bool played : {false, true}) {
        // Built before the clock starts, so that only the conversion is timed.
        const Midi midi = fileOf(piece(played));
        const auto start = std::chrono::steady_clock::now();
        const Midi2tsnResult r = midiToTsn(midi, Midi2tsnOptions());
        std::printf("%s: %zu notes, %zu sequences, %zu bytes of score, %s, %.3f s\n",
                    played ? "played" : "written", r.stats.notes, r.stats.sequences, r.tsn.size(),
                    r.stats.exact ? "exact" : "on the grid", secondsSince(start));
        // A failed conversion still has its line printed before the program ends with status 1.
        if (!r.ok)
            return 1;
    }
    return 0;
}
