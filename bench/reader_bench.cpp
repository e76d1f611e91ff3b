// Reads a score of a million notes with a translator that only counts, to
// show how long the notation reader itself takes: once from memory and once
// from a file.
#include "reader/Reader.h"
#include "reader/TranslatorInterface.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class CountingTranslator : public TranslatorInterface {
public:
    // The callbacks do no more than bump a counter, so nearly all the time measured is spent in
    // the reader.
    long notes = 0;
    long tags = 0;
    long arguments = 0;
    long sequences = 0;

    void beginScore() override {}
    void endScore() override {}
    void beginSequence() override { ++sequences; }
    void endSequence() override {}
    void addNote(int, int, int, int32_t, int32_t, int, int32_t, int32_t) override { ++notes; }
    void beginTag(const char*, int32_t, int32_t, int32_t) override { ++tags; }
    void applyTag(int argCount) override {
        for (int n = 1; n <= argCount; ++n) {
            // Each argument from 1 to argCount is looked up, so fetching arguments is part of the
            // timed work; those whose kind reads '-' are left out of the count.
            arguments += argumentKind(n) != '-';
        }
    }
    void endTag(int32_t, int32_t, int32_t, int32_t) override {}
};

// Four sequences of bars with the usual mix: plain and dotted notes,
// octaves and signs, triplets, chords, tags with arguments and ranges,
// comments and bar lines.
std::string makeScore(long notes) {
    const char* bar = "c2/4 d e&/8 f#. | g*3/8 {c, e, g1/2} \\f<0.8>( a/12 h c3 ) | "
                      "\\tempo<\"Allegro\", 120> d.. _/4 (* rest *) e-1 fis gis2 | ";
    // Fifteen pitches are written in bar, and the _/4 makes sixteen. Keep this number in step with
    // the text of bar, as it decides how many bars are made.
    const long notesPerBar = 16;
    std::string score = "{ ";
    // For 1000000 notes this gives 62501 bars, and the division by 4 below leaves 15625 in each
    // sequence. Fewer than 48 notes give four empty sequences.
    const long bars = notes / notesPerBar + 1;
    for (int sequence = 0; sequence < 4; ++sequence) {
        score += sequence ? ",\n[ " : "[ ";
        for (long i = 0; i < bars / 4; ++i) {
            score += bar;
            if (i % 4 == 3) {
                score += '\n';
            }
        }
        score += "]";
    }
    return score + " }\n";
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(const char* what, const CountingTranslator& counter, int result, double seconds,
            std::size_t bytes) {
    std::printf("%-7s result %d: %ld notes, %ld tags, %ld arguments in %zu bytes: %.3f s "
                "(%.0f ns per note)\n",
                what, result, counter.notes, counter.tags, counter.arguments, bytes, seconds,
                seconds * 1e9 / static_cast<double>(counter.notes ? counter.notes : 1));
}

} // namespace

int main(int argc, char** argv) {
    const long notes = argc > 1 ? std::atol(argv[1]) : 1000000;
    const std::string score = makeScore(notes);

    CountingTranslator fromMemory;
    auto start = std::chrono::steady_clock::now();
    int result = parseText(score.data(), score.size(), fromMemory);
    // The clock is read while the arguments are evaluated, so the printing is not timed.
    report("memory", fromMemory, result, secondsSince(start), score.size());

    const std::string fileName =
        (std::filesystem::temp_directory_path() / "reader_bench_score.tsn").string();
    // Binary mode keeps the line feeds as they are, so both runs read the same bytes. If the file
    // cannot be opened, the second run is left out.
    if (std::FILE* file = std::fopen(fileName.c_str(), "wb")) {
        std::fwrite(score.data(), 1, score.size(), file);
        std::fclose(file);
        CountingTranslator fromFile;
        // The clock starts again only after the file is written and closed.
        start = std::chrono::steady_clock::now();
        result = parseFile(fileName.c_str(), fromFile);
        report("file", fromFile, result, secondsSince(start), score.size());
        std::remove(fileName.c_str());
    }
    return 0;
}
