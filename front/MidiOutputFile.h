// Writing the finished MIDI file without ever leaving a broken one behind.
#pragma once

#include "base/MString.h"
#include "midi/Midi.h"

// Writes midi as a Standard MIDI File named outputName. The bytes go to a
// temporary file in the same directory, which replaces the output only when
// it is complete, so a failure keeps an earlier file of that name intact.
// An existing pipe or device is written directly.
// A file that cannot be created (or an existing one that may not be
// written) throws Exception ID 1; an incomplete write throws ID 2 and the
// other stream failures pass through.
void writeMidiFile(const Midi& midi, const MString& outputName);
