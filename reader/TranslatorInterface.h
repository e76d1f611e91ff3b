// The operations that the score reader calls while it parses a score. The
// translator to MIDI implements them; tests put a recorder in its place so an
// action stream can be checked without MIDI.
//
// Times and durations are exact fractions of a whole note (a quarter note is
// 1/4), passed as numerator and denominator.
#pragma once

#include <cstdint>

// A piece of the score's text: byte offsets [begin, end) into the text as the
// scanner holds it (carriage returns removed).
struct SourceSpan {
    uint32_t begin = 0;
    uint32_t end = 0;

    friend bool operator==(const SourceSpan& a, const SourceSpan& b) {
        return a.begin == b.begin && a.end == b.end;
    }
};

class TranslatorInterface {
public:
    virtual ~TranslatorInterface() = default;

    virtual void beginScore() = 0;
    virtual void endScore() = 0;
    virtual void beginSequence() = 0;
    virtual void endSequence() = 0;
    // noteName 0..11 (c = 0), or -1 for a rest; octave 1 holds middle c;
    // accidentals is the sum of the signs (+1 per sharp, -1 per flat).
    virtual void addNote(int noteName, int octave, int accidentals, int32_t durNum, int32_t durDen,
                         int dots, int32_t timeNum, int32_t timeDen) = 0;
    // name includes the leading backslash; tagId is the number after ':' or 0.
    virtual void beginTag(const char* name, int32_t tagId, int32_t timeNum, int32_t timeDen) = 0;
    // The tag's arguments are complete; read them through the ScoreReader's
    // argument accessors (argumentKind, argumentInt, ...), numbered from 1.
    virtual void applyTag(int argCount) = 0;
    virtual void endTag(int32_t timeNum, int32_t timeDen, int32_t lastNum, int32_t lastDen) = 0;
    // A bar line of the score, at the time it closes a bar (not one at the
    // start, nor the second of "||"). Only a target that writes notation
    // needs it: where the written bars stand (an upbeat before the first).
    virtual void barLine(int32_t timeNum, int32_t timeDen) {
        (void)timeNum;
        (void)timeDen;
    }
    // A chord symbol written as an event ("Am7"/2): its text without the
    // quotes, its length and its time, as for a note. A target that does not
    // play chord symbols hears a rest of the symbol's length.
    virtual void addChordSymbol(const char* symbol, int32_t durNum, int32_t durDen, int dots,
                                int32_t timeNum, int32_t timeDen) {
        (void)symbol;
        addNote(-1, 1, 0, durNum, durDen, dots, timeNum, timeDen);
    }
    // Where notes may go directly until the next call of any other
    // operation: a layer in front of another that would only pass them on
    // unchanged names what the layer behind it names, so that a note skips
    // the hops. Asked again after every other call, as that may change it.
    virtual TranslatorInterface& noteReceiver() { return *this; }
};
