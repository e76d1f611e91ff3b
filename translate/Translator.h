// MidiTranslator: turns the reader's parse actions into the events of a Midi.
//
// The state lives in the process-wide TranslatorState; a MidiTranslator is a
// thin handle on it, so that na_parse, tests and fuzzers can make one
// wherever they need it.
//
// The events of the current track are written by the state's TrackWriter,
// which keeps the track within what a MIDI file can hold.
#pragma once

#include "expand/ExpansionTarget.h"
#include "translate/TranslatorState.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class MidiMessage;
class MidiNoteOn;

// Whether a note with nothing in the sequence's state to shape it goes into
// the track by the shortcut (true, the default) or through every stage of a
// note; every conversion until it is changed again translates this way. A
// score gives the same file either way: tests and a fuzz target compare the
// two.
void writePlainNotesDirectly(bool direct);

class MidiTranslator : public ExpansionTarget {
public:
    MidiTranslator();

    // The reader's operations.
    void beginScore() override;
    void endScore() override;
    void beginSequence() override;
    void endSequence() override;
    void addNote(int noteName, int octave, int accidentals, int32_t durNum, int32_t durDen,
                 int dots, int32_t timeNum, int32_t timeDen) override;
    void beginTag(const char* name, int32_t tagId, int32_t timeNum, int32_t timeDen) override;
    // The tag table (Tags.cpp).
    void applyTag(int argCount) override;
    // The end of a tag or of its range (Tags.cpp).
    void endTag(int32_t timeNum, int32_t timeDen, int32_t lastNum, int32_t lastDen) override;

    TranslatorState& state() { return state_; }
    const TranslatorState& state() const { return state_; }

    // Ticks per quarter note of the current sequence: the division, or with
    // multiple tempi division x scoreTempo / sequenceTempo (a tempo of 0 is
    // taken as no change).
    uint32_t ticksPerQuarter() const;
    // T(num/den) = ticksPerQuarter() x 4 x num / den, truncated toward zero,
    // in 64 bits; 0 when den is 0.
    int64_t ticks(int32_t num, int32_t den) const { return ticksAt(num, den, ticksPerQuarter()); }
    static int64_t ticksAt(int32_t num, int32_t den, uint32_t perQuarter);
    // A tick count cut into 0 .. UINT32_MAX (a delta time beyond 2^28 - 1
    // is then refused by MidiDelay with ID 10).
    static uint32_t clampTicks(int64_t ticks);
    // A tick count truncated toward zero and held within 0 .. UINT32_MAX.
    static uint32_t truncateTicks(double ticks);
    // (uint32_t)((float)length x factor), the sounding length in single
    // precision, held within 0 .. UINT32_MAX.
    static uint32_t scaleTicks(uint32_t length, float factor);

    // Moves the clock to num/den and writes every pending event that is due
    // (every one when flushAll is set).
    void advanceTime(int32_t num, int32_t den, bool flushAll);
    // Writes event at the clock: its delay becomes elapsedTicks, which
    // becomes 0. Pending events keep their delta times.
    void writeNow(std::unique_ptr<MidiMessage> event);
    // Appends event to the current track with the delay it has.
    void appendEvent(std::unique_ptr<MidiMessage>&& event) {
        state_.writer.append(std::move(event));
    }
    // Queues event; its delay counts from the last written event.
    void queuePending(std::unique_ptr<MidiMessage>&& event) {
        state_.writer.queue(std::move(event));
    }
    // Fails (message on the log, Exception 10) unless the current track,
    // with the events pending, can take count more events; they are queued
    // through the reservation.
    TrackWriter::Reservation ensureRoom(uint64_t count) { return state_.writer.reserve(count); }
    // A mark of the current track: the number of events it holds.
    std::size_t takeMark() const { return state_.writer.size(); }

    // Writes text to the log stream (when there is one).
    void logText(const char* text) override;
    // Through the diagnostics, with its place and hint, as the translator's
    // own warnings.
    void warn(const char* kind, const std::string& message, const std::string& hint,
              ScorePlace place) override;

    // What the expander asks: each note's text when a source map is kept,
    // and the events the conversion holds against its limit.
    bool keepsNoteSources() const override { return state_.sourceMap != nullptr; }
    void setNoteSource(const SourceSpan& source) override { state_.noteSource = source; }
    uint64_t eventsHeld() const override { return state_.writer.eventsInMemory(); }
    uint64_t eventLimit() const override { return TrackWriter::kMaxScoreEvents; }
    // 60000000 / quartersPerMinute, the length of a quarter note in
    // microseconds; a tempo of 0 gives the slowest tempo a MIDI file can
    // state (0xFFFFFF).
    static uint32_t microsecondsPerQuarter(uint32_t quartersPerMinute);

    // Plays the waiting ornament before the main note whose note-on is on
    // (delay = elapsedTicks) and whose length is length ticks (Ornaments.cpp):
    // writes the ornament's first event, queues the rest and then on.
    void playOrnament(std::unique_ptr<MidiNoteOn> on, uint32_t length);

    // Ends the notes that sound in the open sequence (pending events and a
    // held tie note-off are written) after the reader stopped early.
    void closeOpenSequence();

    // Ends the notes a tie holds: each note-off at the clock, written at once
    // or (queued) put among the pending events there; a note whose decorated
    // start still waits among the pending events ends right behind it.
    void releaseHeldNotes(bool queued);

private:
    // A note's stages (Notes.cpp), in the order addNote takes them.
    struct NoteSound {
        unsigned char key = 0;
        unsigned char velocity = 0;
        uint32_t length = 0; // the written length in ticks, a fermata's hold included
    };
    struct NoteRoute {
        bool collecting = false;    // into the pattern of the ornament being read
        bool continuesTie = false;  // the tie holds a note of its key: no attack
        std::size_t held = 0;       // ... that note's place among the held notes
        bool playsOrnament = false; // the main note of the ornament waiting
    };
    // The warning about a note written without a sign of its key
    // signature, at the end of the score (Notes.cpp).
    void hintKeySignature();
    // The key, velocity and written length; fails on a key or velocity out
    // of range.
    NoteSound soundOf(int noteName, int octave, int accidentals, int32_t durNum, int32_t durDen,
                      int dots);
    // Whether the note takes the shortcut past the stages, addPlainNote.
    bool soundsAsWritten() const;
    void addPlainNote(const NoteSound& sound);
    void holdFermata(NoteSound& sound, const NoteRoute& route);
    NoteRoute routeOf(unsigned char key);
    void startNote(const MidiNoteOn& on, const NoteSound& sound, const NoteRoute& route);
    // The note-off, at the delay the note sounds for.
    std::unique_ptr<MidiNoteOff> noteOffOf(const NoteSound& sound, const NoteRoute& route);
    void strikeTremolo(const MidiNoteOff& noteOff, const NoteSound& sound, const NoteRoute& route,
                       int32_t durDen);
    void endNote(std::unique_ptr<MidiNoteOff> noteOff, const NoteSound& sound,
                 const NoteRoute& route);

    // The ticks a fermata adds to a note of length ticks: length x (factor
    // - 1), truncated toward zero. A factor below 1 shortens the note (the
    // result is negative), one of 0 or less to no length at all (-length,
    // with a warning on the log once per conversion).
    int64_t fermataExtra(uint32_t length);
    // Starts the delay of the notes held by a fermata: elapsedTicks takes
    // in fermataHold.
    void releaseFermataHold();

    TranslatorState& state_;
};
