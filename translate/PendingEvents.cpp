#include "translate/PendingEvents.h"

#include "midi/Message.h"

#include <algorithm>

PendingEvents::PendingEvents() = default;
PendingEvents::~PendingEvents() = default;

void PendingEvents::push(std::unique_ptr<MidiMessage> event) {
    spillLone();
    const uint64_t key = base_ + event->delay().value();
    pushEntry(Entry{key, nextSequence_++, std::move(event), nullptr});
    ++size_;
}

void PendingEvents::push(const TrackEvent& message) {
    if (!empty()) {
        push(message.toMessage());
        return;
    }
    lone_ = message;
    loneKey_ = base_ + message.delay;
    loneSequence_ = nextSequence_++;
    hasLone_ = true;
    ++size_;
}

void PendingEvents::spillLone() {
    if (!hasLone_)
        return;
    hasLone_ = false;
    run_.push_back(Entry{loneKey_, loneSequence_, lone_.toMessage(), nullptr});
}

void PendingEvents::pushEntry(Entry entry) {
    // Queue numbers grow, so an entry no earlier than the run's last keeps
    // the run in order.
    if (run_.empty() || entry.key >= lastKey(run_.back())) {
        run_.push_back(std::move(entry));
        return;
    }
    heap_.push_back(std::move(entry));
    std::push_heap(heap_.begin(), heap_.end(), Later());
}

void PendingEvents::pushSeries(const MidiMessage& cut, const MidiMessage& strike, uint64_t first,
                               uint64_t step, uint64_t end, const SourceSpan* source) {
    const uint64_t events = seriesSize(first, step, end);
    if (events == 0)
        return;
    spillLone();
    auto series = std::make_unique<Series>();
    series->cut.reset(cut.copy());
    series->strike.reset(strike.copy());
    series->at = base_ + first;
    series->step = step;
    series->last = base_ + first + (events / 2 - 1) * step + 1;
    series->left = events;
    series->strikeNext = false;
    series->hasSource = source != nullptr;
    if (source)
        series->source = *source;
    const uint64_t key = series->at;
    // The series' events take the queue numbers they would one by one.
    const uint64_t sequence = nextSequence_;
    nextSequence_ += events;
    size_ += events;
    pushEntry(Entry{key, sequence, nullptr, std::move(series)});
}

bool PendingEvents::advance(Entry& entry, std::unique_ptr<MidiMessage>& event,
                            std::optional<SourceSpan>* source) {
    Series& s = *entry.series;
    if (s.strikeNext) {
        event.reset(s.strike->copy());
        if (source && s.hasSource)
            *source = s.source; // a copy: the series goes with its last event
        s.at += s.step;
        entry.key = s.at;
    } else {
        event.reset(s.cut->copy());
        entry.key = s.at + 1;
    }
    s.strikeNext = !s.strikeNext;
    ++entry.sequence;
    return --s.left > 0;
}

bool PendingEvents::runIsNext() const {
    return heap_.empty() || (!run_.empty() && !Later()(run_.front(), heap_.front()));
}

uint32_t PendingEvents::nextDelta() const {
    if (hasLone_)
        return static_cast<uint32_t>(loneKey_ - base_);
    // Every key is at least the base: the base only grows by the delta time
    // of the smallest pending event.
    const Entry& next = runIsNext() ? run_.front() : heap_.front();
    return static_cast<uint32_t>(next.key - base_);
}

std::unique_ptr<MidiMessage> PendingEvents::popDue(uint32_t limit, bool flushAll,
                                                   std::optional<SourceSpan>* source) {
    if (source)
        source->reset();
    if (empty())
        return nullptr;
    const uint32_t delta = nextDelta();
    if (!flushAll && delta > limit)
        return nullptr;
    spillLone();
    std::unique_ptr<MidiMessage> event;
    if (runIsNext()) {
        Entry& front = run_.front();
        // A series at the front stays there: everything behind it in the
        // run falls due after its last event.
        if (!front.series)
            event = std::move(front.event);
        if (!front.series || !advance(front, event, source))
            run_.pop_front();
    } else {
        std::pop_heap(heap_.begin(), heap_.end(), Later());
        Entry& top = heap_.back();
        if (!top.series)
            event = std::move(top.event);
        if (top.series && advance(top, event, source))
            std::push_heap(heap_.begin(), heap_.end(), Later());
        else
            heap_.pop_back();
    }
    --size_;
    event->setDelay(MidiDelay(delta));
    base_ += delta;
    written_ += delta;
    if (empty()) {
        // Start afresh so the keys stay small.
        base_ = 0;
    }
    return event;
}

bool PendingEvents::popDueBytes(uint32_t limit, bool flushAll, TrackEvent& out) {
    if (!hasLone_)
        return false;
    const uint32_t delta = nextDelta();
    if (!flushAll && delta > limit)
        return false;
    out = lone_;
    out.delay = delta;
    hasLone_ = false;
    --size_;
    written_ += delta;
    base_ = 0; // the queue is empty: start afresh, as popDue does
    return true;
}

void PendingEvents::clear() {
    hasLone_ = false;
    run_.clear();
    heap_.clear();
    size_ = 0;
    base_ = 0;
    written_ = 0;
}
