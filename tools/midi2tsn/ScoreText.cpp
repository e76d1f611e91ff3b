#include "tools/midi2tsn/ScoreText.h"

#include "base/NotationDefaults.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace midi2tsn {

float soundingFactor(Articulation a) {
    const ArticulationFactors factors;
    switch (a) {
    case Articulation::staccato:
        return factors.staccatoFactor;
    case Articulation::tenuto:
        return factors.tenutoFactor;
    case Articulation::slur:
        return factors.slurFactor;
    case Articulation::plain:
        break;
    }
    // The plain articulation leaves the switch by its break and ends here, with the default
    // factor.
    return factors.defaultFactor;
}

uint64_t soundingTicks(uint64_t written, float factor) {
    // Single precision, then truncated, as tsn2midi scales a note.
    const float product = static_cast<float>(written) * factor;
    // Written as a negated comparison so that a product that is not a number also gives 0, along
    // with zero and negative ones.
    if (!(product > 0.0f))
        return 0;
    // Lengths are capped at the largest 32-bit value, although the result type is wider.
    if (double(product) >= 4294967295.0)
        return 4294967295u;
    return static_cast<uint64_t>(double(product));
}

namespace {

// The ticks tsn2midi gives a length of num/den whole notes with dots.
uint64_t ticksOf(uint64_t num, uint64_t den, int dots, uint32_t division) {
    // Multiplied before dividing, so that just one truncation happens: at division 480 a quarter
    // is 480 * 4 * 1 / 4 = 480.
    uint64_t term = uint64_t(division) * 4 * num / den;
    uint64_t total = term;
    for (int d = 0; d < dots; ++d) {
        // Each dot adds half of the term before it, already truncated: a quarter of 480 with two
        // dots is 480 + 240 + 120 = 840, while one of 5 ticks with one dot is 5 + 2 = 7.
        term /= 2;
        total += term;
    }
    return total;
}

} // namespace

std::string lengthText(uint64_t ticks, uint32_t division) {
    if (ticks == 0)
        return "";
    const uint64_t whole = uint64_t(division) * 4;
    // Reducing by the common divisor gives the fraction in lowest terms, which the cases below
    // rely on. At division 480, 720 ticks of a whole note of 1920 share 240, giving 3/8, and so
    // "/4.".
    const uint64_t g = std::gcd(ticks, whole);
    const uint64_t num = ticks / g;
    const uint64_t den = whole / g;
    // Dotted values read best: 3/8 is a dotted quarter, 7/16 a double-dotted one.
    if (num == 3 && den % 2 == 0 && ticksOf(1, den / 2, 1, division) == ticks)
        return "/" + std::to_string(den / 2) + ".";
    if (num == 7 && den % 4 == 0 && ticksOf(1, den / 4, 2, division) == ticks)
        return "/" + std::to_string(den / 4) + "..";
    if (num == 1)
        return "/" + std::to_string(den);
    if (den == 1)
        return "*" + std::to_string(num);
    return "*" + std::to_string(num) + "/" + std::to_string(den);
}

std::string intensityText(unsigned char velocity) {
    if (velocity >= 127)
        return "1.0";
    // Tries one decimal place, then two and so on, so the first match is the shortest. For 101 the
    // quotient is 0.795: with one digit, 7 gives 127 * 0.7 = 88, and 8 gives 101.6, truncated to
    // 101, so "0.8" is returned.
    for (int digits = 1; digits <= 6; ++digits) {
        double scale = 1;
        for (int i = 0; i < digits; ++i)
            scale *= 10;
        const long first = static_cast<long>(velocity / 127.0 * scale);
        // The truncated quotient can fall just short of the velocity, so the next two steps are
        // tried as well.
        for (long k = first; k <= first + 2; ++k) {
            const double value = double(k) / scale;
            const float intensity = static_cast<float>(value);
            if (static_cast<long>(127.0 * double(intensity)) == velocity) {
                std::string text = std::to_string(k);
                // Zeros are put in front until there is one digit before the point: for velocity
                // 1, k = 1 with two digits becomes "001" and then "0.01".
                text.insert(0,
                            size_t(digits + 1) > text.size() ? size_t(digits + 1) - text.size() : 0,
                            '0');
                text.insert(text.size() - size_t(digits), ".");
                return text;
            }
        }
    }
    return std::to_string(velocity / 127.0);
}

