#include "theory/ChordSymbol.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The parts of a chord as the symbol builds them up, in semitones above the
// root; 0 where the part is left out.
struct ChordParts {
    int third = 4;
    int fifth = 7;
    int seventh = 0;
    bool major = false;      // "maj", "M": the seventh that follows is the major one
    bool diminished = false; // "dim", "°": ... the diminished one
    std::vector<int> more;   // sixths, extensions, alterations and additions
};

int letterPitch(char letter) {
    switch (letter) {
    case 'C':
        return 0;
    case 'D':
        return 2;
    case 'E':
        return 4;
    case 'F':
        return 5;
    case 'G':
        return 7;
    case 'A':
        return 9;
    case 'B':
    case 'H':
        return 11;
    default:
        return -1;
    }
}

// Reads a root (a letter and up to two accidentals of one direction: "F#",
// "Bbb") from the front of text; the number of bytes read, 0 when there is
// no root. A sign against the first is an alteration ("C#b5").
std::size_t readRoot(std::string_view text, int& pitch) {
    if (text.empty() || letterPitch(text[0]) < 0) {
        return 0;
    }
    pitch = letterPitch(text[0]);
    std::size_t at = 1;
    const auto sign = [](char c) { return c == '#' ? 1 : (c == 'b' || c == '&' ? -1 : 0); };
    while (at < text.size() && at < 3 && sign(text[at]) != 0 &&
           (at == 1 || sign(text[at]) == sign(text[1]))) {
        pitch += sign(text[at]);
        ++at;
    }
    pitch = (pitch % 12 + 12) % 12;
    return at;
}

// The root of a symbol. "Cb5" and "Fb5" are C and F with a flat fifth, as
// lead sheets mean them (a power chord on C flat or F flat is written B5 or
// E5); on the other flat roots "5" stays the power chord ("Bb5", "Eb5").
std::size_t readSymbolRoot(std::string_view text, int& pitch) {
    const std::size_t length = readRoot(text, pitch);
    const bool flatFifth = length == 2 && (text[0] == 'C' || text[0] == 'F') && text[1] == 'b' &&
                           text.substr(2, 1) == "5" && (text.size() == 3 || text[3] == '/');
    return flatFifth ? readRoot(text.substr(0, 1), pitch) : length;
}

// One word of a chord's quality and what it does to the parts. The words
// are tried longest first, so "maj7" wins over "m" and "11" over "1".
struct QualityWord {
    std::string_view text;
    void (*apply)(ChordParts&);
};

void minor(ChordParts& p) {
    p.third = 3;
}
void diminished(ChordParts& p) {
    p.third = 3;
    p.fifth = 6;
    p.diminished = true;
}
void diminishedSeventh(ChordParts& p) {
    diminished(p);
    p.seventh = 9;
}
void halfDiminished(ChordParts& p) {
    p.third = 3;
    p.fifth = 6;
    p.seventh = 10;
}
void augmented(ChordParts& p) {
    p.fifth = 8;
}
// The seventh a "7" (or a ninth, eleventh, thirteenth) brings: the major
// one after "maj", the diminished one after "dim", the minor one otherwise.
void seventh(ChordParts& p) {
    if (p.seventh == 0) {
        p.seventh = p.major ? 11 : (p.diminished ? 9 : 10);
    }
}
void majorSeventh(ChordParts& p) {
    p.seventh = 11;
}
void add(ChordParts& p, int interval) {
    p.more.push_back(interval);
}
void ninth(ChordParts& p) {
    seventh(p);
    add(p, 14);
}
void eleventh(ChordParts& p) {
    ninth(p);
    add(p, 17);
    // A dominant eleventh leaves out the third the eleventh would clash with.
    if (p.third == 4) {
        p.third = 0;
    }
}
void thirteenth(ChordParts& p) {
    ninth(p);
    add(p, 21);
    // The eleventh belongs to a minor thirteenth only.
    if (p.third == 3) {
        add(p, 17);
    }
}

void majorWord(ChordParts& p) {
    p.major = true;
}
void majorNumber(ChordParts& p, void (*number)(ChordParts&)) {
    majorWord(p);
    number(p);
}

