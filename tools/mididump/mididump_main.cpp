// mididump: a readable listing of a Standard MIDI File, a check of what is
// wrong in it, or a piano roll of its notes.
#include "tools/mididump/MidiDump.h"

#include <cstdio>

int main(int argc, char** argv) {
    return runMididump(argc, argv, stdout, stderr);
}