namespace {

// Letters from C: their pitch class, and the order in which a key
// signature raises (F C G D A E H) or lowers (H E A D G C F) them.
const char kLetters[] = "cdefgah";
const int kNatural[7] = {0, 2, 4, 5, 7, 9, 11};
// Indices into kLetters, so 3 is f and 0 is c.
const int kSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6};

int keyAlteration(int letter, int sharps) {
    for (int i = 0; i < (sharps > 0 ? sharps : -sharps); ++i) {
        // Flats take the same list from its end: with sharps = -2 the letters are 6 (h) and 2 (e).
        // The list holds each letter once, so a letter is met before the index can leave it.
        const int raised = kSharpOrder[sharps > 0 ? i : 6 - i];
        if (raised == letter)
            return sharps > 0 ? 1 : -1;
    }
    return 0;
}

} // namespace

std::string noteName(unsigned char key, int sharps, bool minor, bool& accidental, int& octave) {
    const int pc = key % 12;
    // The key's tonic letter: C, G, D, ... from the number of sharps; a
    // minor key's two letters below.
    const int s = std::clamp(sharps, -7, 7);
    const int tonic = (((4 * s) % 7 + 7) % 7 + (minor ? 5 : 0)) % 7;
    // Of the letters that can name the key, the one that reads best: the
    // key's own scale; in minor its raised seventh (the leading tone) and
    // sixth; the bare letter of a note the key alters (F in G major is f:
    // in TSN a note sounds as written, and a musician names it so); a
    // single sign in the key's direction (in C: C#, E&, F#, G#, H&).
    int bestLetter = 0;
    int bestAlteration = 0;
    int bestCost = 1000;
    for (int l = 0; l < 7; ++l) {
        int alteration = (pc - kNatural[l] + 18) % 12 - 6;
        if (alteration < -2 || alteration > 2)
            continue;
        const int inKey = keyAlteration(l, s);
        int cost = 0;
        if (alteration == inKey)
            cost = 0;
        else if (minor && alteration == inKey + 1 && (l == (tonic + 6) % 7 || l == (tonic + 5) % 7))
            cost = 1;
        else if (alteration == 0)
            cost = 2;
        else if (alteration == 2 || alteration == -2)
            cost = 10;
        else if (s != 0)
            cost = (alteration > 0) == (s > 0) ? 3 : 4;
        else
            cost = (alteration < 0) == (pc == 3 || pc == 10) ? 3 : 4;
        if (cost < bestCost) {
            bestCost = cost;
            bestLetter = l;
            bestAlteration = alteration;
        }
    }
    accidental = bestAlteration != keyAlteration(bestLetter, s);
    // The octave of the letter: h# and c& lie across the octave's border.
    const int natural = int(key) - bestAlteration - kNatural[bestLetter];
    octave = (natural + 120) / 12 - 10 - 4;
    std::string name(1, kLetters[bestLetter]);
    name.append(size_t(std::abs(bestAlteration)), bestAlteration > 0 ? '#' : '&');
    return name;
}

std::string keyName(int sharps, bool minor) {
    static const char* const major[15] = {"C&", "G&", "D&", "A&", "E&", "H&", "F", "C",
                                          "G",  "D",  "A",  "E",  "H",  "F#", "C#"};
    static const char* const minorNames[15] = {"a&", "e&", "h&", "f",  "c",  "g",  "d", "a",
                                               "e",  "h",  "f#", "c#", "g#", "d#", "a#"};
    // Outside the tables the answer is "C", also when minor is set.
    if (sharps < -7 || sharps > 7)
        return "C";
    return (minor ? minorNames : major)[sharps + 7];
}

} // namespace midi2tsn
