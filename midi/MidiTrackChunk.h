// MidiTrackChunk: one track of a MIDI file, an ordered owning sequence of
// timed messages. Each message's delay is its distance in ticks from the
// previous event, so an event's absolute time is the sum of the delays up to
// and including it. An index into the track stays valid while events are
// appended.
//
// A score of a million notes makes two million events, so a track holds them
// compactly: each event is a record of 8 bytes, in blocks that never move.
// A channel message is its record alone (the delay and its three bytes);
// appending a channel message object keeps its values and deletes it. Every
// other event (meta events, system exclusive, system messages) keeps its
// object, which the record refers to. event() reads an event as a
// TrackEvent, and setDelay / setDynamic change one in place, without objects.
// Events that are the same as the object event appended before them (the
// text a repeat writes on every pass, a mark played again) share its object:
// a repeated event costs its record alone.
//
// Code that wants an event as a MidiMessage (tests, tools, rare paths) gets
// one from operator[], at() and back() of a track it may change: a channel
// message reached that way is turned into an object on first access, which
// the track then keeps in place of the record. The reference stays valid
// while the track lives and the event is not erased, and changes made
// through it are the event's. A const track is read through event() and its
// iterators alone, and so never changes.
#pragma once

#include "base/MString.h"
#include "io/FileIO.h"
#include "midi/ChannelMessages.h"
#include "midi/MetaEvents.h"
#include "midi/SystemMessages.h"
#include "midi/TrackEvent.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

class MidiTrackChunk {
public:
    // Goes through the events in order as TrackEvent values.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = TrackEvent;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = TrackEvent;

        const_iterator() = default;
        TrackEvent operator*() const { return track_->event(index_); }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator+(difference_type n) const {
            return const_iterator(track_, index_ + static_cast<size_t>(n));
        }
        const_iterator operator-(difference_type n) const {
            return const_iterator(track_, index_ - static_cast<size_t>(n));
        }
        difference_type operator-(const const_iterator& other) const {
            return static_cast<difference_type>(index_) -
                   static_cast<difference_type>(other.index_);
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }
        bool operator!=(const const_iterator& other) const { return index_ != other.index_; }
        size_t index() const { return index_; }

