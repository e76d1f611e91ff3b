// Loudness and tempo: "\intens" and "\tempo" at a point, and the crescendo,
// diminuendo, accelerando and ritardando ramps that rewrite the events of a
// stretch once it is over.
#include "translate/TagActions.h"
#include "translate/Translator.h"

#include "base/Exception.h"
#include "midi/ChannelMessages.h"
#include "midi/MetaEvents.h"
#include "reader/Reader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// A tempo text that gives no tempo, with the tag written as it would work. A
// number alone is taken for the quarter notes a minute it most likely means.
void logUnusableTempo(MidiTranslator& t, const MString& text, const char* reason) {
    const std::string written = text.c_str();
    const bool number = !written.empty() && written.size() <= 5 &&
                        written.find_first_not_of("0123456789") == std::string::npos &&
                        written[0] != '0' && std::stol(written) <= 65535;
    const std::string first = argumentKind(1) == 's' ? tagargs::text(1).c_str() : "";
    const std::string tag = std::string(t.state().tagStack.back().name.c_str()) + "<\"" + first +
                            "\", \"1/4=" + (number ? written : std::string("120")) + "\">";
    tagwork::noteAtTag("tempo",
                       "Tempo '" + written + "' " + reason + ": the tempo change is ignored\n",
                       "a tempo is a note value and how many of them a minute: " + tag +
                           (number ? "" : " (120 quarter notes a minute)"));
}

// The names of the dynamics, as many as a line can show.
std::string dynamicNames(const std::list<Dynamic>& dynamics) {
    constexpr int kShown = 12;
    std::string names;
    int count = 0;
    for (const Dynamic& d : dynamics) {
        if (count == kShown) {
            names += ", ...";
            break;
        }
        names += (count++ == 0 ? "" : ", ") + std::string(d.name.c_str());
    }
    return names;
}

void warnUndefinedDynamic(const TranslatorState& s, const MString& name) {
    char loudness[16];
    std::snprintf(loudness, sizeof loudness, "%.2f", double(s.currentIntensity));
    const std::string define = "define it with a line such as -sd" + std::string(name.c_str()) +
                               ",0.7 in tsn2midi.cfg (examples/dynamics.cfg has ppp to fff)";
    tagwork::warnAtTag("undefined dynamic",
                       "the dynamic '" + std::string(name.c_str()) +
                           "' of \\intens is not defined: the intensity stays " + loudness,
                       s.settings.dynamics.empty()
                           ? "no dynamics are defined: " + define
                           : "the defined dynamics are " + dynamicNames(s.settings.dynamics) +
                                 "; " + define);
}

// An intensity beyond the loudest plays as the loudest; one below silence
// gives velocities that are no MIDI velocities (or silence, just below 0).
void warnIntensityOutOfRange(MidiTranslator& t, const MString& marking, double value) {
    if (value >= 0.0 && value <= 1.0) {
        return;
    }
    const bool loud = value > 1.0;
    char written[32];
    std::snprintf(written, sizeof written, "%g", value);
    const std::string name = t.state().tagStack.back().name.c_str();
    const std::string tag = name + "<\"" + marking.c_str() + "\", " + (loud ? "1.0" : "0.0") + ">";
    tagwork::warnAtTag(
        "intensity range",
        "the intensity " + std::string(written) + " of " + name + " lies " +
            (loud ? "above 1.0: it plays as 1.0 (velocity 127)" : "below 0.0 (silent)"),
        "an intensity lies between 0.0 (silent) and 1.0 (the loudest): " + tag);
}

void writeTempo(MidiTranslator& t, uint32_t quartersPerMinute) {
    t.writeNow(Tempo{MidiTranslator::microsecondsPerQuarter(quartersPerMinute)}.event());
}

// The velocity 127 x v of a ramp, which must be a MIDI velocity.
unsigned char rampVelocity(float v) {
    const float velocity = 127.0f * v;
    if (!(velocity > -1.0f && velocity < 128.0f))
        throw Exception(ErrorId::Velocity);
    return static_cast<unsigned char>(static_cast<int>(velocity));
}

// The first index of the walk from the mark (the marked event itself), or
// the track's size when there is nothing to walk.
std::size_t walkFromMarked(const TrackMark& mark, std::size_t size) {
    if (!mark || *mark == 0 || *mark > size)
        return size;
    return *mark - 1;
}

} // namespace

namespace tagargs {

bool tempoFromText(MidiTranslator& t, const MString& text, uint16_t& tempo) {
    // x/y=n: x before the first "/", y after it, n after the first "=". The
    // search gives 0 for a text without "/", and then x is 0 too.
    const unsigned long slash = text.indexOf('/');
    const int32_t wideX = slash == 0 ? 0 : integerFrom(text, 0);
    const int32_t wideY = integerFrom(text, slash + 1);
    const int32_t wideN = integerFrom(text, text.indexOf('=') + 1);
    // The three numbers are 16-bit values: one beyond is refused rather than
    // cut to its low bits, which would make an unrelated tempo (1/4=70000
    // would play at 4464).
    auto fits = [](int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; };
    if (!fits(wideX) || !fits(wideY) || !fits(wideN)) {
        logUnusableTempo(t, text, "has a number beyond 16 bits");
        return false;
    }
    const int16_t x = static_cast<int16_t>(wideX);
    const int16_t y = static_cast<int16_t>(wideY);
    const int16_t n = static_cast<int16_t>(wideN);
    if (y == 0) {
        logUnusableTempo(t, text, "has a note value with the denominator 0");
        return false;
    }
    // 32-bit arithmetic as the notation defines it, carried out in 64 bits
    // so that no intermediate value overflows.
    const int32_t beats = static_cast<int32_t>(static_cast<uint32_t>(int64_t(x) * 4 * n));
    const int64_t quarters = int64_t(beats) / y;
    if (quarters < 1 || quarters > 65535) {
        logUnusableTempo(t, text, "gives no tempo from 1 to 65535 quarter notes per minute");
        return false;
    }
    tempo = static_cast<uint16_t>(quarters);
    return true;
}

} // namespace tagargs

