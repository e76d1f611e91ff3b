// The roots of the MIDI message classes. Every event of a track is a
// MidiMessage: it knows its status byte, carries the delta time before it and
// writes and reads itself on a plain byte stream, a live sequencer port and a
// Standard MIDI File.
#pragma once

#include "io/FileIO.h"
#include "io/IO.h"
#include "midi/MessageStorage.h"
#include "midi/MidiDelay.h"

#include <cstddef>

class Message {
public:
    virtual ~Message() = default;
    // The status byte of the message kind, channel bits 0.
    virtual unsigned char status() const = 0;
};

class MidiMessage : public Message {
public:
    // Messages live in the message storage (MessageStorage.h). A message is
    // deleted through its virtual destructor, which passes the size of its
    // own class.
    static void* operator new(std::size_t size) { return messagestorage::allocate(size); }
    static void operator delete(void* place, std::size_t size) noexcept {
        messagestorage::release(place, size);
    }

    MidiDelay delay() const { return delay_; }
    void setDelay(const MidiDelay& d) { delay_ = d; }

    // A new heap object of the same class with the same values (delay
    // included); the caller owns it.
    virtual MidiMessage* copy() const = 0;
    // The message as MIDI bytes, status byte first.
    virtual IO& out(IO& io) const = 0;
    // The data bytes; the caller has consumed the status byte already.
    virtual IO& in(IO& io) = 0;
    virtual SequencerIO& sequencerOut(SequencerIO& port) const;
    virtual SequencerIO& sequencerIn(SequencerIO& port);
    virtual FileIO& fileOut(FileIO& file) const;
    virtual FileIO& fileIn(FileIO& file);

private:
    MidiDelay delay_;
};