    private:
        friend class MidiTrackChunk;
        const_iterator(const MidiTrackChunk* track, size_t index) : track_(track), index_(index) {}
        const MidiTrackChunk* track_ = nullptr;
        size_t index_ = 0;
    };
    using iterator = const_iterator;

    MidiTrackChunk() = default;
    // Deep copies: every event object is copied with copy().
    MidiTrackChunk(const MidiTrackChunk& other);
    MidiTrackChunk& operator=(const MidiTrackChunk& other);
    // Moves leave other without events.
    MidiTrackChunk(MidiTrackChunk&& other) noexcept;
    MidiTrackChunk& operator=(MidiTrackChunk&& other) noexcept;
    ~MidiTrackChunk() = default;

    // Appends m as the last event and takes ownership of it (a channel
    // message object is deleted once its values are kept).
    void push_back(MidiMessage* m);
    void push_back(std::unique_ptr<MidiMessage> m);
    // Appends the event: a channel message as its bytes, any other as a copy
    // of its message with the event's delay. A delay above
    // MidiDelay::maximum throws ID 10 and appends nothing.
    void push_back(const TrackEvent& e) {
        if (e.isChannel()) {
            // The record's top bit marks an object: only a delay that a
            // file can hold may stand in a record.
            if (e.delay > MidiDelay::maximum) {
                refuseDelay(e.delay);
            }
            pushEvent(e);
        } else {
            pushCopyOf(*e.message, MidiDelay(e.delay));
        }
    }
    // Appends a copy of from's event at index (from may be this track) with
    // the given delay.
    void appendCopy(const MidiTrackChunk& from, size_t index, MidiDelay delay);

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size_); }
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    // Removes the event and deletes it; returns the position after it.
    // Linear in the size of the track: the records behind it move down one
    // place, and when the event was held as an object, the objects behind
    // it too and every record that refers to one of them. Removing many
    // events one by one is quadratic: build a new track of those that stay.
    iterator erase(const_iterator position);
    void erase(size_t index);
    // Deletes every event.
    void clear() noexcept;
    // Makes room for n events (of the first block's records: later blocks
    // never move anyway).
    void reserve(size_t n);

    // The event at index, which must be below size().
    TrackEvent event(size_t index) const {
        const Record& r = record(index);
        if (!(r.delay & kObject)) {
            return channelEvent(r);
        }
        TrackEvent e = TrackEvent::of(*objects_[r.word]);
        if (r.delay & kShared) {
            e.delay = r.delay & MidiDelay::maximum;
        }
        return e;
    }
    void setDelay(size_t index, MidiDelay d) {
        Record& r = record(index);
        if (r.delay & kShared) {
            r.delay = kObject | kShared | d.value();
        } else if (r.delay & kObject) {
            objects_[r.word]->setDelay(d);
        } else {
            r.delay = d.value();
        }
    }
    // The velocity (pressure) of a note message or key pressure; throws ID 13
    // above 127. Any other event is left as it is.
    void setDynamic(size_t index, unsigned char dynamic);

    // The event at index as a message object (see above): a channel message
    // held as its record becomes an object, which is why a const track has
    // no such access.
    MidiMessage& operator[](size_t index) { return objectAt(index); }
    // Like operator[], but an index past the end throws std::out_of_range.
    MidiMessage& at(size_t index);
    MidiMessage& back() { return objectAt(size_ - 1); }

    // Merges copies of other's events into this track by absolute time. The
    // merge is stable: at equal times this track's events come first.
    MidiTrackChunk& operator|=(const MidiTrackChunk& other);

    // Creates the message for the next event on io from its status byte (or
    // the running status when the next byte is a data byte). F4, F5, F9 and
    // FD throw ID 36.
    MidiMessage* bestimmeMidiMessage(IO& io);

    // The sum of all delays, in ticks.
    uint32_t length() const;
    // The playing time in milliseconds at the given ticks per quarter note,
    // following the tempo events (500000 microseconds per quarter before the
    // first). A division of 0 gives 0.
    uint32_t length(const uint16_t division) const;
    // The text of the first track name (type 03) / copyright (type 02) meta
    // event, or the empty string.
    MString titel() const;
    MString copyright() const;

    unsigned char runningStatus() const { return runningStatus_; }
    // 1 when the chunk this track was last read from ended with an
    // end-of-track event, which the reader dropped; 0 when it did not, and
    // for a track built in memory. Lets a checker tell a missing final
    // end-of-track (a doubled one leaves the other at the end of the track).
    size_t endOfTracksDropped() const { return endOfTracksDropped_; }

