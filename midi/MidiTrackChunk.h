// MidiTrackChunk: one track of a MIDI file, an ordered owning sequence of
// timed messages. Each message's delay is its distance in ticks from the
// previous event, so an event's absolute time is the sum of the delays up to
// and including it. Events are held in a random-access container: an index
// into the track stays valid while events are appended.
#pragma once

#include "base/MString.h"
#include "io/FileIO.h"
#include "midi/ChannelMessages.h"
#include "midi/MetaEvents.h"
#include "midi/SystemMessages.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class MidiTrackChunk {
public:
    using Events = std::vector<std::unique_ptr<MidiMessage>>;
    using iterator = Events::iterator;
    using const_iterator = Events::const_iterator;

    MidiTrackChunk() = default;
    // Deep copies: every event is copied with copy().
    MidiTrackChunk(const MidiTrackChunk& other);
    MidiTrackChunk& operator=(const MidiTrackChunk& other);
    MidiTrackChunk(MidiTrackChunk&& other) noexcept = default;
    MidiTrackChunk& operator=(MidiTrackChunk&& other) noexcept = default;
    ~MidiTrackChunk() = default;

    // Appends m as the last event and takes ownership of it.
    void push_back(MidiMessage* m);
    void push_back(std::unique_ptr<MidiMessage> m);

    iterator begin() { return events_.begin(); }
    iterator end() { return events_.end(); }
    const_iterator begin() const { return events_.begin(); }
    const_iterator end() const { return events_.end(); }
    bool empty() const { return events_.empty(); }
    size_t size() const { return events_.size(); }
    // Removes the event and deletes it; returns the position after it.
    iterator erase(const_iterator position);
    void erase(size_t index);
    // Deletes every event.
    void clear() { events_.clear(); }
    void reserve(size_t n) { events_.reserve(n); }

    MidiMessage& operator[](size_t index) { return *events_[index]; }
    const MidiMessage& operator[](size_t index) const { return *events_[index]; }
    // Like operator[], but an index past the end throws std::out_of_range.
    MidiMessage& at(size_t index) { return *events_.at(index); }
    const MidiMessage& at(size_t index) const { return *events_.at(index); }
    MidiMessage& back() { return *events_.back(); }
    const MidiMessage& back() const { return *events_.back(); }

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
    friend FileIO& operator>>(FileIO& file, MidiTrackChunk& t);
    MString firstText(unsigned char type) const;

    Events events_;
    unsigned char runningStatus_ = 0x90;
    size_t endOfTracksDropped_ = 0;
};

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
