// mididump: a readable listing of a Standard MIDI File, a check of what is
// wrong in it, or a piano roll of its notes.
#include "tools/mididump/MidiDump.h"

#include "io/Platform.h"
#include "io/StandardOutput.h"

#include <cstdio>

int main(int argc, char** argv) {
    platform::ArgumentList arguments(argc, argv);
    return closeStandardOutput("mididump",
                               runMididump(arguments.argc(), arguments.argv(), stdout, stderr));
}
