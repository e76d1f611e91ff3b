// mididump --check: what is wrong with a Standard MIDI File beyond its bytes
// being readable. Notes that never end, keys struck again while they sound,
// notes of no length, missing or extra end-of-track events, a format 0 file
// with more than one track and meta events with values outside their range.
//
// MidiLint checks a file as it is read, an event at a time (see MidiScan),
// holding the notes that sound at the moment and at most
// kShownProblemsOfAKind problems of each kind; the rest of a kind is only
// counted.
#pragma once

#include "midi/NotePairing.h"
#include "tools/mididump/MidiScan.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct LintProblem {
    enum Severity { warning, error };
    // What is wrong; one line of the report says how many more of a kind
    // there are than it shows.
    enum Kind {
        noNoteOff,
        restrike,
        noLength,
        strayOff,
        noEndOfTrack,
        manyEndsOfTrack,
        earlyEndOfTrack,
        endOfTrackBytes,
        tempoZero,
        tempoSize,
        timeNumerator,
        timeDenominator,
        timeSize,
        keySharps,
        keyMode,
        keySize,
        headerProblem,
        kinds // the number of kinds
    };
    Severity severity = error;
    Kind kind = headerProblem;
    bool inHeader = false; // a problem of the whole file, not of a track
    size_t track = 0;
    uint64_t tick = 0; // absolute time in the track
    size_t event = 0;  // index of the event in the track, for the order
    std::string text;  // e.g. "note-on ch=0 key=60 has no note-off"
};

constexpr size_t kShownProblemsOfAKind = 100;

class MidiLint : public MidiVisitor {
public:
    void header(const MidiHeader& h) override;
    void beginTrack(size_t track) override;
    void event(const MidiMessage& m) override;
    void endTrack(size_t track, size_t endOfTracksDropped) override;

    // The report: one line per problem shown (those of the header first,
    // then track by track in the order of time), a line for each kind with
    // more problems than shown, then "clean" or "N errors, M warnings".
    std::string report() const;
    // True when any problem is an error (warnings alone leave a file
    // acceptable).
    bool hasErrors() const { return errors_ > 0; }

private:
    void add(LintProblem::Severity severity, LintProblem::Kind kind, uint64_t tick, size_t event,
             std::string text);
    bool hasSize(const MidiMetaEvent& m, size_t size, LintProblem::Kind kind, const char* what);
    void checkMeta(const MidiMetaEvent& m);
    void checkNote(const NotePairing::Result& r, const MidiMessage& m);
    // The end-of-track events since the last other event; atEnd: they end
    // the track.
    void endOfTracks(bool atEnd);

    std::vector<LintProblem> shown_;
    std::array<size_t, LintProblem::kinds> counts_{};
    size_t errors_ = 0;
    size_t warnings_ = 0;
    // The track being read.
    size_t track_ = 0;
    size_t trackFirstShown_ = 0;
    NotePairing notes_;
    struct EndOfTrack {
        uint64_t tick;
        size_t event;
        size_t bytes;
    };
    std::vector<EndOfTrack> endsOfTrack_;
};

// "track 1, tick 960: error: note-on ch=0 key=60 has no note-off", or
// "header: error: division 0 ..." for a problem of the whole file.
std::string describeProblem(const LintProblem& p);
