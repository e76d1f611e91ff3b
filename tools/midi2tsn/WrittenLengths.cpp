#include "tools/midi2tsn/WrittenLengths.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace midi2tsn {

namespace {

// The written lengths with which the articulation sounds s ticks, give or
// take the tolerance.
std::vector<uint64_t> writtenFor(uint64_t s, float factor, uint64_t tolerance) {
    std::vector<uint64_t> found;
    const uint64_t low = s > tolerance ? s - tolerance : 0;
    const uint64_t first = static_cast<uint64_t>(double(low) / double(factor));
    const uint64_t last = static_cast<uint64_t>(double(s + tolerance) / double(factor)) + 4;
    for (uint64_t w = first > 3 ? first - 3 : 1; w <= last; ++w) {
        const uint64_t sounds = soundingTicks(w, factor);
        if (sounds >= low && sounds <= s + tolerance)
            found.push_back(w);
    }
    return found;
}

// How plain a length reads, lower for plainer: the note values of halves,
// quarters, eighths (dotted too) first, then triplets, then the rest (a
// quintuplet or a length such as *5/8 that needs a fraction).
uint64_t plainness(uint64_t ticks, uint32_t division) {
    const uint64_t whole = uint64_t(division) * 4;
    if (ticks == 0)
        return 1;
    const uint64_t g = std::gcd(ticks, whole);
    const uint64_t num = ticks / g;
    const uint64_t den = whole / g;
    auto powerOfTwo = [](uint64_t v) { return (v & (v - 1)) == 0; };
    uint64_t p = powerOfTwo(den) ? den : den % 3 == 0 && powerOfTwo(den / 3) ? 2 * den : 8 * den;
    if (num == 7)
        p *= 2;
    else if (num != 1 && num != 3)
        p *= 4;
    return p;
}

const Articulation kArticulations[] = {Articulation::plain, Articulation::staccato,
                                       Articulation::tenuto, Articulation::slur};
const Articulation kByPreference[] = {Articulation::plain, Articulation::slur, Articulation::tenuto,
                                      Articulation::staccato};

} // namespace

// The written length and articulation of a chord that sounds s ticks with
// gap ticks to the next start of its voice (0: nothing follows). The chord
// fills the gap when an articulation sounds s of it, give or take the
// tolerance; otherwise it is written shorter and a rest follows.
Written exactWritten(uint64_t s, uint64_t gap, uint32_t division, uint64_t tolerance) {
    if (gap != 0) {
        Written nearest{0, Articulation::plain};
        uint64_t distance = tolerance + 1;
        for (Articulation a : kArticulations) {
            // A staccato note is short: a longer time to the next note is
            // a shorter note and a rest (a half note held for all its
            // length, then a half rest, is no staccato whole note).
            if (a == Articulation::staccato && gap > division)
                continue;
            const uint64_t sounds = soundingTicks(gap, soundingFactor(a));
            const uint64_t d = sounds > s ? sounds - s : s - sounds;
            if (d < distance) {
                nearest = {gap, a};
                distance = d;
            }
        }
        if (nearest.length != 0)
            return nearest;
    }
    // Shorter, with a rest after it: the plainest length that sounds s. An
    // articulation is worth its range only where it gives a plain note value
    // (on the grid of 1/64 notes and their triplets) and a clearly plainer one
    // than the default factor does.
    // Of equally plain lengths the plain articulation reads best, then a
    // note held for all its length (slurred), then tenuto, then staccato.
    Written best{0, Articulation::plain};
    uint64_t bestPlainness = UINT64_MAX;
    for (Articulation a : kByPreference) {
        for (uint64_t w : writtenFor(s, soundingFactor(a), tolerance)) {
            if ((gap != 0 && w > gap) || (a == Articulation::staccato && w > division))
                continue;
            const uint64_t p = plainness(w, division);
            if (p < bestPlainness && (a == Articulation::plain || p <= 192)) {
                best = {w, a};
                bestPlainness = p;
            }
        }
    }
    if (best.length != 0)
        return best;
    return {gap != 0 ? std::min(gap, std::max<uint64_t>(s, 1)) : std::max<uint64_t>(s, 1),
            Articulation::slur};
}

// The same on the grid: a chord held for at least half the time to the next
// start lasts to it, staccato, plain or slurred by how long it was held; a
// shorter one is written with its length on the grid and a rest.
Written gridWritten(const Chord& c, uint64_t gap) {
    const uint64_t length = c.off - c.on;
    if (gap == 0 || (length < gap && c.played * 2 < gap))
        return {gap == 0 ? length : std::min(length, gap), Articulation::plain};
    // Held a little shorter or longer is a plain note: only a clearly
    // detached or a fully held one is marked.
    const double ratio = double(c.played) / double(gap);
    return {gap, ratio < 0.6     ? Articulation::staccato
                 : ratio >= 0.97 ? Articulation::slur
                                 : Articulation::plain};
}

} // namespace midi2tsn