namespace tagwork {

void applyIntensity(MidiTranslator& t, int argCount) {
    TranslatorState& s = t.state();
    const MString name = tagargs::text(1);
    writeText(t, MidiMetaEvent::typeText, name);
    if (argCount == 2 && argumentKind(2) == 'f') {
        s.currentIntensity = tagargs::singlePrecision(argumentFloat(2));
        warnIntensityOutOfRange(t, name, argumentFloat(2));
        return;
    }
    // A name may stand in the list more than once: the last entry counts.
    bool found = false;
    for (const Dynamic& d : s.settings.dynamics)
        if (std::strcmp(d.name, name) == 0) {
            s.currentIntensity = d.intensity;
            found = true;
        }
    // A first argument of another kind has had its warning.
    if (!found && argumentKind(1) == 's')
        warnUndefinedDynamic(s, name);
}

void applyTempo(MidiTranslator& t, int argCount) {
    TranslatorState& s = t.state();
    writeText(t, MidiMetaEvent::typeText, tagargs::text(1));
    if (argCount != 2 || argumentKind(2) != 's')
        return;
    uint16_t tempo = 0;
    if (!tagargs::tempoFromText(t, tagargs::text(2), tempo))
        return;
    if (s.settings.multipleTempi) {
        // The sequence keeps a tempo of its own by the length of its ticks;
        // the tempo track's one tempo stays.
        s.sequenceTempo = tempo;
    } else {
        s.scoreTempo = tempo;
        writeTempo(t, tempo);
    }
}

int32_t rampTargetTempo(MidiTranslator& t, int argCount) {
    uint16_t tempo = 0;
    if (argCount != 2 || !tagargs::tempoFromText(t, tagargs::text(2), tempo))
        return -1;
    return tempo;
}

void intensityRamp(MidiTranslator& t, float target, bool rising) {
    TranslatorState& s = t.state();
    if (!(target >= 0.0f)) { // no target, or one that is not a number
        s.crescMark.reset();
        return;
    }
    TrackWriter& track = s.writer;
    const std::size_t size = track.size();
    const std::size_t first = walkFromMarked(s.crescMark, size);

    // The ramp starts at the event before the stretch (the marked event),
    // whose delta time counts as part of the stretch.
    uint64_t total = 0;
    for (std::size_t i = first; i < size; ++i)
        total += track.event(i).delay;

    const double from = s.currentIntensity;
    uint64_t acc = 0;
    for (std::size_t i = first; i < size; ++i) {
        const TrackEvent event = track.event(i);
        acc += event.delay;
        const unsigned char status = event.kind();
        if (status != 0x90 && status != 0x80)
            continue;
        float v = target; // a stretch without length reaches its target at once
        if (total != 0) {
            const double a = double(acc);
            const double n = double(total);
            v = tagargs::singlePrecision(rising ? (target - from) * a / n + from
                                                : from - (from - target) * a / n);
        }
        track.setDynamic(i, rampVelocity(v));
    }
    s.currentIntensity = target;
    s.crescMark.reset();
}

void tempoRamp(MidiTranslator& t, int32_t target, bool rising) {
    TranslatorState& s = t.state();
    if (target < 0) {
        s.accelMark.reset();
        return;
    }
    TrackWriter& track = s.writer;
    const std::size_t size = track.size();
    const uint32_t basis = s.sequenceTempo;
    if (basis == 0) {
        t.logText("No tempo to start the accelerando or ritardando from: only the target tempo "
                  "is written\n");
    } else if (s.accelMark) {
        // The events after the mark; all of the track when it was empty.
        const std::size_t first = *s.accelMark < size ? *s.accelMark : size;
        uint64_t total = 0;
        for (std::size_t i = first; i < size; ++i)
            total += track.event(i).delay;
        uint64_t acc = 0;
        for (std::size_t i = first; total != 0 && i < size; ++i) {
            const uint32_t delta = track.event(i).delay;
            acc += delta;
            // The tempo reached at the event's end stretches or shrinks its
            // delta time by basis / q.
            const double a = double(acc);
            const double n = double(total);
            const float q = rising ? static_cast<float>((double(target) - basis) * a / n + basis)
                                   : static_cast<float>(basis - (double(basis) - target) * a / n);
            track.setDelay(i, MidiDelay(MidiTranslator::truncateTicks(double(delta) * basis / q)));
        }
    }
    writeTempo(t, static_cast<uint32_t>(target));
    s.accelMark.reset();
}

} // namespace tagwork
