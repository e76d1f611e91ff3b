// Notes, rests and chord members: a note-on where the note starts, a note-off
// where it stops sounding, shaped by the articulation, tie, tremolo and
// ornament state of the sequence.
#include "translate/Translator.h"

#include "base/Exception.h"
#include "base/Format.h"
#include "reader/Reader.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// Whether plain notes take the shortcut (writePlainNotesDirectly).
bool plainNotesDirectly = true;

// The notes a key signature alters, in the order the signs are added: sharps
// on f c g d a e h, flats on h e a d g c f.
constexpr int kSharpOrder[7] = {5, 0, 7, 2, 9, 4, 11};
constexpr int kFlatOrder[7] = {11, 4, 9, 2, 7, 0, 5};
const char* const kLetters[12] = {"c", "", "d", "", "e", "f", "", "g", "", "a", "", "h"};

// The notes (bits by pitch class) that each key signature alters, from 7
// flats to 7 sharps.
struct AlteredNotes {
    uint16_t notes[15] = {};
    constexpr AlteredNotes() {
        for (int k = -7; k <= 7; ++k)
            for (int i = 0; i < (k < 0 ? -k : k); ++i)
                notes[k + 7] |= uint16_t(1u << (k < 0 ? kFlatOrder : kSharpOrder)[i]);
    }
};
constexpr AlteredNotes kAltered;

uint16_t alteredBy(int keySignature) {
    return kAltered.notes[std::clamp(keySignature, -7, 7) + 7];
}

// Notes sound as written, which surprises whoever expects the key signature
// to apply. Remembered: the notes written with a sign, and the first note
// under each key signature written without a sign that key has.
void noteAgainstKeySignature(TranslatorState& s, int noteName, int accidentals) {
    if (accidentals > 0) {
        s.sharpened |= uint16_t(1u << noteName);
    } else if (accidentals < 0) {
        s.flattened |= uint16_t(1u << noteName);
    } else if (s.keySignature != 0) {
        TranslatorState::KeyHint& hint = s.keyHints[std::clamp<int>(s.keySignature, -7, 7) + 7];
        if (hint.order == 0 && (alteredBy(s.keySignature) >> noteName & 1u) != 0) {
            hint.order = ++s.keyHintCount;
            hint.noteName = static_cast<int8_t>(noteName);
            hint.keyName = s.keyName;
            hint.place = notePlace();
        }
    }
}

// Adds event to the pattern of the ornament being collected.
void collectIntoOrnament(TranslatorState& s, std::unique_ptr<MidiMessage> event) {
    if (s.sourceMap)
        s.sourceMap->placed(event.get(), s.ornamentPattern, s.ornamentPattern.size());
    s.ornamentPattern.push_back(std::move(event));
}

} // namespace

// Told once per score, at the note it is about: the first of those notes
// whose key signature's altered notes the score never writes with the sign
// (a score with an f# in it knows that its f in D is meant).
void MidiTranslator::hintKeySignature() {
    const TranslatorState& s = state_;
    int keySignature = 0;
    const TranslatorState::KeyHint* first = nullptr;
    for (int k = -7; k <= 7; ++k) {
        const TranslatorState::KeyHint& hint = s.keyHints[k + 7];
        const uint16_t withSign = k > 0 ? s.sharpened : s.flattened;
        if (hint.order != 0 && (alteredBy(k) & withSign) == 0 &&
            (first == nullptr || hint.order < first->order)) {
            first = &hint;
            keySignature = k;
        }
    }
    if (first == nullptr)
        return;
    const std::string letter = kLetters[first->noteName];
    const bool sharps = keySignature > 0;
    reportLog("key signature",
              "Warning: " + letter + " is played as written, without the " +
                  (sharps ? "sharp" : "flat") + " that the key signature of " +
                  first->keyName.c_str() + " has (" + placeText(first->place) + ")\n",
              "\\key only writes the key signature into the file; notes sound as written: write " +
                  letter + (sharps ? "#" : "&") + " to play the " + (sharps ? "sharp" : "flat") +
                  " (this is said once per score)",
              first->place);
}

