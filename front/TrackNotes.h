// The notes of a track as they sound: each note-on paired with the note-off
// that ends it. A note ends at the first later note-off (or note-on with
// velocity 0) on its channel and key in the same track; when a key is struck
// again while it sounds, the offs end the notes in the order they began.
#pragma once

#include "midi/MidiTrackChunk.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct SoundingNote {
    uint64_t start = 0; // absolute ticks of the note-on
    uint64_t end = 0;   // absolute ticks of its note-off, or of the track end
    size_t event = 0;   // index of the note-on in the track
    bool ended = false; // false: the track ends before any note-off
    unsigned char channel = 0;
    unsigned char key = 0;
    unsigned char velocity = 0;
};

struct TrackNotes {
    // One entry per note-on with velocity above 0, in the order of the note-ons.
    std::vector<SoundingNote> notes;

    // A note-on on a key that still sounds on its channel.
    struct Restrike {
        uint64_t tick;
        uint64_t since; // start of the oldest note still sounding there
        size_t event;   // index of the note-on in the track
        unsigned char channel;
        unsigned char key;
    };
    std::vector<Restrike> restrikes;

    // A note-off (or note-on with velocity 0) while nothing sounds there.
    struct StrayOff {
        uint64_t tick;
        size_t event; // index of the event in the track
    };
    std::vector<StrayOff> strayOffs;

    // The absolute time of the last event.
    uint64_t endTick = 0;
};

TrackNotes pairNotes(const MidiTrackChunk& track);
