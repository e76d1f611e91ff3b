// The tag side of the translator: which tag a name stands for, how its
// arguments are read, and the actions of the tags that do more than set a
// flag (dynamics and tempo, repeats, key and meter, ornaments).
#pragma once

#include "base/MString.h"

#include <cfloat>
#include <cstdint>

class MidiTranslator;

enum class TagKind {
    Intens,
    Cresc,
    Dim,
    CrescBegin,
    DimBegin,
    CrescEnd,
    DimEnd,
    Instr,
    Tempo,
    Accel,
    Rit,
    AccelBegin,
    RitBegin,
    AccelEnd,
    RitEnd,
    Staff,
    Alter,
    Tie,
    Stacc,
    Accent,
    Marcato,
    Ten,
    Slur,
    Trill,
    Mordent,
    Turn,
    Grace,
    Trem,
    Fermata,
    Cue,
    RepeatBegin,
    RepeatEnd,
    Meter,
    Key,
    Oct,
    Text,
    Title,
    Composer,
    Mark,
    Unsupported,
    Unknown,
};

// The tag a name (with its backslash, compared exactly) stands for.
TagKind tagKind(const char* name);

namespace tagargs {

// Arguments as the tags read them, numbered from 1. An argument of another
// kind than the one asked for reads as the empty text or as 0.
MString text(int n);
int32_t integer(int n);
// A decimal or an integer argument as a number.
double number(int n);

// v in single precision; a value beyond its range becomes the largest float
// of its sign, where a plain conversion would be undefined.
inline float singlePrecision(double v) {
    if (v > FLT_MAX)
        return FLT_MAX;
    if (v < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(v);
}

// strtol(text, base 10) of the text from position pos on, with 32-bit
// values: a number beyond them reads as the nearest 32-bit value, as strtol
// gives it with a 32-bit long. 0 when pos lies beyond the text.
int32_t integerFrom(const MString& text, unsigned long pos);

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
// Writes the message on the log, then throws Exception 1111.
[[noreturn]] void fail(MidiTranslator& t, const char* message);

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
void ornamentBegin(MidiTranslator& t, TagKind kind, int argCount);
void ornamentEnd(MidiTranslator& t);

} // namespace tagwork
