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
//
// A file of more than pianoRollMaxNotes notes is drawn dense, in a picture of
// bounded size: at most pianoRollDenseMaxWidth wide, its notes as shaded
// cells pianoRollDenseCellWidth wide, one row high, in the colour of the
// track that begins most notes there and the darker the more notes sound
// there; the root element then has data-dense="true" and data-cell-width.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

constexpr double pianoRollLeft = 48;
constexpr double pianoRollRowHeight = 8;
constexpr double pianoRollPixelsPerQuarter = 32;
constexpr double pianoRollMaxWidth = 100000;

constexpr size_t pianoRollMaxNotes = 50000;
constexpr double pianoRollDenseMaxWidth = 4000;
constexpr double pianoRollDenseCellWidth = 2;

// Reads the file named (twice: once for the size of the roll, once for the
// notes) and draws it into svg. A failure goes to err as in scanMidiFile and
// gives false.
bool pianoRollSvg(const char* name, std::string& svg, std::FILE* err);
