// Helpers of the front-end tests.
#pragma once

#include "front/Embedding.h"
#include "io/Platform.h"
#include "midi/MidiTrackChunk.h"

#include <string>
#include <vector>

namespace fronttest {

// The progress lines around the messages of a conversion of song.tsn.
inline const std::string kConvertingSong = "converting 'song.tsn' to 'song.mid' ... \n";
inline const std::string kDone = "... done.\n\n";

// A stream in memory that collects what the front end prints.
using Capture = platform::MemoryStream;

// "tick channel key" (or "tick:key" without the channel) of every note-on
// of every track after the tempo track, in track order.
inline std::vector<std::string> noteOns(const EmbeddedConversion& c, bool withChannel) {
    std::vector<std::string> notes;
    for (std::size_t t = 1; t < c.midi.size(); ++t) {
        const MidiTrackChunk& track = c.midi[t];
        long tick = 0;
        for (std::size_t i = 0; i < track.size(); ++i) {
            const TrackEvent e = track.event(i);
            tick += e.delay;
            if (e.kind() == 0x90 && e.dynamic() > 0) {
                notes.push_back(std::to_string(tick) +
                                (withChannel ? " " + std::to_string(e.channel()) + " " : ":") +
                                std::to_string(e.key()));
            }
        }
    }
    return notes;
}

} // namespace fronttest
