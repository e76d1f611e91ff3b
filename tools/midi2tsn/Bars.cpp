#include "tools/midi2tsn/Bars.h"

#include <algorithm>

namespace midi2tsn {

uint64_t barLengthOf(const MeterChange& m, uint32_t division) {
    return std::max<uint64_t>(1, uint64_t(division) * 4 * m.numerator >> m.denominatorPower);
}

Bars::Bars(const std::vector<MeterChange>& meters, uint32_t division, uint64_t upbeat) {
    segments_.push_back(Segment{0, uint64_t(division) * 4, 0});
    size_t first = 0;
    for (; first < meters.size() && meters[first].tick == 0; ++first)
        segments_[0].length = barLengthOf(meters[first], division);
    if (upbeat != 0 && upbeat < segments_[0].length) {
        const uint64_t length = segments_[0].length;
        segments_ = {Segment{0, upbeat, 0}, Segment{upbeat, length, 1}};
    }
    for (size_t i = first; i < meters.size(); ++i) {
        const MeterChange& m = meters[i];
        const uint64_t length = barLengthOf(m, division);
        changes_.push_back(m.tick);
        // A change inside the long bar of the change before it.
        while (segments_.size() > 1 && segments_.back().start > m.tick)
            segments_.pop_back();
        const Segment last = segments_.back();
        const uint64_t inBar = (m.tick - last.start) % last.length;
        const uint64_t start = m.tick - inBar;
        const uint64_t bar = last.firstBar + (start - last.start) / last.length;
        if (start == last.start)
            segments_.pop_back();
        if (inBar == 0) {
            segments_.push_back(Segment{start, length, bar});
            continue;
        }
        // The bar the change falls in: whole bars of the new meter.
        const uint64_t lead = (inBar / length + 1) * length;
        segments_.push_back(Segment{start, lead, bar, length});
        segments_.push_back(Segment{start + lead, length, bar + 1});
    }
}

uint64_t Bars::barOf(uint64_t t) const {
    const Segment& s = segmentOf(t);
    return s.firstBar + (t - s.start) / s.length;
}

uint64_t Bars::nextBarLine(uint64_t t) const {
    const Segment& s = segmentOf(t);
    const uint64_t next = s.start + ((t - s.start) / s.length + 1) * s.length;
    const size_t i = size_t(&s - segments_.data());
    if (i + 1 < segments_.size() && segments_[i + 1].start < next)
        return segments_[i + 1].start;
    return next;
}

uint64_t Bars::nextBreak(uint64_t t) const {
    auto it = std::upper_bound(changes_.begin(), changes_.end(), t);
    return it != changes_.end() ? std::min(*it, nextBarLine(t)) : nextBarLine(t);
}

uint64_t Bars::barStart(uint64_t t) const {
    const Segment& s = segmentOf(t);
    return t - (t - s.start) % s.length;
}

bool Bars::isBarLine(uint64_t t) const {
    const Segment& s = segmentOf(t);
    return (t - s.start) % s.length == 0;
}

uint64_t Bars::segmentEnd(uint64_t t) const {
    const size_t i = size_t(&segmentOf(t) - segments_.data());
    const uint64_t next = i + 1 < segments_.size() ? segments_[i + 1].start : UINT64_MAX;
    auto it = std::upper_bound(changes_.begin(), changes_.end(), t);
    return it != changes_.end() ? std::min(*it, next) : next;
}

const Bars::Segment& Bars::segmentOf(uint64_t t) const {
    auto it = std::upper_bound(segments_.begin(), segments_.end(), t,
                               [](uint64_t v, const Segment& s) { return v < s.start; });
    return *(it - 1);
}

KeyChange Keys::at(uint64_t t) const {
    auto it = std::upper_bound(keys_.begin(), keys_.end(), t,
                               [](uint64_t v, const KeyChange& k) { return v < k.tick; });
    return it == keys_.begin() ? KeyChange() : *(it - 1);
}

uint64_t Bars::longBarEnd(uint64_t t) const {
    const Segment& s = segmentOf(t);
    return s.meterBar != 0 && s.length > s.meterBar && t - s.start > s.meterBar ? s.start + s.length
                                                                                : 0;
}

uint64_t upbeatOf(const Piece& piece) {
    uint64_t firstNote = UINT64_MAX;
    for (const Part& p : piece.parts)
        for (const Voice& v : p.voices)
            if (!v.chords.empty())
                firstNote = std::min(firstNote, v.chords.front().on);
    if (firstNote != 0)
        return 0;
    MeterChange meter;
    size_t changes = 0;
    for (; changes < piece.meters.size() && piece.meters[changes].tick == 0; ++changes)
        meter = piece.meters[changes];
    const uint64_t until = changes < piece.meters.size() ? piece.meters[changes].tick : UINT64_MAX;
    const uint64_t bar = barLengthOf(meter, piece.division);
    const uint64_t beats = meter.numerator;
    if (beats < 2 || beats > 16 || bar % beats != 0)
        return 0;
    // For each upbeat of whole beats: the notes that would sound over a bar
    // line, and the notes that would start a bar.
    std::vector<uint64_t> over(beats, 0);
    std::vector<uint64_t> onBar(beats, 0);
    std::vector<uint64_t> loudness(beats, 0); // of the notes that start a bar
    for (const Part& p : piece.parts) {
        if (p.channel == kDrumChannel)
            continue; // (a drum pattern has no tune to follow)
        for (const Voice& v : p.voices)
            for (const Chord& c : v.chords) {
                if (c.on >= until)
                    break;
                // Where the chord lies in a bar from 0; from an upbeat of k
                // beats it lies k beats later (without a division each).
                const uint64_t beat = bar / beats;
                const uint64_t length = c.off - c.on;
                const uint64_t inBarFrom0 = c.on % bar;
                uint64_t inBar = inBarFrom0;
                for (uint64_t k = 0; k < beats; ++k) {
                    const uint64_t upbeat = k * beat;
                    bool starts = c.on == 0;
                    if (c.on < upbeat) {
                        over[k] += c.off > upbeat ? 1 : 0;
                    } else {
                        over[k] += inBar + length > bar ? 1 : 0;
                        starts = inBar == 0;
                    }
                    onBar[k] += starts ? 1 : 0;
                    loudness[k] += starts ? c.velocity : 0;
                    // (c.on - upbeat) % bar for the next upbeat.
                    inBar = inBar >= beat ? inBar - beat : inBar + bar - beat;
                }
            }
    }
    size_t best = 0;
    for (size_t k = 1; k < beats; ++k)
        if (over[k] < over[best] || (over[k] == over[best] && onBar[k] > onBar[best]))
            best = k;
    // Only a clearly better reading of the bars: half the notes over bar
    // lines or fewer, and at least two fewer.
    if (best != 0 && over[best] * 2 <= over[0] && over[best] + 2 <= over[0])
        return best * (bar / beats);
    // Or, where the bar lines cross no more notes, the notes that start the
    // bars clearly louder (a program that stresses the first beat of every
    // bar).
    auto average = [&](size_t k) { return onBar[k] ? loudness[k] / onBar[k] : 0; };
    size_t loudest = 0;
    for (size_t k = 1; k < beats; ++k)
        if (over[k] <= over[0] && onBar[k] >= 4 && average(k) > average(loudest))
            loudest = k;
    return average(loudest) >= average(0) + 8 ? loudest * (bar / beats) : 0;
}

} // namespace midi2tsn
