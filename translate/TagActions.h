// The tag side of the translator: which tag a name stands for, how its
// arguments are read, and the actions of the tags that do more than set a
// flag (dynamics and tempo, repeats, key and meter, ornaments).
#pragma once

#include "base/MString.h"
#include "expand/ArgumentValues.h"
#include "expand/TagTable.h"
#include "reader/Fraction.h"

#include <cstdint>
#include <string>

class MidiTranslator;

struct TagRecord;

// What a tag does when it begins, once its arguments are read (the clock
// stands at the tag's place), and when its range ends (at once for a tag
// without a range; the clock stands at the end).
using TagStart = void (*)(MidiTranslator& t, TagRecord& tag, int argCount);
using TagEnd = void (*)(MidiTranslator& t, const TagRecord& tag, Fraction end);

// What the translator does for a tag of the tag table (expand/TagTable.h):
// nothing for a tag the expander carries out itself, which never reaches it.
struct TagActions {
    TagStart start = nullptr; // nullptr: nothing happens
    TagEnd end = nullptr;     // nullptr: nothing happens
};
TagActions tagActions(Tag tag);

namespace tagargs {

// The tempo in quarter notes per minute of a tempo text "x/y=n"
// ((x * 4 * n) / y). False, with a message on the log, when the text gives
// no usable tempo (a note value with denominator 0, or a tempo outside
// 1..65535 quarter notes per minute).
bool tempoFromText(MidiTranslator& t, const MString& text, uint16_t& tempo);

} // namespace tagargs

namespace tagwork {

// Writes a meta event of the given type with text as its content at the
// clock.
void writeText(MidiTranslator& t, unsigned char type, const MString& text);
// Writes the message on the log, then throws
// ErrorId::TagArgument.
[[noreturn]] void fail(MidiTranslator& t, const char* message,
                       const std::string& hint = std::string());
// "Warning: <text> (line L, char C)\n" on the log for the tag being applied,
// then the hint; kind counts against the flood limit.
void warnAtTag(const char* kind, const std::string& text, const std::string& hint);
// message (a whole line) on the log for the tag being applied, then the hint
// "at line L, char C: <advice>" that says where the tag stands.
void noteAtTag(const char* kind, const std::string& message, const std::string& advice);

// Dynamics and tempo (Dynamics.cpp).
void applyIntensity(MidiTranslator& t, int argCount);
void applyTempo(MidiTranslator& t, int argCount);
// The target tempo of an accelerando or ritardando start or end from
// argument 2, or -1 when there is none (or it is unusable).
int32_t rampTargetTempo(MidiTranslator& t, int argCount);
// The ramps at the end of a stretch; rising is true for a crescendo or an
// accelerando.
void intensityRamp(MidiTranslator& t, float target, bool rising);
void tempoRamp(MidiTranslator& t, int32_t target, bool rising);

// Repeats (Repeats.cpp).
void repeatBegin(MidiTranslator& t, int argCount);
void repeatEnd(MidiTranslator& t, int argCount);

// Time and key signatures (Signatures.cpp).
void applyMeter(MidiTranslator& t);
void applyKey(MidiTranslator& t);

// Ornaments (Ornaments.cpp).
// kind is the ornament the range collects (kOrnamentTrill ...).
void ornamentBegin(MidiTranslator& t, uint8_t kind, int argCount);
void ornamentEnd(MidiTranslator& t);

} // namespace tagwork