// A note goes through its stages in turn: its key, velocity and written
// length; the hold of a fermata; where its note-on goes (an ornament's
// pattern, the decoration of a waiting ornament, a tie it continues, the
// track); how long it sounds; the strikes of a tremolo; where its note-off
// goes.
void MidiTranslator::addNote(int noteName, int octave, int accidentals, int32_t durNum,
                             int32_t durDen, int dots, int32_t timeNum, int32_t timeDen) {
    TranslatorState& s = state_;
    advanceTime(timeNum, timeDen, false);

    // A rest, a silent note, or a note without a length (its denominator is
    // 0) only moves the clock; a waiting ornament stays for the next note.
    if (noteName == -1 || s.cueActive || durDen == 0)
        return;
    NoteSound sound = soundOf(noteName, octave, accidentals, durNum, durDen, dots);
    if (soundsAsWritten()) {
        addPlainNote(sound);
        return;
    }
    const NoteRoute route = routeOf(sound.key);
    // The note-on's values, checked by its setters. Most note-ons go into
    // the track as their bytes; an object is made only for an ornament.
    MidiNoteOn on;
    on.setDelay(MidiDelay(s.elapsedTicks));
    if (!route.collecting)
        s.elapsedTicks = 0;
    on.setChannel(s.currentChannel);
    on.setKey(sound.key);
    on.setDynamic(sound.velocity);
    if (s.fermataActive)
        holdFermata(sound, route);

    startNote(on, sound, route);
    std::unique_ptr<MidiNoteOff> off = noteOffOf(sound, route);
    if (s.tremoloActive && !route.collecting && s.tremoloDivision != 0)
        strikeTremolo(*off, sound, route, durDen);
    endNote(std::move(off), sound, route);
    if (route.playsOrnament)
        s.ornamentPending = kOrnamentNone;
}

// The shortcut for the common note, with nothing in the sequence's state
// to shape it: no tie, ornament, fermata or tremolo, outside a chord track. Its note-on goes into
// the track and its note-off into the queue as their bytes, with the checks
// and in the order the stages above take (writePlainNotesDirectly(false)
// sends every note through the stages, for the checks that compare both
// ways).
void writePlainNotesDirectly(bool direct) {
    plainNotesDirectly = direct;
}

bool MidiTranslator::soundsAsWritten() const {
    const TranslatorState& s = state_;
    return plainNotesDirectly && !s.tieActive && s.heldNoteOff.empty() && !s.fermataActive &&
           !s.tremoloActive && s.ornamentCollect == kOrnamentNone &&
           s.ornamentPending == kOrnamentNone && s.chordParts == 0;
}

void MidiTranslator::addPlainNote(const NoteSound& sound) {
    TranslatorState& s = state_;
    const MidiDelay start(s.elapsedTicks); // ID 10 beyond what a delta time holds
    s.elapsedTicks = 0;
    const unsigned char channel = s.currentChannel;
    s.writer.append(TrackEvent{start.value(), static_cast<unsigned char>(0x90 | channel), sound.key,
                               sound.velocity, nullptr},
                    s.sourceMap ? &s.noteSource : nullptr);
    const MidiDelay sounds(scaleTicks(sound.length, s.durationFactor));
    s.writer.queue(TrackEvent{sounds.value(), static_cast<unsigned char>(0x80 | channel), sound.key,
                              sound.velocity, nullptr});
}

MidiTranslator::NoteSound MidiTranslator::soundOf(int noteName, int octave, int accidentals,
                                                  int32_t durNum, int32_t durDen, int dots) {
    TranslatorState& s = state_;
    const bool drum = s.drumParts > 0;
    if (!drum && s.chordParts == 0)
        noteAgainstKeySignature(s, noteName, accidentals);

    const int64_t key =
        48 + 12 * (int64_t(octave) + (drum ? 0 : s.octaveShift)) + noteName + accidentals;
    if (key < 0 || key > 127)
        throw Exception(ErrorId::Key);

    const double v = 127.0 * double(s.currentIntensity) * double(s.velocityFactor);
    // Truncated toward zero: only a value of -1 or less is below 0.
    if (v <= -1.0)
        throw Exception(ErrorId::Velocity);

    // The full written length; each dot adds half of the previous term.
    int64_t term = ticks(durNum, durDen);
    int64_t written = term;
    for (int dot = 0; dot < dots && term != 0; ++dot) {
        term /= 2;
        written += term;
    }
    NoteSound sound;
    sound.key = static_cast<unsigned char>(key);
    sound.velocity = v < 127.0 ? static_cast<unsigned char>(v) : 127;
    sound.length = clampTicks(written);
    return sound;
}

