#include "translate/PendingEvents.h"

#include "midi/Message.h"

#include <algorithm>

PendingEvents::PendingEvents() = default;
PendingEvents::~PendingEvents() = default;

void PendingEvents::push(std::unique_ptr<MidiMessage> event) {
    const uint64_t key = base_ + event->delay().value();
    heap_.push_back(Entry{key, nextSequence_++, std::move(event)});
    std::push_heap(heap_.begin(), heap_.end(), Later());
}

uint32_t PendingEvents::nextDelta() const {
    // Every key is at least the base: the base only grows by the delta time
    // of the smallest pending event.
    return static_cast<uint32_t>(heap_.front().key - base_);
}

std::unique_ptr<MidiMessage> PendingEvents::popDue(uint32_t limit, bool flushAll) {
    if (heap_.empty())
        return nullptr;
    const uint32_t delta = nextDelta();
    if (!flushAll && delta > limit)
        return nullptr;
    std::pop_heap(heap_.begin(), heap_.end(), Later());
    std::unique_ptr<MidiMessage> event = std::move(heap_.back().event);
    heap_.pop_back();
    event->setDelay(MidiDelay(delta));
    base_ += delta;
    if (heap_.empty()) {
        // Start afresh so the keys stay small.
        base_ = 0;
    }
    return event;
}

void PendingEvents::clear() {
    heap_.clear();
    base_ = 0;
}
