#include "front/TrackNotes.h"

#include <array>

TrackNotes pairNotes(const MidiTrackChunk& track) {
    TrackNotes result;
    // For every channel and key, the indexes in result.notes of the notes
    // sounding there, oldest first. Almost always zero or one entry, so
    // taking the oldest from the front is cheap.
    std::array<std::vector<size_t>, 16 * 128> sounding;
    uint64_t now = 0;
    for (size_t i = 0; i < track.size(); ++i) {
        const MidiMessage& m = track[i];
        now += m.delay().value();
        const unsigned char status = m.status();
        const auto* key = dynamic_cast<const MidiKeyMessage*>(&m);
        if (key == nullptr || (status != 0x80 && status != 0x90)) {
            continue; // key pressure shares the shape but starts and ends nothing
        }
        const MidiKeyMessage& note = *key;
        std::vector<size_t>& here = sounding[note.channel() * 128u + note.key()];
        if (status == 0x90 && note.dynamic() > 0) {
            if (!here.empty()) {
                result.restrikes.push_back(
                    {now, result.notes[here.front()].start, i, note.channel(), note.key()});
            }
            SoundingNote n;
            n.start = now;
            n.event = i;
            n.channel = note.channel();
            n.key = note.key();
            n.velocity = note.dynamic();
            here.push_back(result.notes.size());
            result.notes.push_back(n);
        } else if (here.empty()) {
            result.strayOffs.push_back({now, i});
        } else {
            SoundingNote& n = result.notes[here.front()];
            n.end = now;
            n.ended = true;
            here.erase(here.begin());
        }
    }
    result.endTick = now;
    for (SoundingNote& n : result.notes) {
        if (!n.ended) {
            n.end = now;
        }
    }
    return result;
}
