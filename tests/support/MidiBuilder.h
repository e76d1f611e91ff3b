// Small MIDI files for the mididump tests, built with the MIDI classes or, for
// what the classes will not write, byte by byte.
#pragma once

#include "io/ByteFileIO.h"
#include "midi/Midi.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace miditest {

inline void writeMidi(const Midi& m, const std::string& path) {
    MotorolaFileIO file(MString(path.c_str()), FileIO::write);
    file << m;
}

template <typename T> T* after(uint32_t delay, T* m) {
    m->setDelay(MidiDelay(delay));
    return m;
}

template <typename T>
MidiMessage* key(uint32_t delay, unsigned char channel, unsigned char k, unsigned char velocity) {
    auto* m = new T;
    m->setChannel(channel);
    m->setKey(k);
    m->setDynamic(velocity);
    return after(delay, m);
}

// A note-on / note-off delay ticks after the previous event.
inline MidiMessage* on(uint32_t delay, unsigned char channel, unsigned char k,
                       unsigned char velocity = 100) {
    return key<MidiNoteOn>(delay, channel, k, velocity);
}
inline MidiMessage* off(uint32_t delay, unsigned char channel, unsigned char k) {
    return key<MidiNoteOff>(delay, channel, k, 64);
}

inline MidiMetaEvent* meta(uint32_t delay, unsigned char type, std::vector<unsigned char> bytes) {
    auto* m = new MidiMetaEvent;
    m->setType(type);
    m->setContent(bytes.data(), MidiDelay(static_cast<uint32_t>(bytes.size())));
    return after(delay, m);
}

inline MidiMessage* text(uint32_t delay, unsigned char type, const char* s) {
    auto* m = new MidiMetaEvent;
    m->setType(type);
    m->setContent(MString(s));
    return after(delay, m);
}

inline MidiTrackChunk* track(std::initializer_list<MidiMessage*> events) {
    auto* t = new MidiTrackChunk;
    for (MidiMessage* e : events) {
        t->push_back(e);
    }
    return t;
}

// A file of the tracks; the writer ends each with an end-of-track event.
inline void writeTracks(const std::string& path, uint16_t format, uint16_t division,
                        std::initializer_list<MidiTrackChunk*> tracks) {
    Midi m;
    m.setFormat(format);
    m.setDivision(division);
    for (MidiTrackChunk* t : tracks) {
        m.push_back(t);
    }
    writeMidi(m, path);
}

// A file of one track chunk holding exactly the given event bytes.
inline std::string rawFile(const std::vector<unsigned char>& events) {
    std::string s("MThd\0\0\0\6\0\0\0\1\1\xE0MTrk", 18);
    const size_t n = events.size();
    s += static_cast<char>(n >> 24);
    s += static_cast<char>(n >> 16);
    s += static_cast<char>(n >> 8);
    s += static_cast<char>(n);
    s.append(events.begin(), events.end());
    return s;
}

} // namespace miditest
