// The order in which pending events come out: smallest delta time first,
// queue order among equal ones, and every pending event nearer by the delta
// time of each one written.
#include "midi/Midi.h"
#include "translate/PendingEvents.h"

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

// An event recognisable by its key, with the given delta time.
std::unique_ptr<MidiMessage> event(uint32_t delta, unsigned char key) {
    auto on = std::make_unique<MidiNoteOn>();
    on->setDelay(MidiDelay(delta));
    on->setKey(key);
    return on;
}

struct Written {
    uint32_t delta;
    int key;
    bool operator==(const Written& o) const { return delta == o.delta && key == o.key; }
};

std::ostream& operator<<(std::ostream& os, const Written& w) {
    return os << "(" << w.delta << ", key " << w.key << ")";
}

std::vector<Written> drain(PendingEvents& pending, uint32_t limit, bool flushAll) {
    std::vector<Written> out;
    while (auto e = pending.popDue(limit, flushAll)) {
        out.push_back({e->delay().value(), static_cast<const MidiNoteOn&>(*e).key()});
        if (!flushAll)
            limit -= e->delay().value();
    }
    return out;
}

TEST(PendingEvents, SmallestDeltaFirstAndQueueOrderOnTies) {
    PendingEvents pending;
    pending.push(event(300, 1));
    pending.push(event(100, 2));
    pending.push(event(300, 3));
    pending.push(event(100, 4));
    pending.push(event(0, 5));
    // Each written delta brings the others nearer: 0, 100, 0, 200, 0.
    std::vector<Written> expected{{0, 5}, {100, 2}, {0, 4}, {200, 1}, {0, 3}};
    EXPECT_EQ(drain(pending, 1000, false), expected);
    EXPECT_TRUE(pending.empty());
}

TEST(PendingEvents, OnlyDueEventsComeOutUnlessFlushed) {
    PendingEvents pending;
    pending.push(event(384, 1));
    pending.push(event(500, 2));
    std::vector<Written> due{{384, 1}};
    EXPECT_EQ(drain(pending, 480, false), due);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending.nextDelta(), 116u);
    EXPECT_EQ(pending.popDue(115, false), nullptr);

    pending.push(event(1000, 3));
    std::vector<Written> flushed{{116, 2}, {884, 3}};
    EXPECT_EQ(drain(pending, 0, true), flushed);
}

TEST(PendingEvents, EventQueuedLaterCountsFromTheLastWrittenEvent) {
    PendingEvents pending;
    pending.push(event(100, 1));
    pending.push(event(300, 2));
    ASSERT_NE(pending.popDue(100, false), nullptr);
    // Key 2 is now 200 away; a new event 50 away comes first, and an event
    // 200 away queued now comes after key 2.
    pending.push(event(200, 3));
    pending.push(event(50, 4));
    std::vector<Written> expected{{50, 4}, {150, 2}, {0, 3}};
    EXPECT_EQ(drain(pending, 0, true), expected);
}

// The straightforward form of the rule: a list walked from the front for
// every event written, the delta times of the others reduced one by one.
class ReferenceQueue {
public:
    void push(uint32_t delta, int key) { events_.push_back({delta, key}); }
    bool pop(uint32_t limit, bool flushAll, Written& out) {
        auto best = events_.end();
        for (auto it = events_.begin(); it != events_.end(); ++it)
            if ((flushAll || it->delta <= limit) &&
                (best == events_.end() || it->delta < best->delta))
                best = it;
        if (best == events_.end())
            return false;
        out = *best;
        events_.erase(best);
        for (Written& w : events_)
            w.delta -= out.delta;
        return true;
    }

private:
    std::list<Written> events_;

public:
    size_t size() const { return events_.size(); }
};

