// Writing the finished MIDI file without ever leaving a broken one behind.
#pragma once

#include "base/MString.h"
#include "midi/Midi.h"

// Writes midi as a Standard MIDI File named outputName through an
// OutputFile (io/OutputFile.h): a temporary file beside the target that
// replaces it when complete, links followed, a pipe or device written
// directly from the front to the back, the temporary file removed when the
// run is interrupted.
// A file that cannot be created (or an existing one that may not be
// written, or a loop of links) throws Exception ID 1; an incomplete write
// throws ID 2 and the other stream failures pass through.
void writeMidiFile(const Midi& midi, const MString& outputName);
