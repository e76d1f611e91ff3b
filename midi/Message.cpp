/*
 * The sequencer and file forms fall back on out and in, so a subclass need only override those.
 */
#include "midi/Message.h"

SequencerIO& MidiMessage::sequencerOut(SequencerIO& port) const {
    out(port);
    return port;
}

SequencerIO& MidiMessage::sequencerIn(SequencerIO& port) {
    in(port);
    return port;
}

FileIO& MidiMessage::fileOut(FileIO& file) const {
    out(file);
    return file;
}

FileIO& MidiMessage::fileIn(FileIO& file) {
    in(file);
    return file;
}