// The music after a held note waits for the hold (or, after a shortened
// note, comes sooner). The change begins once the clock leaves the note's
// start, so that every member of a held chord starts with the first one and
// what follows the chord moves by the hold of its longest note.
void MidiTranslator::holdFermata(NoteSound& sound, const NoteRoute& route) {
    TranslatorState& s = state_;
    const int64_t extra = fermataExtra(sound.length);
    if (route.collecting)
        s.elapsedTicks = clampTicks(extra);
    else if (std::llabs(extra) > std::llabs(s.fermataHold))
        s.fermataHold = extra;
    sound.length = clampTicks(int64_t(sound.length) + extra);
}

// A note collected into an ornament belongs to the ornament's pattern even
// inside a tie: it neither continues the tie nor replaces its held note-off.
// A note continues a tie when the tie already holds a note of its key on its
// channel that no note at its own time has continued; a note of another key
// (a tied chord, or a tie written over two pitches), or a key a chord holds
// twice, is struck and held as well, so that every note the tie starts
// also ends with it. A note that continues a tie makes no attack, so no
// ornament is played on it (the ornament waits for the next attacked note),
// and a note being collected is no main note for a waiting ornament.
MidiTranslator::NoteRoute MidiTranslator::routeOf(unsigned char key) {
    TranslatorState& s = state_;
    NoteRoute route;
    route.collecting = s.ornamentCollect != kOrnamentNone;
    route.held = s.heldNoteOff.size();
    if (!route.collecting) {
        for (std::size_t i = 0; i < s.heldNoteOff.size(); ++i) {
            const MidiNoteOff& off = *s.heldNoteOff[i].off;
            const Fraction& joined = s.heldNoteOff[i].joined;
            const bool joinedNow =
                joined.den != 0 &&
                compareFractions(joined.num, joined.den, s.clockTime.num, s.clockTime.den) == 0;
            if (off.key() == key && off.channel() == s.currentChannel && !joinedNow) {
                route.held = i;
                break;
            }
        }
    }
    route.continuesTie = route.held != s.heldNoteOff.size();
    route.playsOrnament =
        s.ornamentPending != kOrnamentNone && !route.continuesTie && !route.collecting;
    return route;
}

void MidiTranslator::startNote(const MidiNoteOn& on, const NoteSound& sound,
                               const NoteRoute& route) {
    TranslatorState& s = state_;
    const SourceSpan* source = s.sourceMap ? &s.noteSource : nullptr;
    auto onObject = [&on, &s, source]() {
        auto object = std::make_unique<MidiNoteOn>(on);
        if (source)
            s.sourceMap->noteOn(object.get(), *source);
        return object;
    };
    if (route.playsOrnament) {
        playOrnament(onObject(), sound.length);
    } else if (route.continuesTie) {
        auto tie = std::make_unique<MidiMetaEvent>();
        tie->setType(MidiMetaEvent::typeText);
        tie->setContent(MString("tie"));
        tie->setDelay(on.delay());
        appendEvent(std::move(tie));
    } else if (route.collecting) {
        collectIntoOrnament(s, onObject());
    } else if (s.chordParts > 0 && on.delay().value() > 0 && !s.writer.pending().empty()) {
        // The notes of a chord track follow the articulation exactly: a
        // note-on written directly leaves the pending note-offs counting
        // from the event before it, which would hold a comp's bass on by
        // the gap before every later beat. Written through the queue, the
        // note-on brings them nearer by its delay, so each ends where its
        // own length puts it (the file is otherwise the same).
        s.writer.queue(onObject());
        s.writer.writeDue(on.delay().value());
    } else {
        s.writer.append(TrackEvent::of(on), source);
    }
}

