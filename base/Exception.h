// Exception: the one failure type of the streams, the MIDI model and the
// translator. It carries a numeric identifier and nothing else; the
// conversion run is the only place that catches it.
#pragma once

class Exception {
public:
    explicit Exception(unsigned long id) : id_(id) {}
    unsigned long id() const { return id_; }

private:
    unsigned long id_;
};
