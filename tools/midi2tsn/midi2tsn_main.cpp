// midi2tsn: reads song.mid, writes song.tsn.
#include "tools/midi2tsn/Midi2tsnProgram.h"

#include <cstdio>

int main(int argc, char** argv) {
    return runMidi2tsn(argc, argv, stdout, stderr);
}
