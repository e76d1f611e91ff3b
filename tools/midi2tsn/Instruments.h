// The names of the 128 programs of the General MIDI sound set, counted from 0.
#pragma once

namespace midi2tsn {

const char* programName(unsigned char program);

} // namespace midi2tsn