std::unique_ptr<MidiNoteOff> MidiTranslator::noteOffOf(const NoteSound& sound,
                                                       const NoteRoute& route) {
    TranslatorState& s = state_;
    uint32_t off = scaleTicks(sound.length, s.durationFactor);
    if (route.collecting && s.ornamentArg >= 1)
        off = clampTicks(int64_t(ticksPerQuarter()) * 4 / s.ornamentArg);
    // A decoration that lasts longer than the main note sounds must not put
    // the main note's end before its start.
    if (route.playsOrnament && off < s.ornamentMainStart)
        off = s.ornamentMainStart;
    auto noteOff = std::make_unique<MidiNoteOff>();
    noteOff->setDelay(MidiDelay(off));
    noteOff->setChannel(s.currentChannel);
    noteOff->setKey(sound.key);
    noteOff->setDynamic(sound.velocity);
    return noteOff;
}

// Tremolo: the note is cut every step ticks and struck again one tick later,
// up to its own end. Notes collected into an ornament are not played here,
// so they are not repeated either.
void MidiTranslator::strikeTremolo(const MidiNoteOff& noteOff, const NoteSound& sound,
                                   const NoteRoute& route, int32_t durDen) {
    TranslatorState& s = state_;
    const uint32_t off = noteOff.delay().value();
    const uint64_t step = s.tremoloDivision > 0
                              ? uint64_t(uint32_t(durDen)) * off / uint32_t(s.tremoloDivision)
                              : off / 4;
    // Inside a tie the note ends with the tie's range, no earlier than its
    // written end: the cuts stop there, so that none falls after the tie's
    // note-off.
    const uint32_t end = s.tieActive && sound.length < off ? sound.length : off;
    if (step == 0 || step >= end)
        return;
    const uint64_t strikes = (uint64_t(end) - 1) / step;
    // The cuts, the strikes and the note-off.
    TrackWriter::Reservation room = ensureRoom(2 * strikes + 1);
    MidiNoteOn strike;
    strike.setChannel(s.currentChannel);
    strike.setKey(sound.key);
    strike.setDynamic(sound.velocity);
    // After a decoration the note starts late: it is cut only once it
    // sounds.
    const uint64_t first = route.playsOrnament ? (s.ornamentMainStart / step + 1) * step : step;
    // A cut at first, first + step, ... below end, each struck again a tick
    // later: made one by one as they fall due, however many there are.
    room.queueSeries(noteOff, strike, first, step, end, s.sourceMap ? &s.noteSource : nullptr);
}

void MidiTranslator::endNote(std::unique_ptr<MidiNoteOff> noteOff, const NoteSound& sound,
                             const NoteRoute& route) {
    TranslatorState& s = state_;
    const Fraction joinedAt = sound.length > 0 ? s.clockTime : Fraction{0, 0};
    if (route.collecting) {
        collectIntoOrnament(s, std::move(noteOff));
    } else if (route.continuesTie) {
        s.heldNoteOff[route.held].off = std::move(noteOff);
        s.heldNoteOff[route.held].joined = joinedAt;
    } else if (s.tieActive) {
        TranslatorState::HeldNote note{std::move(noteOff), joinedAt, std::nullopt};
        if (route.playsOrnament)
            note.lateStart = s.writer.pending().written() + s.ornamentMainStart;
        s.heldNoteOff.push_back(std::move(note));
    } else {
        queuePending(std::move(noteOff));
    }
}

int64_t MidiTranslator::fermataExtra(uint32_t length) {
    TranslatorState& s = state_;
    const float factor = s.settings.fermataFactor;
    const double extra = double(length) * (double(factor) - 1.0);
    if (!(extra < 0.0)) // longer, or a factor that is not a number: as before
        return truncateTicks(extra);
    if (factor <= 0.0f) {
        // No note can last less than no time, and the clock cannot go back.
        if (!s.fermataWarned) {
            s.fermataWarned = true;
            logText(formatText("Fermata factor %g leaves the held notes no time: they end where "
                               "they begin\n",
                               double(factor))
                        .c_str());
        }
        return -int64_t(length);
    }
    return static_cast<int64_t>(extra); // toward zero: above -length
}
