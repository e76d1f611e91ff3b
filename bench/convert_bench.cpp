// Conversion speed and memory on generated scores: the reader, the translator
// and the MIDI writer in one process, as the program runs them.
//
//   bench_convert_bench [directory]
//
// For 10^4, 10^5 and 10^6 notes it converts one long sequence of quarter
// notes and the same number of notes as chords over 16 sequences, then
// hostile cases (tremolos with tiny steps over very long notes). Each case
// runs in a process of its own; it prints the wall time, notes per second
// and the peak resident set size.
#include "base/Exception.h"
#include "base/MString.h"
#include "io/ByteFileIO.h"
#include "midi/Midi.h"
#include "translate/NaParse.h"
#include "translate/TranslationSettings.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

const char* const kNames[] = {"c", "d", "e", "f", "g", "a", "h"};

std::string oneSequence(long notes) {
    std::string text = "[ c1/4 ";
    text.reserve(static_cast<size_t>(notes) * 2 + 16);
    for (long i = 1; i < notes; ++i) {
        text += kNames[i % 7];
        text += (i % 4 == 3) ? " | " : " ";
    }
    text += "]\n";
    return text;
}

// notes in total, as three-note chords spread over 16 sequences.
std::string chordSequences(long notes) {
    const long chordsPerSequence = notes / 3 / 16;
    std::string text = "{\n";
    for (int s = 0; s < 16; ++s) {
        text += s == 0 ? "[ c1/8 " : ", [ c1/8 ";
        for (long i = 0; i < chordsPerSequence; ++i) {
            text += '{';
            text += kNames[i % 7];
            text += ',';
            text += kNames[(i + 2) % 7];
            text += ',';
            text += kNames[(i + 4) % 7];
            text += "} ";
        }
        text += "]\n";
    }
    text += "}\n";
    return text;
}

long peakRssKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Outcome {
    double seconds = 0;
    int result = 0;
    unsigned long error = 0;
    size_t events = 0;
};

Outcome convert(const std::string& dir, const std::string& name, const std::string& score,
                uint16_t division) {
    const std::string tsn = dir + "/" + name + ".tsn";
    const std::string mid = dir + "/" + name + ".mid";
    if (std::FILE* f = std::fopen(tsn.c_str(), "w")) {
        std::fwrite(score.data(), 1, score.size(), f);
        std::fclose(f);
    }
    Outcome outcome;
    const auto start = std::chrono::steady_clock::now();
    try {
        Midi midi;
        midi.setDivision(division);
        outcome.result = na_parse(midi, MString(tsn.c_str()), TranslationSettings(), nullptr);
        for (const auto& track : midi)
            outcome.events += track->size();
        MotorolaFileIO file(MString(mid.c_str()), FileIO::write);
        file << midi;
    } catch (const Exception& e) {
        outcome.error = e.id();
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::remove(tsn.c_str());
    std::remove(mid.c_str());
    return outcome;
}

// Runs one case in a child process of its own, so that its peak resident
// size is its own.
template <typename MakeScore>
void runCase(const std::string& dir, const char* label, long notes, MakeScore makeScore,
             uint16_t division) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return;
    }
    if (child == 0) {
        const long before = peakRssKilobytes();
        const Outcome o = convert(dir, "bench_case", makeScore(), division);
        const long rss = peakRssKilobytes();
        std::printf("%-30s %8ld notes %9zu events %8.3f s %11.0f notes/s  peak RSS %7ld KiB"
                    " (%6.1f B/note)  result %d  ID %lu\n",
                    label, notes, o.events, o.seconds, notes / (o.seconds > 0 ? o.seconds : 1e-9),
                    rss, (rss - before) * 1024.0 / notes, o.result, o.error);
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
}

} // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : ".";
    for (long notes : {10000L, 100000L, 1000000L}) {
        runCase(
            dir, "one sequence", notes, [notes] { return oneSequence(notes); }, 2880);
        // Every sequence starts with one note before its chords.
        const long chordNotes = notes / 48 * 48 + 16;
        runCase(
            dir, "16 sequences of chords", chordNotes, [notes] { return chordSequences(notes); },
            2880);
    }
    // Tremolos over long notes at 480 ticks per quarter: c*m/4 sounds
    // m x 384 ticks, and \trem<a> cuts it every 4 x m x 384 / a ticks.
    struct Tremolo {
        const char* label;
        long multiplier;
        long argument;
    };
    for (const Tremolo& t : {Tremolo{"tremolo, step 251 (100262 cuts)", 65536, 400000},
                             Tremolo{"tremolo, step 1 (393215 cuts)", 1024, 1572864},
                             Tremolo{"tremolo, step 1 (1572863 cuts)", 4096, 6291456}}) {
        runCase(
            dir, t.label, 1,
            [&t] {
                return "[ \\trem<" + std::to_string(t.argument) + ">( c1*" +
                       std::to_string(t.multiplier) + "/4 ) ]\n";
            },
            480);
    }
    return 0;
}
