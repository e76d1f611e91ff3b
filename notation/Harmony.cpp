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
// above the octave, altered where the semitones say; a second written
// within the octave (add2) stays a second.
HarmonyDegree degreeOf(int semitones) {
    struct Row {
        int value, alter;
    };
    static const Row rows[24] = {{1, 0},  {9, -1}, {2, 0},   {9, 1},  {3, 0},  {11, 0},
                                 {11, 1}, {5, 0},  {13, -1}, {13, 0}, {7, 0},  {7, 1},
                                 {8, 0},  {9, -1}, {9, 0},   {9, 1},  {10, 0}, {11, 0},
                                 {11, 1}, {12, 0}, {13, -1}, {13, 0}, {14, 0}, {14, 1}};
    const Row& r = rows[((semitones % 24) + 24) % 24];
    HarmonyDegree d;
    d.value = r.value;
    d.alter = r.alter;
    return d;
}

bool has(const std::vector<int>& notes, int n) {
    return std::binary_search(notes.begin(), notes.end(), n);
}

// Whether a chord (its intervals, ascending) is of kind k, as lead sheets
// read a kind: its notes all there, or its fifth altered or left out, its
// ninth and eleventh altered, its thirteenth flat, and the third left out
// of an eleventh chord (which is usually played without it, so the kind
// says it without a degree); the named
// extension itself, the kind's top note, as written. A suspended chord has
// no third. The degrees besides the kind go to degrees: the alterations,
// the omissions and the notes it adds.
bool fits(const Kind& k, const std::vector<int>& notes, std::vector<HarmonyDegree>& degrees) {
    const std::vector<int>& want = k.intervals;
    const bool suspended = has(want, 2) || has(want, 5);
    if (suspended && (has(notes, 3) || has(notes, 4)))
        return false;
    const bool eleventh = has(want, 17);
    std::vector<int> used;
    for (int i : want) {
        if (has(notes, i)) {
            used.push_back(i);
            continue;
        }
        if (i == want.back() && i >= 14)
            return false;
        HarmonyDegree d = degreeOf(i);
        int instead = -1;
        if (i >= 6 && i <= 8) {
            // The fifth: flat or sharp, or left out.
            for (int other : {6, 7, 8})
                if (other != i && has(notes, other) && !has(want, other))
                    instead = other;
        } else if (i == 14) {
            instead = has(notes, 13) ? 13 : (has(notes, 15) ? 15 : -1);
        } else if (i == 17) {
            instead = has(notes, 18) ? 18 : -1;
        } else if (i == 21) {
            instead = has(notes, 20) ? 20 : -1;
        } else if ((i == 3 || i == 4) && eleventh && !has(notes, 3) && !has(notes, 4)) {
            continue; // as the kind is read: an eleventh chord without its third
        } else {
            return false;
        }
        if (instead < 0 && i != 7)
            return false;
        if (instead >= 0) {
            d.type = "alter";
            d.alter = instead - i;
            used.push_back(instead);
        } else {
            d.type = "subtract";
        }
        degrees.push_back(d);
    }
    for (int n : notes)
        if (std::find(used.begin(), used.end(), n) == used.end())
            degrees.push_back(degreeOf(n));
    return true;
}

} // namespace

Harmony harmonyOf(const std::string& symbol) {
    Harmony h;
    // The symbol as written or as transposition wrote it: the written one
    // was checked, and told about, where it was read first.
    const ChordSymbolReading reading = readChordSymbol(symbol, kLongestTransposedChordSymbol);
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
    // The kind that tells the chord with the fewest degrees besides it.
    const std::vector<int>& notes = chord.intervals;
    const Kind* best = nullptr;
    std::vector<HarmonyDegree> bestDegrees;
    for (const Kind& k : kinds()) {
        std::vector<HarmonyDegree> degrees;
        if (fits(k, notes, degrees) && (best == nullptr || degrees.size() < bestDegrees.size())) {
            best = &k;
            bestDegrees = std::move(degrees);
        }
    }
    if (best != nullptr) {
        h.kind = best->name;
        h.degrees = std::move(bestDegrees);
        return h;
    }
    // No kind holds it (a chord of the root alone): the triad with what it
    // leaves out and adds.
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