constexpr QualityWord kQualityWords[] = {
    // "maj7", "Maj9", "M13" ...: the word, then the number.
    {"maj", majorWord},
    {"Maj", majorWord},
    {"M", majorWord},
    {"ma7", [](ChordParts& p) { majorNumber(p, seventh); }},
    {"ma9", [](ChordParts& p) { majorNumber(p, ninth); }},
    {"ma11", [](ChordParts& p) { majorNumber(p, eleventh); }},
    {"ma13", [](ChordParts& p) { majorNumber(p, thirteenth); }},
    {"\xCE\x94"
     "7",
     majorSeventh},             // Δ7
    {"\xCE\x94", majorSeventh}, // Δ: a major seventh alone too
    {"dim7", diminishedSeventh},
    {"\xC2\xB0"
     "7",
     diminishedSeventh}, // °7
    {"dim", diminished},
    {"\xC2\xB0", diminished}, // °
    {"o7", diminishedSeventh},
    {"o", diminished},
    {"\xC3\xB8"
     "7",
     halfDiminished},             // ø7
    {"\xC3\xB8", halfDiminished}, // ø
    {"aug", augmented},
    {"+", augmented},
    {"sus2", [](ChordParts& p) { p.third = 2; }},
    {"sus4", [](ChordParts& p) { p.third = 5; }},
    {"sus", [](ChordParts& p) { p.third = 5; }},
    {"min", minor},
    {"mi", minor},
    {"m", minor},
    {"-", minor},
    {"add2", [](ChordParts& p) { add(p, 2); }},
    {"add4", [](ChordParts& p) { add(p, 5); }},
    {"add9", [](ChordParts& p) { add(p, 14); }},
    {"add11", [](ChordParts& p) { add(p, 17); }},
    {"add13", [](ChordParts& p) { add(p, 21); }},
    {"no3", [](ChordParts& p) { p.third = 0; }},
    {"no5", [](ChordParts& p) { p.fifth = 0; }},
    {"omit3", [](ChordParts& p) { p.third = 0; }},
    {"omit5", [](ChordParts& p) { p.fifth = 0; }},
    {"b5", [](ChordParts& p) { p.fifth = 6; }},
    {"#5", [](ChordParts& p) { p.fifth = 8; }},
    {"b9",
     [](ChordParts& p) {
         seventh(p);
         add(p, 13);
     }},
    {"#9",
     [](ChordParts& p) {
         seventh(p);
         add(p, 15);
     }},
    {"#11",
     [](ChordParts& p) {
         seventh(p);
         add(p, 18);
     }},
    {"b13",
     [](ChordParts& p) {
         seventh(p);
         add(p, 20);
     }},
    // The altered dominant: flat and sharp ninth and flat thirteenth over the
    // third and seventh, the fifth left out.
    {"alt",
     [](ChordParts& p) {
         seventh(p);
         p.fifth = 0;
         add(p, 13);
         add(p, 15);
         add(p, 20);
     }},
    {"69",
     [](ChordParts& p) {
         add(p, 9);
         add(p, 14);
     }},
    {"6/9",
     [](ChordParts& p) {
         add(p, 9);
         add(p, 14);
     }},
    {"13", thirteenth},
    {"11", eleventh},
    {"9", ninth},
    {"7", seventh},
    {"6", [](ChordParts& p) { add(p, 9); }},
    // The power chord: root and fifth, and what is added to them ("C5add9").
    {"5", [](ChordParts& p) { p.third = 0; }},
    {"(", [](ChordParts&) {}},
    {")", [](ChordParts&) {}},
    {",", [](ChordParts&) {}},
    {" ", [](ChordParts&) {}},
};

const QualityWord* longestWordAt(std::string_view text) {
    const QualityWord* best = nullptr;
    for (const QualityWord& word : kQualityWords) {
        if (text.substr(0, word.text.size()) == word.text &&
            (best == nullptr || word.text.size() > best->text.size())) {
            best = &word;
        }
    }
    return best;
}

