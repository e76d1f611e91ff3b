// Writing the finished MIDI file without ever leaving a broken one behind.
#pragma once

#include "base/MString.h"
#include "midi/Midi.h"

// Writes midi as a Standard MIDI File named outputName. The bytes go to a
// temporary file in the same directory, which replaces the output only when
// it is complete, so a failure keeps an earlier file of that name intact; the
// new file keeps the access rights, owner and group of the one it replaces
// where the process may set them. A symbolic link is followed: the file it
// points to is written and the link stays. An existing pipe or device gets
// the whole file from the front to the back. An interrupted run removes its
// temporary file.
// A file that cannot be created (or an existing one that may not be
// written, or a loop of links) throws Exception ID 1; an incomplete write
// throws ID 2 and the other stream failures pass through.
void writeMidiFile(const Midi& midi, const MString& outputName);
