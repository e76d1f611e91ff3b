// TrackWriter: the track of the sequence being written, the events still to
// come for it (PendingEvents), and the sizes that keep the track, the file
// and the whole conversion within what a MIDI file and the machine can hold.
//
// Every event reaches the track through append, or through queue and then
// writeDue / writeAll; each refuses an event beyond the limits (a message on
// the log, Exception TooLarge). The track and the queue are reached in no
// other way, so nothing can pass the limits by.
#pragma once

#include "io/FileIO.h"
#include "midi/Message.h"
#include "midi/MidiTrackChunk.h"
#include "midi/TrackEvent.h"
#include "translate/PendingEvents.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class SourceMap;
struct SourceSpan;

class TrackWriter {
public:
    // Most events a track may hold.
    static constexpr uint64_t kMaxTrackEvents = (uint64_t(1) << 28) - 1;
    // Track chunk lengths are 32-bit; the end-of-track event takes 4 bytes.
    static constexpr uint64_t kMaxTrackBytes = 0xFFFFFFFFull - 4;
    // File positions are 32-bit signed.
    static constexpr uint64_t kMaxFileBytes = 0x7FFFFFFF;
    // Most events a whole conversion may hold in memory (about 5 GB; some
    // 33 million notes), so that no score exhausts the machine's memory.
    static constexpr uint64_t kMaxScoreEvents = uint64_t(1) << 26;

    // Failures are explained on the stream that log points to (when it
    // points to one); the note-ons written are placed in the source map that
    // sourceMap points to (when it points to one).
    TrackWriter(FileIO* const& log, SourceMap* const& sourceMap)
        : log_(log), sourceMap_(sourceMap) {}

    // The state before any conversion: no track, nothing pending; the file
    // holds its header and the tempo track.
    void reset();
    // Writes the events of a new track from now on (null: there is none, and
    // its events are dropped). The file gains the track's chunk header and
    // end.
    void beginTrack(MidiTrackChunk* track);
    // Lets go of the track (the Midi that owns it goes away).
    void detach() { track_ = nullptr; }

    // The bytes an event takes in a track chunk, its delta time counted at
    // the largest size (a tempo ramp may still stretch it).
    static uint64_t sizeInFile(const TrackEvent& event);
    static uint64_t sizeInFile(const MidiMessage& event) {
        return sizeInFile(TrackEvent::of(event));
    }

    // Appends event to the track with the delay it has.
    void append(std::unique_ptr<MidiMessage>&& event);
    // Appends a channel message as its bytes; source is the text of a
    // note-on, for the source map, or null.
    void append(const TrackEvent& event, const SourceSpan* source);
    // Appends a copy of the track's event at index, with its delay.
    void appendCopy(std::size_t index);
    // Queues event; its delay counts from the last written event. Inline:
    // every note queues its note-off.
    __attribute__((always_inline)) void queue(std::unique_ptr<MidiMessage>&& event) {
        if (size() + pending_.size() >= kMaxTrackEvents)
            refuse(Room::TrackFull);
        if (eventsInMemory() >= kMaxScoreEvents)
            refuse(Room::ScoreFull);
        pending_.push(std::move(event));
    }
    // Queues a channel message given as its bytes, as queue does.
    __attribute__((always_inline)) void queue(const TrackEvent& message) {
        if (size() + pending_.size() >= kMaxTrackEvents)
            refuse(Room::TrackFull);
        if (eventsInMemory() >= kMaxScoreEvents)
            refuse(Room::ScoreFull);
        pending_.push(message);
    }
    // Writes the pending events due within limit ticks, in time order;
    // returns the ticks their delta times take.
    uint32_t writeDue(uint32_t limit) {
        uint32_t used = 0;
        // A melody has one note-off waiting: once it is written the queue
        // is empty, which is seen here without asking for another event.
        while (!pending_.empty()) {
            TrackEvent bytes;
            if (pending_.popDueBytes(limit - used, false, bytes)) {
                used += bytes.delay;
                append(bytes, nullptr);
                continue;
            }
            std::optional<SourceSpan> source;
            std::unique_ptr<MidiMessage> event = pending_.popDue(limit - used, false, &source);
            if (!event)
                break;
            used += event->delay().value();
            appendPending(std::move(event), source);
        }
        return used;
    }
    // Writes every pending event.
    void writeAll() {
        TrackEvent bytes;
        if (pending_.popDueBytes(0, true, bytes))
            append(bytes, nullptr);
        std::optional<SourceSpan> source;
        while (std::unique_ptr<MidiMessage> event = pending_.popDue(0, true, &source))
            appendPending(std::move(event), source);
    }

