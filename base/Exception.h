// Exception: the one failure type of the streams, the MIDI model and the
// translator. It carries an identifier (base/ErrorId.h) and nothing else; the
// conversion run is the only place that catches it.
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
