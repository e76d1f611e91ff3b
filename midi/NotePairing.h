// The notes of a track as they sound: each note-on paired with the note-off
// that ends it. A note starts at a note-on with a velocity above 0 and ends
// at the first later note-off (or note-on with velocity 0) on its channel and
// key in the same track; when a key is struck again while it sounds, the
// offs end its notes in the order they began. Key pressure shares the shape
// of a note message but starts and ends nothing.
//
// NotePairing is fed a track's events in order, one at a time, and tells for
// each one what it did; it holds only the notes sounding at the moment, so a
// track of any length is paired in the memory of its longest chord.
// trackNotes() pairs a whole track in memory at once.
#pragma once

#include "midi/Message.h"
#include "midi/MidiTrackChunk.h"
#include "midi/TrackEvent.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct PairedNote {
    uint64_t onTick = 0;  // absolute ticks of the note-on
    uint64_t offTick = 0; // absolute ticks of its note-off, or of the track end
    size_t onEvent = 0;   // index of the note-on in the track
    size_t offEvent = 0;  // index of the note-off; the event count when unended
    size_t track = 0;
    size_t number = 0;  // how many notes of the track began before it
    bool ended = false; // false: the track ends before any note-off
    unsigned char channel = 0;
    unsigned char key = 0;
    unsigned char velocity = 0;
};

class NotePairing {
public:
    // What one event did to the notes.
    enum class Step {
        other,    // no note message: its time counts, nothing else
        noteOn,   // a note begins on a key that was silent
        restrike, // a note begins on a key that still sounds
        noteOff,  // the oldest note sounding on the key ends
        strayOff, // a note-off (or velocity 0) on a silent key
    };
    struct Result {
        Step step = Step::other;
        // noteOn, restrike: the note begun (unended, offTick = onTick);
        // noteOff: the note ended; strayOff, other: unset.
        PairedNote note;
        // restrike: the start of the oldest note still sounding on the key.
        uint64_t since = 0;
    };

    explicit NotePairing(size_t track = 0);

    // Takes the next event of the track: its delay moves the clock on.
    Result add(const TrackEvent& e);
    Result add(const MidiMessage& m) { return add(TrackEvent::of(m)); }

    // The absolute time of the last event taken, and how many were taken.
    uint64_t tick() const { return tick_; }
    size_t events() const { return events_; }
    // How many notes sound now.
    size_t soundingCount() const { return live_; }

    // Calls f(const PairedNote&) for every note sounding now, unended, with
    // the current tick as its end: by channel, then key, then in the order
    // they began.
    template <typename F> void forEachSounding(F f) const {
        for (size_t slot = 0; slot < heads_.size(); ++slot) {
            for (uint32_t i = heads_[slot]; i != none; i = held(i).next) {
                f(sounding(slot, held(i)));
            }
        }
    }

private:
    static constexpr uint32_t none = UINT32_MAX;
    // A sounding note: what is not known from its slot (channel and key), in
    // 24 bytes. A track read from a file has fewer than 2^31 events (its
    // positions are 32-bit), so event indexes fit 32 bits.
    struct Held {
        uint64_t onTick;
        uint32_t onEvent;
        uint32_t number;
        uint32_t next; // the next younger note on the same key, or a free entry
        unsigned char velocity;
    };
    // The sounding notes live in blocks that never move, so that a track of
    // many notes at once grows without copying them.
    static constexpr uint32_t blockSize = 4096;
    Held& held(uint32_t i) { return blocks_[i / blockSize][i % blockSize]; }
    const Held& held(uint32_t i) const { return blocks_[i / blockSize][i % blockSize]; }
    uint32_t newEntry();
    PairedNote sounding(size_t slot, const Held& h) const;

    size_t track_;
    uint64_t tick_ = 0;
    size_t events_ = 0;
    size_t live_ = 0;
    size_t begun_ = 0;
    // For every channel and key (channel * 128 + key) the oldest and the
    // youngest note sounding there, as entries of the blocks.
    std::array<uint32_t, 16 * 128> heads_;
    std::array<uint32_t, 16 * 128> tails_;
    std::vector<std::unique_ptr<Held[]>> blocks_;
    uint32_t used_ = 0;    // entries taken from the blocks so far
    uint32_t free_ = none; // entries given back, linked by next
};

// Every note of the track, in the order of their note-ons; notes still
// sounding at the end end at the track's last event.
std::vector<PairedNote> trackNotes(const MidiTrackChunk& track, size_t trackNumber = 0);
