#include "translate/SourceMap.h"

#include <algorithm>
#include <tuple>

namespace {

bool startsNote(const MidiMessage& m) {
    if (m.status() != 0x90) {
        return false;
    }
    return static_cast<const MidiNoteOn&>(m).dynamic() > 0;
}

} // namespace

void SourceMap::noteOn(const MidiMessage* on, const SourceSpan& source) {
    spans_[on] = source;
}

void SourceMap::copied(const MidiMessage* original, const MidiMessage* copy) {
    const auto found = spans_.find(original);
    if (found == spans_.end()) {
        // A place given back may hold a new message: nothing old may stick.
        spans_.erase(copy);
        return;
    }
    const SourceSpan source = found->second;
    spans_[copy] = source;
}

void SourceMap::resolve(const Midi& midi) {
    notes_.assign(midi.size(), {});
    ticks_.assign(midi.size(), {});
    for (size_t t = 0; t < midi.size(); ++t) {
        uint64_t now = 0;
        for (const auto& e : midi[t]) {
            now += e->delay().value();
            if (startsNote(*e)) {
                const auto found = spans_.find(e.get());
                notes_[t].push_back(found == spans_.end() ? SourceSpan{} : found->second);
                ticks_[t].push_back(now);
            }
        }
    }
    spans_.clear();
}

void SourceMap::mergeTracks() {
    struct Start {
        uint64_t tick;
        size_t track;
        size_t number;
    };
    std::vector<Start> starts;
    for (size_t t = 0; t < notes_.size(); ++t) {
        for (size_t n = 0; n < notes_[t].size(); ++n) {
            starts.push_back({ticks_[t][n], t, n});
        }
    }
    std::sort(starts.begin(), starts.end(), [](const Start& a, const Start& b) {
        return std::tie(a.tick, a.track, a.number) < std::tie(b.tick, b.track, b.number);
    });
    std::vector<SourceSpan> merged;
    std::vector<uint64_t> ticks;
    merged.reserve(starts.size());
    ticks.reserve(starts.size());
    for (const Start& s : starts) {
        merged.push_back(notes_[s.track][s.number]);
        ticks.push_back(s.tick);
    }
    notes_.assign(1, std::move(merged));
    ticks_.assign(1, std::move(ticks));
}
