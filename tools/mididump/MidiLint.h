// mididump --check: what is wrong with a Standard MIDI File beyond its bytes
// being readable. Notes that never end, keys struck again while they sound,
// missing or extra end-of-track events, a format 0 file with more than one
// track and meta events with values outside their range.
#pragma once

#include "midi/Midi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct LintProblem {
    enum Severity { warning, error };
    Severity severity = error;
    bool inHeader = false; // a problem of the whole file, not of a track
    size_t track = 0;
    uint64_t tick = 0; // absolute time in the track
    size_t event = 0;  // index of the event in the track, for the order
    std::string text;  // e.g. "note-on ch=0 key=60 has no note-off"
};

// Every problem of m: those of the header first, then track by track in the
// order of time.
std::vector<LintProblem> lintMidi(const Midi& m);

// "track 1, tick 960: error: note-on ch=0 key=60 has no note-off", or
// "header: error: division 0 ..." for a problem of the whole file.
std::string describeProblem(const LintProblem& p);

// The report: one line per problem, then "clean" or "N errors, M warnings".
std::string lintReport(const std::vector<LintProblem>& problems);

// True when any problem is an error (warnings alone leave a file acceptable).
bool hasErrors(const std::vector<LintProblem>& problems);