    // Room made for a batch of events (a tremolo's cuts, an ornament's
    // notes), so that a batch too large is refused before any of it is
    // queued. Events queued through it within the count need no further
    // check; any beyond it are checked one by one.
    class Reservation {
    public:
        // Inline: it runs in the loops that queue a batch.
        __attribute__((always_inline)) void queue(std::unique_ptr<MidiMessage>&& event) {
            if (__builtin_expect(left_ == 0, 0))
                return writer_.queueOutOfLine(std::move(event));
            --left_;
            writer_.pending_.push(std::move(event));
        }
        // Queues a tremolo's cuts and strikes (PendingEvents::pushSeries).
        void queueSeries(const MidiMessage& cut, const MidiMessage& strike, uint64_t first,
                         uint64_t step, uint64_t end, const SourceSpan* source) {
            const uint64_t events = PendingEvents::seriesSize(first, step, end);
            if (events > left_) {
                writer_.reserve(events - left_);
                left_ = events;
            }
            left_ -= events;
            writer_.pending_.pushSeries(cut, strike, first, step, end, source);
        }

    private:
        friend class TrackWriter;
        Reservation(TrackWriter& writer, uint64_t count) : writer_(writer), left_(count) {}
        TrackWriter& writer_;
        uint64_t left_;
    };
    // Fails unless count more events fit beside the written and pending
    // ones.
    Reservation reserve(uint64_t count);
    // Whether copies more blocks of events events taking bytes bytes fit
    // beside the written and pending ones.
    bool fits(uint64_t copies, uint64_t events, uint64_t bytes) const;

    // Whether there is a track to write into.
    bool hasTrack() const { return track_ != nullptr; }
    // The events written so far (none without a track); they may be changed
    // in place (a ramp rewrites velocities and delta times).
    std::size_t size() const { return track_ ? track_->size() : 0; }
    TrackEvent event(std::size_t index) const { return track_->event(index); }
    void setDelay(std::size_t index, MidiDelay delay) { track_->setDelay(index, delay); }
    // A note message's velocity; throws ID 13 above 127.
    void setDynamic(std::size_t index, unsigned char dynamic) {
        track_->setDynamic(index, dynamic);
    }
    const PendingEvents& pending() const { return pending_; }
    // The events of the conversion in memory: written into any track, or
    // pending.
    uint64_t eventsInMemory() const { return scoreEvents_ + pending_.size(); }

private:
    enum class Room { Fits, TrackFull, ScoreFull, FileFull };
    Room roomFor(uint64_t copies, uint64_t events, uint64_t bytes) const;
    [[noreturn]] void refuse(Room room) const;
    // Counts an event of size bytes into the track, or refuses it. Inline:
    // every event passes here.
    __attribute__((always_inline)) void admit(uint64_t size) {
        const uint64_t bytes = trackBytes_ + size;
        if (track_->size() >= kMaxTrackEvents || bytes > kMaxTrackBytes)
            refuse(Room::TrackFull);
        if (fileBytes_ + size > kMaxFileBytes)
            refuse(Room::FileFull);
        if (scoreEvents_ >= kMaxScoreEvents)
            refuse(Room::ScoreFull);
        trackBytes_ = bytes;
        fileBytes_ += size;
        ++scoreEvents_;
    }
    // queue, kept out of the loops that queue through a reservation.
    void queueOutOfLine(std::unique_ptr<MidiMessage>&& event);
    // Appends a pending event; source is the text of a strike a series
    // made, or nothing.
    void appendPending(std::unique_ptr<MidiMessage>&& event,
                       const std::optional<SourceSpan>& source);

    FileIO* const& log_;
    SourceMap* const& sourceMap_;
    MidiTrackChunk* track_ = nullptr; // owned by the Midi
    PendingEvents pending_;
    // An upper bound of the bytes of the track's events in a file (the
    // event count is the track's size).
    uint64_t trackBytes_ = 0;
    // An upper bound of the bytes of the whole file written so far: its
    // header, the chunks of the finished tracks and the current one.
    uint64_t fileBytes_ = 0;
    // Events written into all tracks so far.
    uint64_t scoreEvents_ = 0;
};
