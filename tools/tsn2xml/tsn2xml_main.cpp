// tsn2xml: writes a TSN notation file as MusicXML sheet music.
#include "front/Tsn2midi.h"
#include "tools/tsn2xml/Tsn2xml.h"

int main(int argc, char** argv) {
    return runProgramEntry("tsn2xml", argc, argv, runTsn2xml);
}
