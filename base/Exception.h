// Exception: the one failure type of the streams, the MIDI model and the
// translator. It carries an identifier (base/ErrorId.h) and nothing else. The
// conversion run catches it to report the failure; the option code (a
// configuration file that cannot be read), mididump (a MIDI file that cannot
// be read) and the converter's main (as a last guard) catch it too.
#pragma once

#include "base/ErrorId.h"

class Exception {
public:
    explicit Exception(ErrorId id) : id_(id) {}
    // The identifier's number, as the programs print it.
    unsigned long id() const { return static_cast<unsigned long>(id_); }
    ErrorId errorId() const { return id_; }

private:
    ErrorId id_;
};
