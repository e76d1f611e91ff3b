// mididump: prints a readable listing of a Standard MIDI File.
#include "front/MidiDump.h"

#include <cstdio>

int main(int argc, char** argv) {
    return runMididump(argc, argv, stdout, stderr);
}
