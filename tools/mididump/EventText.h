// mididump's words for what it finds in a file: one event of the listing and
// of the check's findings, and what is wrong in a file it cannot read. The
// listing, the check and the scan of a file share them.
#pragma once

#include "midi/Message.h"

#include <cstddef>
#include <cstdint>
#include <string>

// One event without its times, e.g. "note-on ch=0 key=60 vel=101".
std::string describeEvent(const MidiMessage& m);
// The same, added to out (the listing's way, without a string per event).
void appendEvent(std::string& out, const MidiMessage& m);
// value in decimal, right-aligned in width characters (as "%*" PRIu64).
void appendNumber(std::string& out, uint64_t value, std::size_t width = 0);
// What went wrong, in words, for a failure identifier met while reading.
std::string describeReadFailure(unsigned long id);
