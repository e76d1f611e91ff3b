// Entry point of the translation to MIDI.
#pragma once

#include "base/MString.h"
#include "io/FileIO.h"
#include "midi/Midi.h"
#include "translate/Dynamic.h"
#include "translate/SourceMap.h"
#include "translate/TranslationSettings.h"

#include <cstddef>
#include <cstdint>
#include <list>

// Fills midi (whose division the caller has set to the ticks per quarter
// note) from the notation file fileName. Returns the reader's result: -1 the
// file could not be opened, 0 the whole score was read, 1 a syntax error, 2 a
// parser stack overflow. Failures of the translation are thrown as Exception.
// The translator's process-wide state is reset at the start of every call.
// A null channelUsage enables every channel.
int na_parse(Midi& midi, const MString& fileName, uint16_t defaultTempo, float defaultIntensity,
             int* channelUsage, int multipleTempi, FileIO* logStream, std::list<Dynamic>& dynamics,
             float defaultFactor, float staccatoFactor, float tenutoFactor, float slurFactor,
             float fermataFactor, float accentFactor, float marcatoFactor);

// A score held in memory, read exactly as a file's contents would be.
struct ScoreText {
    const char* data;
    std::size_t length;
};

// The same with the settings in one record (its channel table is copied).
// When sources is given, it learns where each note-on came from in the score
// (call its resolve() on the finished file).
int na_parse(Midi& midi, const MString& fileName, const TranslationSettings& settings,
             FileIO* logStream, SourceMap* sources = nullptr);
// The same on a score in memory; the result is never -1.
int na_parse(Midi& midi, const ScoreText& text, const TranslationSettings& settings,
             FileIO* logStream, SourceMap* sources = nullptr);

// Whether plain notes take the conversion's shortcuts (true, the default):
// the scanner reads them in one piece (readPlainNotesInOnePiece), they skip
// the layers in front of the translator that would only pass them on
// (handNotesToTheirReceiver), and the translator writes them straight into
// the track (writePlainNotesDirectly);
// false sends them the long way. Every conversion until it is changed again
// takes this way. A score gives the same file, printed text, log and
// messages either way: tests and a fuzz target compare the two.
void takePlainNoteShortcuts(bool take);
