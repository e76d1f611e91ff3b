// mididump: a stable, readable listing of a Standard MIDI File, one line per
// event, written as the file is read (two passes: the first counts the
// events of each track, which the listing names before them). The format is described in
// docs/mididump.md; tests compare against it, so it changes only together with that description.
#pragma once

#include "midi/Midi.h"

#include <cstdio>
#include <string>

// The whole program (see docs/mididump.md):
//   mididump file.mid                 the listing on out; 0, or 1 when unreadable
//   mididump --check file.mid         the lint report on out; 0 clean or only
//                                     warnings, 1 errors, 2 unreadable
//   mididump --svg file.mid out.svg   the piano roll; 0, or 1 on a failure
//   mididump --help                   the usage on out; 0
// Wrong usage writes the usage to err and returns 2.
int runMididump(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
