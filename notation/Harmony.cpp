#include "notation/Harmony.h"

#include "theory/ChordSymbol.h"

#include <algorithm>
#include <cstring>

namespace notation {

namespace {

// A note name as a symbol writes it: the letter (H is b), then sharps
// ("#") or flats ("b", "&"); the characters it took.
std::size_t readName(const std::string& text, std::size_t at, int& step, int& alter) {
    static const char letters[] = "CDEFGAB";
    if (at >= text.size())
        return 0;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[at])));
    if (letter == 'H')
        letter = 'B';
    const char* found = std::strchr(letters, letter);
    if (found == nullptr || letter == '\0')
        return 0;
    step = static_cast<int>(found - letters);
    alter = 0;
    std::size_t n = 1;
    while (at + n < text.size() &&
           (text[at + n] == '#' || text[at + n] == 'b' || text[at + n] == '&')) {
        alter += text[at + n] == '#' ? 1 : -1;
        ++n;
    }
    return n;
}

struct Kind {
    const char* name;
    std::vector<int> intervals;
};

// The kinds by their intervals, the larger first: a chord takes the first
// whose intervals it holds, the rest of its notes become degrees.
const std::vector<Kind>& kinds() {
    static const std::vector<Kind> table = {
        {"dominant-13th", {0, 4, 7, 10, 14, 21}},
        {"major-13th", {0, 4, 7, 11, 14, 21}},
        {"minor-13th", {0, 3, 7, 10, 14, 21}},
        {"dominant-11th", {0, 4, 7, 10, 14, 17}},
        {"major-11th", {0, 4, 7, 11, 14, 17}},
        {"minor-11th", {0, 3, 7, 10, 14, 17}},
        {"dominant-ninth", {0, 4, 7, 10, 14}},
        {"major-ninth", {0, 4, 7, 11, 14}},
        {"minor-ninth", {0, 3, 7, 10, 14}},
        {"dominant", {0, 4, 7, 10}},
        {"major-seventh", {0, 4, 7, 11}},
        {"minor-seventh", {0, 3, 7, 10}},
        {"diminished-seventh", {0, 3, 6, 9}},
        {"half-diminished", {0, 3, 6, 10}},
        {"augmented-seventh", {0, 4, 8, 10}},
        {"major-minor", {0, 3, 7, 11}},
        {"major-sixth", {0, 4, 7, 9}},
        {"minor-sixth", {0, 3, 7, 9}},
        {"suspended-fourth", {0, 5, 7}},
        {"suspended-second", {0, 2, 7}},
        {"major", {0, 4, 7}},
        {"minor", {0, 3, 7}},
        {"augmented", {0, 4, 8}},
        {"diminished", {0, 3, 6}},
        {"power", {0, 7}},
    };
    return table;
}

// A note above the root as a degree: the ninth, eleventh and thirteenth
// above the octave, altered where the semitones say.
HarmonyDegree degreeOf(int semitones) {
    struct Row {
        int value, alter;
    };
    static const Row rows[24] = {{1, 0},  {9, -1}, {9, 0},   {9, 1},  {3, 0},  {11, 0},
                                 {11, 1}, {5, 0},  {13, -1}, {13, 0}, {7, 0},  {7, 1},
                                 {8, 0},  {9, -1}, {9, 0},   {9, 1},  {10, 0}, {11, 0},
                                 {11, 1}, {12, 0}, {13, -1}, {13, 0}, {14, 0}, {14, 1}};
    const Row& r = rows[((semitones % 24) + 24) % 24];
    HarmonyDegree d;
    d.value = r.value;
    d.alter = r.alter;
    return d;
}

} // namespace

Harmony harmonyOf(const std::string& symbol) {
    Harmony h;
    const ChordSymbolReading reading = readChordSymbol(symbol);
    const ChordSymbol& chord = reading.chord;
    if (chord.noChord) {
        h.noChord = true;
        h.kind = "none";
        h.kindText = "N.C.";
        return h;
    }
    // The root as the chord reads it ("C" of "Cb5", C with a flat fifth).
    const std::size_t taken =
        readName(symbol.substr(0, reading.rootLength), 0, h.rootStep, h.rootAlter);
    std::size_t slash = symbol.rfind('/');
    if (slash != std::string::npos && slash + 1 < symbol.size() && slash >= taken &&
        readName(symbol, slash + 1, h.bassStep, h.bassAlter) == symbol.size() - slash - 1)
        h.hasBass = true;
    else
        slash = symbol.size();
    if (taken == 0) {
        // Not even the root was read: the chord plays as C.
        h.rootStep = 0;
        h.rootAlter = 0;
    }
    h.kindText = reading.problem.empty() ? symbol.substr(taken, slash - taken) : std::string();
    // Intervals within two octaves, as the kinds count them (the ninth is
    // 14); a second written as an addition stays a second.
    const std::vector<int>& notes = chord.intervals;
    for (const Kind& k : kinds()) {
        if (!std::includes(notes.begin(), notes.end(), k.intervals.begin(), k.intervals.end()))
            continue;
        h.kind = k.name;
        for (int n : notes)
            if (!std::binary_search(k.intervals.begin(), k.intervals.end(), n))
                h.degrees.push_back(degreeOf(n));
        return h;
    }
    // No kind holds it (a chord without its third or fifth): the triad
    // with what it leaves out and adds.
    h.kind = "major";
    const std::vector<int> triad{0, 4, 7};
    for (int n : triad)
        if (!std::binary_search(notes.begin(), notes.end(), n)) {
            HarmonyDegree d = degreeOf(n);
            d.type = "subtract";
            h.degrees.push_back(d);
        }
    for (int n : notes)
        if (!std::binary_search(triad.begin(), triad.end(), n))
            h.degrees.push_back(degreeOf(n));
    return h;
}

} // namespace notation
