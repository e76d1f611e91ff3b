// midi2tsn: reads song.mid, writes song.tsn.
#include "tools/midi2tsn/Midi2tsnProgram.h"

#include "io/Platform.h"
#include "io/StandardOutput.h"

#include <cstdio>

// The program runs first, as an argument, so its result is ready when closeStandardOutput gives
// main's exit status.
int main(int argc, char** argv) {
    platform::ArgumentList arguments(argc, argv);
    return closeStandardOutput("midi2tsn",
                               runMidi2tsn(arguments.argc(), arguments.argv(), stdout, stderr));
}