// After the quality, "-5" "+5" "-9" "+9" "+11" "-13" are the alterations
// b5 #5 b9 #9 #11 b13 ("C7+5", "Cm7-5", "C7(-9)"); right after the root
// "-" and "+" are minor and augmented ("C-7", "C+7"), but before a 5 they
// alter the fifth too ("C-5", "C+5"): a power chord has no third to make
// minor or a fifth left to raise.
const QualityWord* alterationAt(std::string_view text, bool afterQuality) {
    if (text.size() < 2 || (text[0] != '-' && text[0] != '+') ||
        (!afterQuality && text[1] != '5')) {
        return nullptr;
    }
    std::string altered(text.substr(0, 3));
    altered[0] = text[0] == '-' ? 'b' : '#';
    const QualityWord* word = longestWordAt(altered);
    return word != nullptr && word->text[0] == altered[0] ? word : nullptr;
}

// What a part not understood is: an alteration that is none ("#13", "b11")
// names the ones there are.
std::string notUnderstood(std::string_view rest) {
    const bool sign = rest[0] == '#' || rest[0] == 'b' || rest[0] == '-' || rest[0] == '+';
    if (sign && rest.size() > 1 && rest[1] >= '0' && rest[1] <= '9') {
        std::size_t digits = 1;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
            ++digits;
        }
        return "'" + std::string(rest.substr(0, digits)) +
               "' is no alteration of a chord; the alterations are b5 #5 b9 #9 #11 b13";
    }
    return "'" + visibleChordText(rest) + "' is not part of a chord symbol";
}

std::vector<int> intervalsOf(const ChordParts& p) {
    std::vector<int> intervals{0};
    for (int part : {p.third, p.fifth, p.seventh}) {
        if (part != 0) {
            intervals.push_back(part);
        }
    }
    intervals.insert(intervals.end(), p.more.begin(), p.more.end());
    // An altered fifth or ninth replaces the plain one.
    auto has = [&](int i) { return std::find(p.more.begin(), p.more.end(), i) != p.more.end(); };
    if (has(13) || has(15)) {
        intervals.erase(std::remove(intervals.begin(), intervals.end(), 14), intervals.end());
    }
    std::sort(intervals.begin(), intervals.end());
    intervals.erase(std::unique(intervals.begin(), intervals.end()), intervals.end());
    return intervals;
}

} // namespace

std::string visibleChordText(std::string_view text, std::size_t most) {
    std::size_t end = std::min(text.size(), most);
    // Not inside a character of several bytes (UTF-8 continuation bytes
    // are 10xxxxxx).
    while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    static const char kHex[] = "0123456789ABCDEF";
    std::string shown;
    for (std::size_t i = 0; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A character of several bytes passes whole; a byte of a broken one
        // is shown as its number.
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 1;
        if (c >= 0x80 && length > 1 && i + length <= end &&
            std::all_of(text.begin() + i + 1, text.begin() + i + length,
                        [](char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; })) {
            shown.append(text.substr(i, length));
            i += length - 1;
        } else if (c >= 0x80) {
            shown += "\\x";
            shown += kHex[c >> 4];
            shown += kHex[c & 15];
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            shown += "\\x";
            shown += kHex[c >> 4];
            shown += kHex[c & 15];
        } else {
            shown += static_cast<char>(c);
        }
    }
    return end < text.size() ? shown + "..." : shown;
}

int chordRootPitch(std::string_view name) {
    int pitch = 0;
    return !name.empty() && readRoot(name, pitch) == name.size() ? pitch : -1;
}

