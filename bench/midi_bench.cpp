// Writes and reads a MIDI file of two million events through the program's
// MIDI classes and byte-order file, and merges eight tracks into one, printing
// the time of each step.
#include "base/Exception.h"
#include "io/ByteFileIO.h"
#include "midi/Midi.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Even, so that every note on has its note off, and still even when divided among eight voices
// (250000 each).
constexpr size_t eventCount = 2000000;

// The steady clock does not jump when the system time is set, so differences stay true.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Notes of one voice: on, off after 456 ticks, next on 24 ticks later.
MidiTrackChunk* voice(size_t events, unsigned char channel) {
    auto* t = new MidiTrackChunk;
    t->reserve(events);
    for (size_t i = 0; i < events; ++i) {
        // Halving i gives an on and its off the same key: events 0 and 1 use 36, events 2 and 3
        // use 37. After 95 the keys start again at 36.
        const unsigned char key = static_cast<unsigned char>(36 + (i / 2) % 60);
        if (i % 2 == 0) {
            auto* on = new MidiNoteOn;
            // The first note has no gap before it; with 24 here and 456 for the off, note n starts
            // at tick 480 * n, counting from 0.
            on->setDelay(i == 0 ? 0 : 24);
            on->setChannel(channel);
            on->setKey(key);
            on->setDynamic(101);
            t->push_back(on);
        } else {
            auto* off = new MidiNoteOff;
            off->setDelay(456);
            off->setChannel(channel);
            off->setKey(key);
            off->setDynamic(101);
            t->push_back(off);
        }
    }
    return t;
}

} // namespace

int main() {
    try {
        const std::string path =
            (std::filesystem::temp_directory_path() / "tsn2midi-midi-bench.mid").string();
        Midi song;
        song.setFormat(1);
        song.push_back(voice(eventCount, 0));

        auto start = std::chrono::steady_clock::now();
        {
            // The inner block destroys the file object before the time is taken and the size is
            // asked for, so the work of its destructor counts as writing.
            MotorolaFileIO out(MString(path.c_str()), FileIO::write);
            out << song;
        }
        const double writeTime = secondsSince(start);
        const auto bytes = std::filesystem::file_size(path);

        // The clock starts anew, which leaves the size query out of the reading time.
        start = std::chrono::steady_clock::now();
        Midi back;
        {
            MotorolaFileIO in(MString(path.c_str()), FileIO::read);
            in >> back;
        }
        const double readTime = secondsSince(start);
        std::filesystem::remove(path);
        // The number of tracks is tested first, so back[0] is reached only when there is one. A
        // count that differs ends the program before any times are printed, since they would not
        // describe the same music.
        if (back.size() != 1 || back[0].size() != eventCount) {
            // The file may have yielded no track at all, so the size is asked only of a track that
            // exists.
            std::fprintf(stderr, "read back %zu events, expected %zu\n",
                         back.empty() ? size_t{0} : back[0].size(), eventCount);
            return 1;
        }

        Midi parts;
        parts.setFormat(1);
        // All eight voices have the same delays and differ only in channel, so the merge meets
        // eight events at every time and yields two million in all.
        for (unsigned char c = 0; c < 8; ++c) {
            parts.push_back(voice(eventCount / 8, c));
        }
        // Started after the voices are built, so only the merge is measured.
        start = std::chrono::steady_clock::now();
        parts.convertToType0();
        const double mergeTime = secondsSince(start);

        std::printf("write %zu events (%ju bytes): %.3f s\n", eventCount,
                    static_cast<uintmax_t>(bytes), writeTime);
        std::printf("read  %zu events: %.3f s\n", eventCount, readTime);
        std::printf("merge 8 tracks of %zu events to one: %.3f s\n", eventCount / 8, mergeTime);
        return 0;
    } catch (const Exception& e) {
        // The number is that of base/ErrorId.h; 1, for example, means that the file could not be
        // opened or created.
        std::fprintf(stderr, "failed (ID: %lu)\n", e.id());
        return 1;
    }
}
