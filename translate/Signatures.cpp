// Time and key signatures: "\meter" and "\key".
#include "translate/TagActions.h"
#include "translate/Translator.h"

#include "base/KeyNames.h"
#include "midi/MetaEvents.h"
#include "reader/Reader.h"

#include <cstring>
#include <memory>

namespace tagwork {

void applyMeter(MidiTranslator& t) {
    // n/m: n before the first "/", m after it.
    const MString text = tagargs::text(1);
    const unsigned long slash = text.indexOf('/');
    const int32_t n = slash == 0 ? 0 : tagargs::integerFrom(text, 0);
    const int32_t m = tagargs::integerFrom(text, slash + 1);

    // "C", "4:4" or "4": the beats and the note value need a slash between
    // them.
    if (std::strchr(text.c_str(), '/') == nullptr) {
        t.logText("Meter '");
        t.logText(text);
        t.logText("' is not written n/m: no time signature is written\n");
        return;
    }

    // The numerator is one data byte, and a bar of no beats means nothing:
    // a meter that cannot be written is left out rather than wrapped into
    // another one.
    if (n < 1 || n > 255) {
        t.logText("Meter '");
        t.logText(text);
        t.logText("': the numerator lies outside 1..255, no time signature is written\n");
        return;
    }

    // The file states the denominator as a power of two; another one is
    // written as the nearest lower power.
    unsigned char power = 0;
    if (m < 1) {
        t.logText("Meter '");
        t.logText(text);
        t.logText("': the denominator is no note value, 1 is written\n");
    } else {
        while ((m >> (power + 1)) != 0)
            ++power;
        if (m != (1L << power)) {
            t.logText("Meter '");
            t.logText(text);
            t.logText("': the denominator is no power of two, ");
            t.logText(MString(1L << power));
            t.logText(" is written\n");
        }
    }
    if (m >= 1)
        meterForBarChecks(n, m);
    // A click every quarter note (24 MIDI clocks), 8 32nd notes to the
    // quarter note.
    t.writeNow(TimeSignature{static_cast<unsigned char>(n), power, 24, 8}.event());
}

void applyKey(MidiTranslator& t) {
    signed char count = 0;
    unsigned char minor = 0;
    if (argumentKind(1) == 'i') {
        const int32_t v = argumentInt(1);
        if (v >= -7 && v <= 7) {
            count = static_cast<signed char>(v);
        } else {
            t.logText("Key signature ");
            t.logText(MString(long(v)));
            t.logText(" lies outside -7..7: C major is written\n");
        }
    } else {
        const MString name = tagargs::text(1);
        const KeyName* found = findKeyName(name);
        if (found) {
            count = found->count;
            minor = found->minor;
        } else {
            t.logText("Unknown key '");
            t.logText(name);
            t.logText("': C major is written\n");
        }
    }
    TranslatorState& s = t.state();
    s.keySignature = count;
    if (argumentKind(1) == 'i') {
        s.keyName = MString(long(count < 0 ? -count : count));
        s.keyName += MString(count < 0 ? " flats" : " sharps");
    } else {
        s.keyName = tagargs::text(1);
    }
    t.writeNow(KeySignature{count, minor}.event());
}

} // namespace tagwork
