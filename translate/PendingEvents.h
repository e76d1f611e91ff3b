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
// one queue, however many events are waiting.
//
// A tremolo over a long note cuts and strikes it again hundreds of thousands
// of times: its cuts and strikes are one entry, a series, which makes each
// event when it falls due. The series' events follow each other in time and
// in queue order, so the series stands in the run or the heap by its next
// event, and in the run by its last one for what comes behind it; the order
// is the same as if each event had been queued alone, and the memory the
// series takes does not grow with its length.
//
// A melody has one note-off waiting at a time. A channel message queued into
// an empty queue waits as its bytes, outside the run and the heap, and is
// handed out as its bytes (popDueBytes) to go straight into the track's
// records; once anything else is queued beside it, it becomes an entry of
// the run like any other event, with its key and queue number.
#pragma once

#include "midi/TrackEvent.h"
#include "reader/TranslatorInterface.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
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
    // Queues a channel message given as its bytes (message.message is null),
    // as push would queue its object.
    void push(const TrackEvent& message);
    // Queues, as push would one after the other, for at = first, first +
    // step, ... below end: a copy of cut with delay at, then a copy of
    // strike with delay at + 1 (step at least 1). source, when given, is
    // the text the strikes come from, handed out with each of them.
    void pushSeries(const MidiMessage& cut, const MidiMessage& strike, uint64_t first,
                    uint64_t step, uint64_t end, const SourceSpan* source);
    // The events pushSeries queues for first, step and end.
    static uint64_t seriesSize(uint64_t first, uint64_t step, uint64_t end) {
        return first < end ? 2 * ((end - 1 - first) / step + 1) : 0;
    }

    // The event to write next: the one with the smallest delta time, the
    // earliest queued among equal ones, provided that its delta time is at
    // most limit (or whatever it is when flushAll is set). Its delay is set
    // to its current delta time and every other pending event becomes that
    // much nearer. Null when no event qualifies. When source is given, it is
    // set to the text of a series' strike, to nothing for any other event.
    std::unique_ptr<MidiMessage> popDue(uint32_t limit, bool flushAll,
                                        std::optional<SourceSpan>* source = nullptr);
    // As popDue, for the channel message that waits alone as its bytes: sets
    // out to it, its delay its current delta time, and returns true when it
    // is due; false, changing nothing, when it is not due or none waits so
    // (popDue then gives the next event).
    bool popDueBytes(uint32_t limit, bool flushAll, TrackEvent& out);

    // The smallest current delta time; the queue must not be empty.
    uint32_t nextDelta() const;

    // Calls f with every pending event, in no particular order (a series'
    // events as its cut and its strike, their delays left as they are).
    template <typename F> void forEach(F f) const {
        if (hasLone_) {
            const std::unique_ptr<MidiMessage> lone = lone_.toMessage();
            f(*lone);
        }
        for (const Entry& entry : run_)
            visit(entry, f);
        for (const Entry& entry : heap_)
            visit(entry, f);
    }

    // Ticks from the start of the sequence's pending bookkeeping to the last
    // event written from the queue: an event queued with delta time d now
    // lies at written() + d, and at that place it stays however many events
    // are written before it.
    uint64_t written() const { return written_; }

    bool empty() const { return !hasLone_ && run_.empty() && heap_.empty(); }
    std::size_t size() const { return size_; }
    // Deletes every pending event.
    void clear();

private:
    // A tremolo's cuts and strikes (see pushSeries).
    struct Series {
        std::unique_ptr<MidiMessage> cut;
        std::unique_ptr<MidiMessage> strike;
        uint64_t at; // the key of the next cut
        uint64_t step;
        uint64_t last;   // the key of the last strike
        uint64_t left;   // events still to come
        bool strikeNext; // the next event is the strike after the cut at at - step
        bool hasSource;
        SourceSpan source;
    };
    struct Entry {
        uint64_t key;                       // delta time + base at the time of queueing
        uint64_t sequence;                  // queue order
        std::unique_ptr<MidiMessage> event; // null for a series
        std::unique_ptr<Series> series;
    };
    // The key of the last event an entry stands for.
    static uint64_t lastKey(const Entry& entry) {
        return entry.series ? entry.series->last : entry.key;
    }
    template <typename F> static void visit(const Entry& entry, F& f) {
        if (!entry.series) {
            f(*entry.event);
            return;
        }
        const Series& s = *entry.series;
        const uint64_t cuts = s.strikeNext ? s.left / 2 : (s.left + 1) / 2;
        for (uint64_t i = 0; i < cuts; ++i)
            f(*s.cut);
        for (uint64_t i = cuts; i < s.left; ++i)
            f(*s.strike);
    }
    // Takes the next event of the series of entry and moves the entry on to
    // the one after it; false when that was its last.
    static bool advance(Entry& entry, std::unique_ptr<MidiMessage>& event,
                        std::optional<SourceSpan>* source);
    void pushEntry(Entry entry);
    // Makes the channel message waiting as its bytes an entry of the run.
    void spillLone();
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
    std::size_t size_ = 0; // the events, those of series included
    // The channel message that waits alone as its bytes (the run and the
    // heap are then empty), with its key and queue number.
    bool hasLone_ = false;
    TrackEvent lone_;
    uint64_t loneKey_ = 0;
    uint64_t loneSequence_ = 0;
};
