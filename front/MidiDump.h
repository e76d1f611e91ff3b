// mididump: a stable, readable listing of a Standard MIDI File, one line per
// event. The format is described in docs/mididump.md; tests compare against
// it, so it changes only together with that description.
#pragma once

#include "midi/Midi.h"

#include <cstdio>
#include <string>

// One event without its times, e.g. "note-on ch=0 key=60 vel=101".
std::string describeEvent(const MidiMessage& m);
// The whole listing: the header line, then each track with its events.
std::string listMidi(const Midi& m);
// What went wrong, in words, for a failure identifier met while reading.
std::string describeReadFailure(unsigned long id);
// Reads the file named by the one argument with the MIDI classes and prints
// its listing to out; a failure goes to err as "mididump: cannot read NAME:
// WHAT (ID n)". Returns the exit status: 0, or 1 on any failure.
int runMididump(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
