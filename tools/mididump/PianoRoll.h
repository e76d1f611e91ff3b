// mididump --svg: the notes of a MIDI file drawn as a piano roll in one
// self-contained SVG document. Time runs to the right in ticks, keys run
// upwards, one row per MIDI key from the lowest to the highest key of the
// file; every track has its own colour and a note's velocity is its opacity.
//
// Geometry (all in SVG user units, which are pixels), so that a note's place
// can be checked against its times and key:
//   x      = pianoRollLeft + start * scale
//   width  = (end - start) * scale, at least 1
//   y      = top + (highestKey - key) * pianoRollRowHeight
//   height = pianoRollRowHeight
// The root element states the values of the file drawn: data-scale (pixels
// per tick: pianoRollPixelsPerQuarter / division, smaller when the roll
// would be wider than pianoRollMaxWidth), data-top, data-lowest-key and
// data-highest-key. docs/mididump.md lists the attributes of the notes.
#pragma once

#include "midi/Midi.h"

#include <string>

constexpr double pianoRollLeft = 48;
constexpr double pianoRollRowHeight = 8;
constexpr double pianoRollPixelsPerQuarter = 32;
constexpr double pianoRollMaxWidth = 100000;

std::string pianoRollSvg(const Midi& m);