// Random traffic: deltas at random, or (ordered) mostly in the order in
// which they fall due, as a melody's note-offs and a tremolo's re-strikes
// come, with now and then one that falls due earlier or at the same time;
// with series, now and then a tremolo's cuts and strikes as one series,
// which the list gets one by one; with bytes, half of the events are
// channel messages queued as their bytes, taken out as the track writer
// does: as bytes when one waits alone, otherwise as the next object.
void checkAgainstTheListWalk(bool ordered, bool series = false, bool bytes = false) {
    std::mt19937 random(12345);
    PendingEvents pending;
    ReferenceQueue reference;
    std::map<int, SourceSpan> sources; // of the keys of series' strikes
    int key = 0;
    uint32_t rising = 0;
    uint64_t written = 0; // the delta times handed out, which written() counts
    for (int round = 0; round < 4000; ++round) {
        const int pushes = ordered ? random() % 40 : random() % 4;
        for (int i = 0; i < pushes; ++i) {
            uint32_t delta = random() % 8 == 0 ? 0 : random() % 600;
            if (ordered && random() % 6 != 0) {
                rising += random() % 3;
                delta = rising;
            }
            if (bytes && random() % 2 == 0)
                pending.push(
                    TrackEvent{delta, 0x90, static_cast<unsigned char>(key % 128), 0, nullptr});
            else
                pending.push(event(delta, static_cast<unsigned char>(key % 128)));
            reference.push(delta, key % 128);
            ++key;
        }
        if (series && random() % 5 == 0) {
            const uint64_t step = 1 + random() % 40;
            const uint64_t first = random() % 3 == 0 ? 0 : random() % 300;
            const uint64_t end = first + random() % 500;
            const int cutKey = key++ % 128;
            const int strikeKey = key++ % 128;
            const SourceSpan text{0, uint32_t(strikeKey)};
            pending.pushSeries(*event(0, static_cast<unsigned char>(cutKey)),
                               *event(0, static_cast<unsigned char>(strikeKey)), first, step, end,
                               &text);
            for (uint64_t at = first; at < end; at += step) {
                reference.push(uint32_t(at), cutKey);
                reference.push(uint32_t(at + 1), strikeKey);
            }
            sources[strikeKey] = text;
        }
        ASSERT_EQ(pending.size(), reference.size()) << "round " << round;
        size_t visited = 0;
        pending.forEach([&visited](const MidiMessage&) { ++visited; });
        ASSERT_EQ(visited, reference.size()) << "round " << round;
        const bool flushAll = random() % 50 == 0;
        uint32_t limit = random() % 400;
        for (;;) {
            Written want{};
            const bool expected = reference.pop(limit, flushAll, want);
            std::optional<SourceSpan> source;
            TrackEvent asBytes;
            if (pending.popDueBytes(limit, flushAll, asBytes)) {
                ASSERT_TRUE(expected) << "round " << round;
                ASSERT_EQ((Written{asBytes.delay, asBytes.key()}), want) << "round " << round;
                written += want.delta;
                ASSERT_EQ(pending.written(), written) << "round " << round;
                if (!flushAll)
                    limit -= want.delta;
                rising = rising > want.delta ? rising - want.delta : 0;
                continue;
            }
            auto got = pending.popDue(limit, flushAll, &source);
            ASSERT_EQ(expected, got != nullptr) << "round " << round;
            if (!got)
                break;
            Written gotW{got->delay().value(), static_cast<const MidiNoteOn&>(*got).key()};
            ASSERT_EQ(gotW, want) << "round " << round;
            written += want.delta;
            ASSERT_EQ(pending.written(), written) << "round " << round;
            // A series hands out the text of its strikes, and nothing else does.
            const auto known = sources.find(want.key);
            if (source) {
                ASSERT_NE(known, sources.end()) << "round " << round;
                EXPECT_EQ(*source, known->second) << "round " << round;
            }
            if (!flushAll)
                limit -= want.delta;
            rising = rising > want.delta ? rising - want.delta : 0;
        }
    }
}

TEST(PendingEvents, AgreesWithTheListWalkOnRandomTraffic) {
    checkAgainstTheListWalk(false);
}

TEST(PendingEvents, AgreesWithTheListWalkWhenEventsComeMostlyInOrder) {
    checkAgainstTheListWalk(true);
}

TEST(PendingEvents, ASeriesComesOutAsItsEventsQueuedOneByOne) {
    checkAgainstTheListWalk(false, true);
    checkAgainstTheListWalk(true, true);
}

// A melody's note-off waits alone as its bytes; events queued beside it
// (objects, bytes, series) take their places in time and queue order.
TEST(PendingEvents, ChannelMessagesQueuedAsBytesKeepTheOrder) {
    checkAgainstTheListWalk(false, false, true);
    checkAgainstTheListWalk(true, true, true);
}

} // namespace
