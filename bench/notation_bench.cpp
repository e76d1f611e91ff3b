// The two stages of tsn2xml's own work, in-process, on a score file: the
// notation's reading (reader, expander, score model) and the MusicXML
// writer into a sink that only counts, each the best of several runs.
//
//   bench_notation_bench score.tsn [runs]
#include "notation/MusicXmlWriter.h"
#include "notation/Notation.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s score.tsn [runs]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    double bestRead = 1e9, bestWrite = 1e9;
    std::size_t bytes = 0;
    int notes = 0;
    for (int i = 0; i < runs; ++i) {
        notation::NotationSettings settings;
        notation::Score score;
        auto start = std::chrono::steady_clock::now();
        notation::readScore(argv[1], nullptr, settings, score, nullptr, [](const std::string&) {});
        const double read = secondsSince(start);
        bytes = 0;
        start = std::chrono::steady_clock::now();
        notation::writeMusicXml(
            score, settings.writer, [&bytes](const char*, std::size_t n) { bytes += n; },
            [](const std::string&) {});
        const double write = secondsSince(start);
        bestRead = read < bestRead ? read : bestRead;
        bestWrite = write < bestWrite ? write : bestWrite;
        notes = score.notes;
    }
    std::printf("%d notes: reading %.3f s, writing %.3f s (%zu bytes)\n", notes, bestRead,
                bestWrite, bytes);
    return 0;
}
