/*
 * Stops a conversion whose settings could give no usable file, throwing a FatalError for the first
 * fault met in the order division, tempo, channels.
 */
#include "front/ConversionSettings.h"

#include "base/Fatal.h"

#include <string>

void checkSettings(const ConversionSettings& settings) {
    if (settings.ticksPerQuarterNote == 0 ||
        settings.ticksPerQuarterNote > ConversionSettings::maxTicksPerQuarterNote) {
        throw FatalError("invalid ticks per quarter note (-st): " +
                         std::to_string(settings.ticksPerQuarterNote) +
                         "; a MIDI file needs a value from 1 to 32767");
    }
    if (settings.defaultTempo == 0) {
        throw FatalError("invalid default tempo (-sq): 0 quarter notes per minute; "
                         "the tempo must lie between 1 and 65535");
    }
    // One nonzero entry is enough and leaves the function, so the throw below is reached only when
    // every entry is 0.
    for (int channel : settings.channelUsage) {
        if (channel != 0) {
            return;
        }
    }
    throw FatalError("no MIDI channel is enabled (-sc): enable at least one channel, "
                     "for example with -sct,0");
}
