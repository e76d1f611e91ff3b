#include "tools/midi2tsn/Bars.h"

#include <algorithm>

namespace midi2tsn {

Bars::Bars(const std::vector<MeterChange>& meters, uint32_t division) {
    segments_.push_back(Segment{0, uint64_t(division) * 4, 0});
    for (const MeterChange& m : meters) {
        const uint64_t length =
            std::max<uint64_t>(1, uint64_t(division) * 4 * m.numerator >> m.denominatorPower);
        if (m.tick != 0)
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
        const uint64_t first = (inBar / length + 1) * length;
        segments_.push_back(Segment{start, first, bar});
        segments_.push_back(Segment{start + first, length, bar + 1});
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

} // namespace midi2tsn
