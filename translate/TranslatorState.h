// The translator's state: one process-wide record, reset at the start of
// every conversion, with the settings taken over from the conversion run,
// the score-wide values and the values of the sequence being translated.
#pragma once

#include "base/MString.h"
#include "midi/Midi.h"
#include "reader/Diagnostics.h"
#include "translate/Dynamic.h"
#include "translate/SourceMap.h"
#include "translate/TagActions.h"
#include "translate/TrackWriter.h"
#include "translate/TranslationSettings.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <vector>

// A position in the current track: the number of events the track held when
// the mark was taken (m). The marked event is the one at index m - 1; the
// events after the mark start at index m. No value: no mark.
using TrackMark = std::optional<std::size_t>;

// A tag that has begun and not yet ended.
struct TagRecord {
    MString name;                  // with its backslash, e.g. "\intens"
    const TagInfo* info = nullptr; // the tag table's row of the name
    TagActions actions;            // what the translator does for it
    Fraction start;                // the reader's time of its start
    float realValue = 0.0f;        // a target intensity or a saved factor
    int32_t intValue = 0;          // a target tempo, a saved octave, pitch bend or ornament kind
};

// Ornament kinds of ornamentCollect and ornamentPending.
enum : uint8_t {
    kOrnamentNone = 0,
    kOrnamentTrill = 1,
    kOrnamentMordent = 2,
    kOrnamentTurn = 3,
    kOrnamentGrace = 4,
};

// The values of the sequence being translated, at their start values.
struct SequenceState {
    Fraction clockTime; // the score time last given to advanceTime
    // The ticks of clockTime, when they were counted at clockTicksPerQuarter
    // (a tempo change of the sequence changes them).
    bool clockTicksKnown = false;
    uint32_t clockTicksPerQuarter = 0;
    int64_t clockTicks = 0;
    uint32_t elapsedTicks = 0;
    bool clockRunning = true;
    // The score's tempo and the default factor when the sequence begins
    // (resetSequence).
    uint16_t sequenceTempo = 0;
    float durationFactor = 0.0f;
    float velocityFactor = 1.0f;
    int32_t octaveShift = 0;
    // \drums ranges open; one more for a \drums that holds to the end of
    // the sequence. Their keys are instruments, never shifted.
    int32_t drumParts = 0;
    // The sequence's own channel while a drum part plays on the drum channel.
    uint8_t drumHomeChannel = 0;
    // \chords ranges open (one more for a \chords to the end of the
    // sequence): their notes are made from chord symbols, so the key
    // signature's hint about notes written without its signs is not for them.
    int32_t chordParts = 0;
    int32_t pitchBendValue = 8192;
    bool tieActive = false;
    // The note-offs held back while a tie is open, one for each note the tie
    // sounds (normally one: a tie joins notes of one pitch; a tied chord
    // holds one for each of its notes, a key written twice twice).
    struct HeldNote {
        std::unique_ptr<MidiNoteOff> off;
        // The score time of the note that last started or continued it: a
        // second note of its key at that time (a chord holding a key twice)
        // is a note of its own, as it is outside a tie. A note without
        // length marks no time (denominator 0): the note after it continues.
        Fraction joined;
        // A note whose decoration outlasts the tie starts late: its note-on
        // waits among the pending events at this place (PendingEvents::
        // written() counting), and its end must not come before it.
        std::optional<uint64_t> lateStart;
    };
    std::vector<HeldNote> heldNoteOff;
    bool fermataActive = false;
    // Ticks by which the notes held by a fermata at the clock time delay the
    // music after them (the hold of a chord's longest note); below 0 when a
    // factor below 1 shortens them. The change starts once the clock moves
    // on, so the members of a chord still start together.
    int64_t fermataHold = 0;
    bool cueActive = false;
    bool tremoloActive = false;
    int32_t tremoloDivision = -1;
    uint8_t ornamentCollect = kOrnamentNone;
    int32_t ornamentArg = -1;
    uint8_t ornamentPending = kOrnamentNone;
    int32_t pendingOrnamentArg = -1;
    // Where the main note of the ornament just played starts, in ticks after
    // the decoration's first event; the main note's note-off comes no
    // earlier, so a decoration longer than the note cannot turn it inside out.
    uint32_t ornamentMainStart = 0;
    TrackMark crescMark;
    TrackMark accelMark;
    TrackMark repeatStart;
    TrackMark repeatEnd;
    int32_t repeatCount = 0;
    int32_t repeatsDone = 0;
};

struct TranslatorState : SequenceState {
    TranslatorState();
    ~TranslatorState();
    TranslatorState(const TranslatorState&) = delete;
    TranslatorState& operator=(const TranslatorState&) = delete;

    // Back to the state before any conversion: default settings, no tracks,
    // empty stacks and queues (held events are deleted).
    void reset();
    // The per-sequence values of a new sequence (its track is given to the
    // writer by the caller).
    void resetSequence();

    // Taken over by na_parse.
    Midi* midi = nullptr;
    FileIO* logStream = nullptr;
    TranslationSettings settings;
    // Null unless the conversion wants to know where its notes came from.
    SourceMap* sourceMap = nullptr;
    // The text of the note being added (set by the expander for each note,
    // also for notes it plays again).
    SourceSpan noteSource;

    // Score-wide.
    // From the settings (reset, na_parse): quarter notes per minute, and the
    // intensity 0.0 .. 1.0, carried over between sequences.
    uint16_t scoreTempo = 0;
    float currentIntensity = 0.0f;
    uint8_t currentChannel = 15;
    // The key signature in force (sharps above 0, flats below).
    int8_t keySignature = 0;
    MString keyName;
    // For the hint about a note written without a sign its key signature
    // has: the first such note under each key signature (by the signs'
    // count, -7 .. 7), and the notes the score writes with a sharp and with a
    // flat (bits by pitch class of the letter). Told at the end of the score,
    // unless the score also writes a note the key signature alters with the
    // sign: its writer knows that notes sound as written.
    struct KeyHint {
        uint32_t order = 0; // 0: none yet; otherwise 1 + the candidates before it
        int8_t noteName = 0;
        MString keyName;
        ScorePlace place;
    };
    KeyHint keyHints[15];
    uint32_t keyHintCount = 0;
    uint16_t sharpened = 0;
    uint16_t flattened = 0;
    std::vector<TagRecord> tagStack; // newest at the back
    bool fermataWarned = false;      // the warning of a factor of 0 or less is on the log
    MidiTrackChunk ornamentPattern;  // notes collected inside an ornament range

    // The current track, its events still to come and the size limits.
    TrackWriter writer{logStream, sourceMap};
    // Whether a sequence is open (begun and not yet ended).
    bool sequenceOpen = false;
};

// The one translator state of the process.
TranslatorState& translatorState();
