#include "translate/PendingEvents.h"

#include "midi/Message.h"

#include <algorithm>

PendingEvents::PendingEvents() = default;
PendingEvents::~PendingEvents() = default;

void PendingEvents::push(std::unique_ptr<MidiMessage> event) {
    const uint64_t key = base_ + event->delay().value();
    // Queue numbers grow, so an entry no earlier than the run's last keeps
    // the run in order.
    if (run_.empty() || key >= run_.back().key) {
        run_.push_back(Entry{key, nextSequence_++, std::move(event)});
        return;
    }
    heap_.push_back(Entry{key, nextSequence_++, std::move(event)});
    std::push_heap(heap_.begin(), heap_.end(), Later());
}

bool PendingEvents::runIsNext() const {
    return heap_.empty() || (!run_.empty() && !Later()(run_.front(), heap_.front()));
}

uint32_t PendingEvents::nextDelta() const {
    // Every key is at least the base: the base only grows by the delta time
    // of the smallest pending event.
    const Entry& next = runIsNext() ? run_.front() : heap_.front();
    return static_cast<uint32_t>(next.key - base_);
}

std::unique_ptr<MidiMessage> PendingEvents::popDue(uint32_t limit, bool flushAll) {
    if (empty())
        return nullptr;
    const uint32_t delta = nextDelta();
    if (!flushAll && delta > limit)
        return nullptr;
    std::unique_ptr<MidiMessage> event;
    if (runIsNext()) {
        event = std::move(run_.front().event);
        run_.pop_front();
    } else {
        std::pop_heap(heap_.begin(), heap_.end(), Later());
        event = std::move(heap_.back().event);
        heap_.pop_back();
    }
    event->setDelay(MidiDelay(delta));
    base_ += delta;
    written_ += delta;
    if (empty()) {
        // Start afresh so the keys stay small.
        base_ = 0;
    }
    return event;
}

void PendingEvents::clear() {
    run_.clear();
    heap_.clear();
    base_ = 0;
    written_ = 0;
}