ChordSymbolReading readChordSymbol(std::string_view text, std::size_t longest) {
    ChordSymbolReading reading;
    ChordSymbol& chord = reading.chord;
    chord.intervals = {0, 4, 7};
    if (text == "N.C." || text == "NC") {
        chord.noChord = true;
        chord.intervals.clear();
        return reading;
    }
    if (text.size() > longest) {
        reading.problem = "a chord symbol has at most 40 characters";
        return reading;
    }
    const std::size_t rootLength = readSymbolRoot(text, chord.root);
    reading.rootLength = rootLength;
    if (rootLength == 0) {
        reading.problem = "a chord symbol starts with its root, a letter from A to G";
        return reading;
    }
    chord.bass = chord.root;
    ChordParts parts;
    std::size_t at = rootLength;
    while (at < text.size()) {
        const std::string_view rest = text.substr(at);
        if (rest[0] == '/') {
            const int bass = chordRootPitch(rest.substr(1));
            if (bass < 0) {
                reading.problem = "a slash bass is one note name, as in C/E";
                reading.problemAt = at;
                return reading;
            }
            chord.bass = bass;
            break;
        }
        const QualityWord* word = alterationAt(rest, at > rootLength);
        if (word == nullptr) {
            word = longestWordAt(rest);
        }
        if (word == nullptr) {
            reading.problem = notUnderstood(rest);
            reading.problemAt = at;
            return reading;
        }
        word->apply(parts);
        at += word->text.size();
    }
    chord.intervals = intervalsOf(parts);
    return reading;
}

std::vector<int> voiceChord(const ChordSymbol& chord, int low, const std::vector<int>& previous) {
    std::vector<int> classes;
    for (int interval : chord.intervals) {
        const int pc = (chord.root + interval) % 12;
        if (std::find(classes.begin(), classes.end(), pc) == classes.end()) {
            classes.push_back(pc);
        }
    }
    // Each inversion: one of the chord's notes lowest, the others stacked
    // above it in the order of the circle from it.
    std::vector<int> best;
    long bestCost = 0;
    std::vector<int> sorted = classes;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t first = 0; first < sorted.size(); ++first) {
        std::vector<int> keys;
        int key = low + ((sorted[first] - low) % 12 + 12) % 12;
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            const int pc = sorted[(first + i) % sorted.size()];
            while (key % 12 != pc) {
                ++key;
            }
            keys.push_back(key);
        }
        long cost = 0;
        if (previous.empty()) {
            cost = keys.front() % 12 == chord.root ? 0 : 1;
        } else {
            for (int k : keys) {
                int nearest = 128;
                for (int p : previous) {
                    nearest = std::min(nearest, std::abs(k - p));
                }
                cost += nearest;
            }
        }
        if (best.empty() || cost < bestCost) {
            best = keys;
            bestCost = cost;
        }
    }
    return best;
}

int bassKey(const ChordSymbol& chord, int low) {
    return low + ((chord.bass - low) % 12 + 12) % 12;
}

std::string transposeChordSymbol(std::string_view text, int semitones) {
    static constexpr const char* kSharpNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                    "F#", "G",  "G#", "A",  "A#", "B"};
    static constexpr const char* kFlatNames[12] = {"C",  "Db", "D",  "Eb", "E",  "F",
                                                   "Gb", "G",  "Ab", "A",  "Bb", "B"};
    int root = 0;
    const std::size_t rootLength = readSymbolRoot(text, root);
    if (rootLength == 0 || text.size() > kLongestChordSymbol) {
        return std::string(text);
    }
    const bool flats = (rootLength > 1 && (text[1] == 'b' || text[1] == '&')) || root == 5;
    const auto name = [flats, semitones](int pitch) {
        const int moved = ((pitch + semitones) % 12 + 12) % 12;
        return std::string(flats ? kFlatNames[moved] : kSharpNames[moved]);
    };
    std::string quality(text.substr(rootLength));
    std::string bass;
    const std::size_t slash = quality.rfind('/');
    if (slash != std::string::npos) {
        const int bassPitch = chordRootPitch(std::string_view(quality).substr(slash + 1));
        if (bassPitch >= 0) {
            bass = "/" + name(bassPitch);
            quality.erase(slash);
        }
    }
    // An alteration right after the root ("Cb5", "G#b13", "Bb#5") in
    // parentheses, so that its sign cannot join the new root's name
    // ("Db(b5)", "A(b13)", "B(#5)").
    if (!quality.empty() && (quality[0] == 'b' || quality[0] == '#')) {
        const QualityWord* word = longestWordAt(quality);
        if (word != nullptr) {
            quality = "(" + std::string(word->text) + ")" + quality.substr(word->text.size());
        }
    }
    return name(root) + quality + bass;
}
