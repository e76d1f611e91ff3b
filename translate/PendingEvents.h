// PendingEvents: the events a sequence has created but not yet written into
// its track (note-offs, re-strikes, ornament notes), in the order in which
// they fall due.
//
// Every pending event's delta time counts from the last event written into
// the track. Writing a pending event with delta time w makes every other
// pending event w ticks nearer; an event written directly into the track
// (a note-on, a tag's event) does not move the pending ones.
//
// Events are ordered by (absolute key, queue number). The absolute key is
// the delta time plus a base offset; "subtract w from every pending event"
// becomes "add w to the base". Most events are queued in the order in which
// they fall due (the note-offs of a melody or a chord, the cuts and
// re-strikes of a tremolo): such an event joins the end of a run kept in
// that order, at O(1). An event that falls due before the run's last one
// goes into a binary min-heap, at O(log n). The next event is the earlier
// of the run's first and the heap's top, so the order is the same as with
// one queue, however many events are waiting (a tremolo over a long note
// can queue hundreds of thousands of re-strikes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class MidiMessage;

class PendingEvents {
public:
    PendingEvents();
    ~PendingEvents();
    PendingEvents(const PendingEvents&) = delete;
    PendingEvents& operator=(const PendingEvents&) = delete;

    // Queues event behind every event queued before it; its delay is its
    // delta time from the last written event.
    void push(std::unique_ptr<MidiMessage> event);

    // The event to write next: the one with the smallest delta time, the
    // earliest queued among equal ones, provided that its delta time is at
    // most limit (or whatever it is when flushAll is set). Its delay is set
    // to its current delta time and every other pending event becomes that
    // much nearer. Null when no event qualifies.
    std::unique_ptr<MidiMessage> popDue(uint32_t limit, bool flushAll);

    // The smallest current delta time; the queue must not be empty.
    uint32_t nextDelta() const;

    // Calls f with every pending event, in no particular order.
    template <typename F> void forEach(F f) const {
        for (const Entry& entry : run_)
            f(*entry.event);
        for (const Entry& entry : heap_)
            f(*entry.event);
    }

    // Ticks from the start of the sequence's pending bookkeeping to the last
    // event written from the queue: an event queued with delta time d now
    // lies at written() + d, and at that place it stays however many events
    // are written before it.
    uint64_t written() const { return written_; }

    bool empty() const { return run_.empty() && heap_.empty(); }
    std::size_t size() const { return run_.size() + heap_.size(); }
    // Deletes every pending event.
    void clear();

private:
    struct Entry {
        uint64_t key;      // delta time + base at the time of queueing
        uint64_t sequence; // queue order
        std::unique_ptr<MidiMessage> event;
    };
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const {
            return a.key != b.key ? a.key > b.key : a.sequence > b.sequence;
        }
    };

    // True when the run's first entry falls due next, false when the
    // heap's top does; the queue must not be empty.
    bool runIsNext() const;

    std::deque<Entry> run_; // in (key, queue number) order
    std::vector<Entry> heap_;
    uint64_t base_ = 0;
    uint64_t written_ = 0;
    uint64_t nextSequence_ = 0;
};
