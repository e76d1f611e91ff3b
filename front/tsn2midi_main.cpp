// tsn2midi: converts a TSN notation file into a Standard MIDI File.
#include "front/Tsn2midi.h"

int main(int argc, char** argv) {
    return runProgramEntry("tsn2midi", argc, argv, runTsn2midi);
}
