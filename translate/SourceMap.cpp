/*
 * Carries score spans from note-on messages to the finished list of notes. A span is first keyed
 * by its message's address, then by track address and index once the event is written, and copies
 * take theirs from such a place. resolve() walks the file, looks each note-on up by place and
 * empties both maps, so all placing and copying must come before it. mergeTracks() then needs only
 * the resolved lists and their ticks.
 */
#include "translate/SourceMap.h"

#include <algorithm>
#include <tuple>

void SourceMap::noteOn(const MidiMessage* on, const SourceSpan& source) {
    waiting_[on] = source;
}

void SourceMap::placed(const MidiMessage* event, const MidiTrackChunk& track, size_t index) {
    const auto found = waiting_.find(event);
    // The span is passed as a pointer into waiting_, so the entry may be erased only after this
    // call has copied it.
    placed(track, index, found == waiting_.end() ? nullptr : &found->second);
    if (found != waiting_.end()) {
        waiting_.erase(found);
    }
}

void SourceMap::placed(const MidiTrackChunk& track, size_t index, const SourceSpan* source) {
    Places& places = placed_[&track];
    if (source == nullptr) {
        // A place emptied (an ornament's pattern is refilled) keeps nothing
        // old.
        places.erase(index);
        return;
    }
    places[index] = *source;
}

const SourceSpan* SourceMap::placeSpan(const MidiTrackChunk& track, size_t index) const {
    const auto places = placed_.find(&track);
    if (places == placed_.end()) {
        return nullptr;
    }
    const auto found = places->second.find(index);
    return found == places->second.end() ? nullptr : &found->second;
}

void SourceMap::copied(const MidiTrackChunk& track, size_t index, const MidiMessage* copy) {
    const SourceSpan* source = placeSpan(track, index);
    if (source == nullptr) {
        // A place given back may hold a new message: nothing old may stick.
        waiting_.erase(copy);
        return;
    }
    waiting_[copy] = *source;
}

void SourceMap::copied(const MidiTrackChunk& track, size_t index, size_t copyIndex) {
    const SourceSpan* source = placeSpan(track, index);
    Places& places = placed_[&track];
    if (source == nullptr) {
        places.erase(copyIndex);
        return;
    }
    const SourceSpan span = *source; // the insertion may move it
    places[copyIndex] = span;
}

void SourceMap::resolve(const Midi& midi) {
    notes_.assign(midi.size(), {});
    ticks_.assign(midi.size(), {});
    for (size_t t = 0; t < midi.size(); ++t) {
        uint64_t now = 0;
        const MidiTrackChunk& track = midi[t];
        for (size_t i = 0; i < track.size(); ++i) {
            const TrackEvent e = track.event(i);
            // Delays of all events count, not just those of notes, or later ticks would come out
            // too early.
            now += e.delay;
            if (e.kind() == 0x90 && e.dynamic() > 0) {
                const SourceSpan* source = placeSpan(track, i);
                // An unknown note still gets an empty span, which keeps the numbering in step with
                // the note-ons.
                notes_[t].push_back(source ? *source : SourceSpan{});
                ticks_[t].push_back(now);
            }
        }
    }
    waiting_.clear();
    placed_.clear();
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
    // Track and number break ties, so the order is fully determined although std::sort is not
    // stable. Ticks {0, 96} in track 0 and {0, 48} in track 1 give 0 (track 0), 0 (track 1), 48,
    // 96.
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
    // Replaced only now, since starts holds indexes into the old lists.
    notes_.assign(1, std::move(merged));
    ticks_.assign(1, std::move(ticks));
}