private:
    friend FileIO& operator<<(FileIO& file, const MidiTrackChunk& t);
    friend FileIO& operator>>(FileIO& file, MidiTrackChunk& t);

    // An event: a channel message as its delay and its bytes (status, data 1
    // and data 2 from the low byte up), or, with kObject set in delay, the
    // index of its object in objects_. The object of a shared record
    // (kShared set too) may stand for other records as well and is never
    // changed: the record holds the delay. Any other object is its event's
    // alone and holds the delay (it may have been handed out by objectAt).
    struct Record {
        uint32_t delay;
        uint32_t word;
    };
    // Delays are below 2^28, so the top bits are free to mark an object.
    static constexpr uint32_t kObject = 0x80000000u;
    static constexpr uint32_t kShared = 0x40000000u;
    // Records live in blocks of this many (64 KB); only the first block of a
    // track grows, up to this size, so that a short track stays small.
    static constexpr size_t kBlockBits = 13;
    static constexpr size_t kBlockSize = size_t(1) << kBlockBits;

    Record& record(size_t index) { return blocks_[index >> kBlockBits][index & (kBlockSize - 1)]; }
    const Record& record(size_t index) const {
        return blocks_[index >> kBlockBits][index & (kBlockSize - 1)];
    }
    // Inline while the blocks have room: every event of a track passes here.
    void pushRecord(Record r) {
        if (size_ == capacity_) {
            makeRoom();
        }
        record(size_) = r;
        ++size_;
    }
    // Room for one more record: the first block grows, or a block is added.
    void makeRoom();
    void growFirstBlock(size_t capacity);
    // A channel message's record and its event.
    void pushEvent(const TrackEvent& e) {
        pushRecord(
            Record{e.delay, uint32_t(e.status) | uint32_t(e.data1) << 8 | uint32_t(e.data2) << 16});
    }
    static TrackEvent channelEvent(const Record& r) {
        return TrackEvent{r.delay, static_cast<unsigned char>(r.word),
                          static_cast<unsigned char>(r.word >> 8),
                          static_cast<unsigned char>(r.word >> 16), nullptr};
    }
    // Throws ID 10 for a delay above MidiDelay::maximum; out of the way of
    // the appends that pass the test.
    [[noreturn]] static void refuseDelay(uint32_t delay);
    // Keeps m among the objects and gives its index there.
    uint32_t keepObject(std::unique_ptr<MidiMessage> m);
    // Appends m as an event held as its object.
    void pushObject(std::unique_ptr<MidiMessage> m);
    // Appends a copy of m with delay, as push_back would.
    void pushCopyOf(const MidiMessage& m, MidiDelay delay);
    uint32_t delayOf(size_t index) const {
        const Record& r = record(index);
        if (r.delay & kShared) {
            return r.delay & MidiDelay::maximum;
        }
        return r.delay & kObject ? objects_[r.word]->delay().value() : r.delay;
    }
    // Appends a shared record of the object at slot with delay.
    void pushShared(uint32_t slot, uint32_t delay);
    // Lets go of one record's use of the object at slot: the object goes
    // when nothing uses it any more, and the objects behind it move down.
    void releaseObject(uint32_t slot);
    // Takes other's events in place of this track's; other is left empty.
    void takeEventsOf(MidiTrackChunk& other) noexcept;
    // The event at index as an object, made on first access for a channel
    // message.
    MidiMessage& objectAt(size_t index);
    MString firstText(unsigned char type) const;

    std::vector<std::unique_ptr<Record[]>> blocks_;
    size_t capacity_ = 0; // records the blocks have room for
    size_t size_ = 0;
    std::vector<std::unique_ptr<MidiMessage>> objects_;
    std::vector<uint32_t> uses_; // of each object, the records that refer to it
    // The object of the last object event appended, which the next one may
    // share; kNone when there is none.
    static constexpr uint32_t kNone = UINT32_MAX;
    uint32_t lastObject_ = kNone;
    unsigned char runningStatus_ = 0x90;
    size_t endOfTracksDropped_ = 0;
};

// The chunk in a file (MidiTrackChunkFile.cpp).

// Writes the "MTrk" chunk, with an end-of-track event appended when the track
// does not end with one. The file must be seekable: the chunk length is filled
// in afterwards.
FileIO& operator<<(FileIO& file, const MidiTrackChunk& t);
// Reads one "MTrk" chunk into t, replacing its events; the last end-of-track
// event is dropped. Reads with MidiTrackReader.
FileIO& operator>>(FileIO& file, MidiTrackChunk& t);

// Reads one "MTrk" chunk an event at a time, holding no more than the event
// read, for files too large to hold in memory. It reads exactly as
// operator>> does, which uses it: the end-of-track event that closes the
// chunk is not handed out, every other one is.
class MidiTrackReader {
public:
    // Reads the chunk's tag and length at the file's position (one stray byte
    // in front of the tag is skipped; another tag throws ID 35). Running
    // status starts at runningStatus.
    explicit MidiTrackReader(FileIO& file, unsigned char runningStatus = 0x90);
    MidiTrackReader(const MidiTrackReader&) = delete;
    MidiTrackReader& operator=(const MidiTrackReader&) = delete;
    ~MidiTrackReader();

    // The next event of the chunk, or null after the last. Failures of the
    // file and of the event's bytes are thrown as by operator>>.
    std::unique_ptr<MidiMessage> next();
    // 1 once the closing end-of-track event has been read and dropped.
    size_t endOfTracksDropped() const { return endOfTracksDropped_; }
    unsigned char runningStatus() const { return runningStatus_; }

private:
    struct Chunk;
    std::unique_ptr<Chunk> chunk_;
    unsigned char runningStatus_;
    size_t endOfTracksDropped_ = 0;
};
