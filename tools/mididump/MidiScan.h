// Going through a MIDI file an event at a time: every form of mididump reads
// its file this way, so a file of any length is read in the memory of one
// event plus what the form itself keeps.
#pragma once

#include "midi/Midi.h"

#include <cstddef>
#include <cstdio>

class MidiVisitor {
public:
    virtual ~MidiVisitor() = default;
    virtual void header(const MidiHeader& h) = 0;
    virtual void beginTrack(size_t track) = 0;
    // The next event of the track; its delay is the time since the one before.
    virtual void event(const MidiMessage& m) = 0;
    // endOfTracksDropped: 1 when the chunk ended with an end-of-track event,
    // which the reader takes away (see MidiTrackReader).
    virtual void endTrack(size_t track, size_t endOfTracksDropped) = 0;
};

// Reads the file named through v. A file that cannot be read gives false and
// "mididump: cannot read NAME: WHAT (ID n)" on err; running out of memory,
// while reading or in v, gives false and "mididump: cannot STEP NAME: out of
// memory".
bool scanMidiFile(const char* name, MidiVisitor& v, const char* step, std::FILE* err);
