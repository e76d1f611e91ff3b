// Midi: a whole Standard MIDI File in memory -- format, ticks per quarter note
// and the tracks. Including this header gives the whole MIDI model.
#pragma once

#include "base/MString.h"
#include "io/FileIO.h"
#include "midi/ChannelMessages.h"
#include "midi/Message.h"
#include "midi/MetaEvents.h"
#include "midi/MidiDelay.h"
#include "midi/MidiTrackChunk.h"
#include "midi/SystemMessages.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class Midi {
public:
    // The header counts the tracks in 16 bits: a file with more tracks
    // cannot be written (Exception 10).
    static constexpr std::size_t kMaxTracks = 0xFFFF;

    using Tracks = std::vector<std::unique_ptr<MidiTrackChunk>>;
    using iterator = Tracks::iterator;
    using const_iterator = Tracks::const_iterator;

    Midi() = default;
    Midi(const Midi&) = delete;
    Midi& operator=(const Midi&) = delete;
    // Moving hands the tracks and the header values on; the source is left
    // without tracks.
    Midi(Midi&& other) noexcept;
    Midi& operator=(Midi&& other) noexcept;
    ~Midi() = default;

    // Appends t as the last track and takes ownership of it.
    void push_back(MidiTrackChunk* t);
    void push_back(std::unique_ptr<MidiTrackChunk> t);

    iterator begin() { return tracks_.begin(); }
    iterator end() { return tracks_.end(); }
    const_iterator begin() const { return tracks_.begin(); }
    const_iterator end() const { return tracks_.end(); }
    bool empty() const { return tracks_.empty(); }
    size_t size() const { return tracks_.size(); }
    // Removes the track and deletes it; returns the position after it.
    iterator erase(const_iterator position);
    MidiTrackChunk& operator[](size_t index) { return *tracks_[index]; }
    const MidiTrackChunk& operator[](size_t index) const { return *tracks_[index]; }
    MidiTrackChunk& at(size_t index) { return *tracks_.at(index); }
    const MidiTrackChunk& at(size_t index) const { return *tracks_.at(index); }

    uint16_t format() const { return format_; }
    void setFormat(uint16_t f) { format_ = f; }
    uint16_t division() const { return division_; }
    void setDivision(uint16_t d) { division_ = d; }

    // The whole file as one new track owned by the caller: format 1 merged by
    // absolute time (earlier tracks first at equal times), format 2 the tracks
    // one after the other, any other format above 0 an empty track. Null for
    // format 0 and for a file without tracks.
    MidiTrackChunk* convertToType0() const;
    // Replaces the tracks by that one track and sets format 0 (nothing
    // happens for format 0 or without tracks).
    void convertToType0();

    // The playing time in milliseconds.
    uint32_t length() const;
    MString titel() const;
    MString copyright() const;

private:
    Tracks tracks_;
    uint16_t format_ = 0;
    uint16_t division_ = 480;
};

FileIO& operator<<(FileIO& file, const Midi& m);
// Reads a file; the tracks read are appended behind those m already holds.
// A file not beginning with an "MThd" header of length 6 throws ID 34, a
// time-code division ID 47.
FileIO& operator>>(FileIO& file, Midi& m);

// The header chunk of a file: what operator>> reads before the tracks, which
// follow one "MTrk" chunk each (read them with MidiTrackReader to go through
// a file without holding it). Throws as operator>> does.
struct MidiHeader {
    uint16_t format = 0;
    uint16_t tracks = 0;
    uint16_t division = 0;
};
MidiHeader readMidiHeader(FileIO& file);
