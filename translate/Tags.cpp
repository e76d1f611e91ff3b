// What each tag of the tag table does in the translator: its action where it
// begins and where its range ends, and the check of its arguments.
#include "translate/TagActions.h"
#include "translate/Translator.h"

#include "base/Exception.h"
#include "midi/ChannelMessages.h"
#include "midi/MetaEvents.h"
#include "reader/Reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// The message "text" + name, with its hint, counted under kind.
void logTagName(const char* text, const MString& name, const std::string& hint) {
    reportLog(text, std::string(text) + name.c_str() + "\n", hint, tagPlace());
}

// Whether an instrument text names its program as "MIDI n".
bool isProgramText(const char* text) {
    const char* midi = std::strstr(text, "MIDI ");
    if (!midi) {
        return false;
    }
    const char* number = midi + 5;
    if (*number == '+' || *number == '-') {
        ++number;
    }
    return *number >= '0' && *number <= '9';
}

// The \instr tag as it names a program: with the number written in the text
// ("Program 56" is "MIDI 56"), else with an example.
std::string instrumentHint(const std::string& name, const std::string& text) {
    const std::size_t digits = text.find_first_of("0123456789");
    const std::string number =
        digits == std::string::npos
            ? std::string()
            : text.substr(digits, text.find_first_not_of("0123456789", digits) - digits);
    if (number.empty() || number.size() > 3 || std::stoi(number) > 127) {
        return "write the General MIDI program number after \"MIDI \", for example "
               "\\instr<\"Flute\", \"MIDI 73\">";
    }
    return "write the General MIDI program number after \"MIDI \": \\instr<\"" + name +
           "\", \"MIDI " + number + "\">";
}

// "\instr" program: the number after "MIDI " (or from the sixth character of
// a text without it), used as written.
void instrumentProgram(MidiTranslator& t, const MString& s) {
    const int32_t program = tagargs::integerFrom(s, s.indexOf(MString("MIDI ")) + 5);
    if (!isProgramText(s)) {
        tagwork::warnAtTag("instrument program",
                           "the instrument '" + std::string(tagargs::text(1).c_str()) +
                               "' names its program as '" + s.c_str() +
                               "', not as \"MIDI n\": program " + std::to_string(program) +
                               " is chosen",
                           instrumentHint(tagargs::text(1).c_str(), s.c_str()));
    }
    if (program < 0 || program > 127)
        throw Exception(ErrorId::Program);
    auto change = std::make_unique<MidiProgramChange>();
    change->setChannel(t.state().currentChannel);
    change->setProgram(static_cast<unsigned char>(program));
    t.writeNow(std::move(change));
}

void applyStaff(MidiTranslator& t, int argCount) {
    if (argCount != 1 && argCount != 3)
        tagwork::fail(t, "Missing option for '\\staff<id[,channel,port]>'\n",
                      "for example \\staff<1, 9, 0> (id, channel, program) or \\staff<1>");
    if (argCount == 1)
        return;
    int32_t channel = tagargs::integer(2);
    int32_t program = tagargs::integer(3);
    if (channel < 0 || channel > 15)
        throw Exception(ErrorId::Channel);
    if (program < 0 || program > 127)
        throw Exception(ErrorId::Program);
    t.state().currentChannel = static_cast<uint8_t>(channel);
    auto change = std::make_unique<MidiProgramChange>();
    change->setChannel(static_cast<unsigned char>(channel));
    change->setProgram(static_cast<unsigned char>(program));
    t.writeNow(std::move(change));
}

// Pitch bend by v semitones (-2.0 .. 2.0); the value in force is saved in
// the tag's record for the end of its range.
void applyAlter(MidiTranslator& t, TagRecord& tag) {
    double v = tagargs::number(1);
    if (!(std::fabs(v) <= 2.0))
        tagwork::fail(t, "Wrong range of option for '\\alter<f>'\n",
                      std::string("a bend is -2.0 to 2.0 semitones: \\alter<") +
                          (v < 0 ? "-2.0" : "2.0") + ">");
    TranslatorState& s = t.state();
    tag.intValue = s.pitchBendValue;
    s.pitchBendValue = static_cast<int32_t>((2.0 + v) * 16383.0 * 0.25);
    auto bend = std::make_unique<MidiPitchBendChange>();
    bend->setChannel(s.currentChannel);
    bend->setPitchBend(static_cast<uint16_t>(s.pitchBendValue));
    t.writeNow(std::move(bend));
}

// Sets the record aside for the articulation's end and puts factor in force.
void saveFactor(TagRecord& tag, float& field, float factor) {
    tag.realValue = field;
    field = factor;
}

// The three forms of the ramp tags: a tag with a range ("\cresc",
// "\accel"), a start ("\crescBegin") and an end ("\crescEnd").
enum class RampRole { Range, Begin, End };

// The mark of a ramp's start: a start takes a new one, and so does a range
// tag with a target; an end requires one and drops it when it has no
// target. False for a start, which sets no target.
bool placeRampMark(MidiTranslator& t, TrackMark& mark, RampRole role, bool targeted,
                   const char* missing, const char* ramp) {
    switch (role) {
    case RampRole::Begin:
        mark = t.takeMark();
        return false;
    case RampRole::End:
        if (!mark)
            tagwork::fail(t, missing,
                          std::string("an end closes what a begin opened: write the begin before "
                                      "it, or give the notes a range, as in ") +
                              ramp);
        if (!targeted)
            mark.reset();
        return true;
    case RampRole::Range:
        if (targeted)
            mark = t.takeMark();
        return true;
    }
    return false;
}

// Whether a range ended later than it began. Without a range (or with an
// empty one) "\oct" and "\alter" are lasting settings; a range gets the
// previous value back at its end. The times are compared as the reader
// delivers them, field by field.
bool rangeHasLength(const TagRecord& tag, Fraction end) {
    return !(tag.start.num == end.num && tag.start.den == end.den);
}

// ---------------------------------------------------------------------------
// The actions of the table's rows, in the order of its rows

void startIntensity(MidiTranslator& t, TagRecord&, int argCount) {
    tagwork::applyIntensity(t, argCount);
}

// A crescendo or diminuendo marked before anything is written in its
// sequence has no loudness to start from: its notes keep theirs, and only
// the target holds after it.
void warnRampFromNothing(MidiTranslator& t, const TagRecord& tag) {
    const TranslatorState& s = t.state();
    if (!s.crescMark || *s.crescMark != 0)
        return;
    char loudness[16];
    std::snprintf(loudness, sizeof loudness, "%.2f", double(s.currentIntensity));
    const std::string name = tag.name.c_str();
    tagwork::warnAtTag("ramp from nothing",
                       name + " begins before anything is written in its sequence: the notes it "
                              "covers keep their loudness, and only its target holds after it",
                       std::string("give it a loudness to start from, written before it: "
                                   "\\intens<\"\", ") +
                           loudness + "> " + name);
}

// A ramp's range, or the end of one, without the intensity or tempo it leads
// to changes nothing: the hint gives it a target (its text), the tag's own
// first argument kept.
void warnRampWithoutTarget(const TagRecord& tag, int argCount, const char* what,
                           const std::string& target) {
    const std::string name = tag.name.c_str();
    const std::string text =
        argCount >= 1 && argumentKind(1) == 's' ? tagargs::text(1).c_str() : "";
    tagwork::warnAtTag(
        "ramp without target", name + " has no " + what + " to reach: it changes nothing",
        std::string("give it the ") + what + " to reach as its second argument: " + name + "<\"" +
            text + "\", " + target + ">");
}

// A crescendo's target a step louder than the loudness in force, a
// diminuendo's a step softer.
void warnIntensityRampWithoutTarget(MidiTranslator& t, const TagRecord& tag, int argCount) {
    const bool louder = tag.name.c_str()[1] == 'c';
    const double now = t.state().currentIntensity;
    char loudness[16];
    std::snprintf(loudness, sizeof loudness, "%.2f",
                  louder ? std::min(now + 0.2, 1.0) : std::max(now - 0.2, 0.0));
    warnRampWithoutTarget(tag, argCount, "intensity", loudness);
}

// Crescendo and diminuendo: the target intensity from argument 2, -1 when
// the tag has none.
template <RampRole role> void startIntensityRamp(MidiTranslator& t, TagRecord& tag, int argCount) {
    const bool targeted = argCount == 2;
    if (placeRampMark(t, t.state().crescMark, role, targeted,
                      "Missing '\\crescBegin' or '\\dimBegin'\n", "\\cresc( ... )"))
        tag.realValue = targeted ? tagargs::singlePrecision(tagargs::number(2)) : -1.0f;
    if (argCount < 2 && role != RampRole::Begin)
        warnIntensityRampWithoutTarget(t, tag, argCount);
    // Only a mark taken here says where this ramp starts.
    if (role == RampRole::Begin || (role == RampRole::Range && targeted))
        warnRampFromNothing(t, tag);
}

void endCrescendo(MidiTranslator& t, const TagRecord& tag, Fraction) {
    tagwork::intensityRamp(t, tag.realValue, true);
}

void endDiminuendo(MidiTranslator& t, const TagRecord& tag, Fraction) {
    tagwork::intensityRamp(t, tag.realValue, false);
}

void startInstrument(MidiTranslator& t, TagRecord&, int argCount) {
    tagwork::writeText(t, MidiMetaEvent::typeInstrumentName, tagargs::text(1));
    if (argCount == 2 && argumentKind(2) == 's')
        instrumentProgram(t, tagargs::text(2));
}

void startTempo(MidiTranslator& t, TagRecord&, int argCount) {
    tagwork::applyTempo(t, argCount);
}

// Accelerando and ritardando: the target tempo from argument 2, -1 when the
// tag has none.
template <RampRole role> void startTempoRamp(MidiTranslator& t, TagRecord& tag, int argCount) {
    const bool targeted = argCount == 2;
    if (placeRampMark(t, t.state().accelMark, role, targeted,
                      "Missing '\\accelBegin' or '\\ritBegin'\n", "\\accel( ... )"))
        tag.intValue = tagwork::rampTargetTempo(t, argCount);
    // An accelerando's target 20 % faster than the tempo in force, a
    // ritardando's 20 % slower.
    if (argCount < 2 && role != RampRole::Begin) {
        const TranslatorState& s = t.state();
        const uint32_t inForce = s.settings.multipleTempi ? s.sequenceTempo : s.scoreTempo;
        const uint32_t now = inForce ? inForce : 100;
        const bool faster = tag.name.c_str()[1] == 'a';
        const uint32_t target = faster ? std::min<uint32_t>(now + now / 5, 65535)
                                       : std::max<uint32_t>(now - now / 5, 1);
        warnRampWithoutTarget(tag, argCount, "tempo", "\"1/4=" + std::to_string(target) + "\"");
    }
}

void endAccelerando(MidiTranslator& t, const TagRecord& tag, Fraction) {
    tagwork::tempoRamp(t, tag.intValue, true);
}

void endRitardando(MidiTranslator& t, const TagRecord& tag, Fraction) {
    tagwork::tempoRamp(t, tag.intValue, false);
}

void startStaff(MidiTranslator& t, TagRecord&, int argCount) {
    applyStaff(t, argCount);
}

void startAlter(MidiTranslator& t, TagRecord& tag, int) {
    applyAlter(t, tag);
}

void endAlter(MidiTranslator& t, const TagRecord& tag, Fraction end) {
    if (!rangeHasLength(tag, end))
        return;
    TranslatorState& s = t.state();
    s.pitchBendValue = tag.intValue;
    auto bend = std::make_unique<MidiPitchBendChange>();
    bend->setChannel(s.currentChannel);
    bend->setPitchBend(static_cast<uint16_t>(s.pitchBendValue));
    t.writeNow(std::move(bend));
}

// A drum part plays on channel 10 (9 counting from 0), whatever channel the
// sequence has; the other sequences keep theirs.
constexpr uint8_t kDrumChannel = 9;

void startDrums(MidiTranslator& t, TagRecord& tag, int) {
    TranslatorState& s = t.state();
    tag.intValue = s.currentChannel;
    if (s.drumParts == 0)
        s.drumHomeChannel = s.currentChannel;
    s.currentChannel = kDrumChannel;
    ++s.drumParts;
}

void endDrums(MidiTranslator& t, const TagRecord& tag, Fraction end) {
    if (!rangeHasLength(tag, end))
        return;
    TranslatorState& s = t.state();
    s.currentChannel = static_cast<uint8_t>(tag.intValue);
    --s.drumParts;
}

void startChords(MidiTranslator& t, TagRecord&, int) {
    ++t.state().chordParts;
}

void endChords(MidiTranslator& t, const TagRecord& tag, Fraction end) {
    if (rangeHasLength(tag, end))
        --t.state().chordParts;
}

void startTie(MidiTranslator& t, TagRecord&, int) {
    t.state().tieActive = true;
}

// The joined notes end together at the end of the range.
void endTie(MidiTranslator& t, const TagRecord&, Fraction) {
    t.state().tieActive = false;
    t.releaseHeldNotes(false);
}

// Articulations put a factor in force for their range, the saved one back at
// its end.
void startStaccato(MidiTranslator& t, TagRecord& tag, int) {
    saveFactor(tag, t.state().durationFactor, t.state().settings.staccatoFactor);
}

void startTenuto(MidiTranslator& t, TagRecord& tag, int) {
    saveFactor(tag, t.state().durationFactor, t.state().settings.tenutoFactor);
}

void startSlur(MidiTranslator& t, TagRecord& tag, int) {
    saveFactor(tag, t.state().durationFactor, t.state().settings.slurFactor);
}

void endDurationFactor(MidiTranslator& t, const TagRecord& tag, Fraction) {
    t.state().durationFactor = tag.realValue;
}

void startAccent(MidiTranslator& t, TagRecord& tag, int) {
    saveFactor(tag, t.state().velocityFactor, t.state().settings.accentFactor);
}

void startMarcato(MidiTranslator& t, TagRecord& tag, int) {
    saveFactor(tag, t.state().velocityFactor, t.state().settings.marcatoFactor);
}

void endVelocityFactor(MidiTranslator& t, const TagRecord& tag, Fraction) {
    t.state().velocityFactor = tag.realValue;
}

template <uint8_t ornament> void startOrnament(MidiTranslator& t, TagRecord&, int argCount) {
    tagwork::ornamentBegin(t, ornament, argCount);
}

void endOrnament(MidiTranslator& t, const TagRecord&, Fraction) {
    tagwork::ornamentEnd(t);
}

void startTremolo(MidiTranslator& t, TagRecord&, int argCount) {
    TranslatorState& s = t.state();
    s.tremoloActive = true;
    s.tremoloDivision = argCount == 1 ? tagargs::integer(1) : -1;
}

void endTremolo(MidiTranslator& t, const TagRecord&, Fraction) {
    TranslatorState& s = t.state();
    s.tremoloActive = false;
    s.tremoloDivision = -1;
}

void startFermata(MidiTranslator& t, TagRecord&, int) {
    t.state().fermataActive = true;
}

void endFermata(MidiTranslator& t, const TagRecord&, Fraction) {
    t.state().fermataActive = false;
}

void startCue(MidiTranslator& t, TagRecord&, int) {
    t.state().cueActive = true;
}

void endCue(MidiTranslator& t, const TagRecord&, Fraction) {
    t.state().cueActive = false;
}

void startRepeat(MidiTranslator& t, TagRecord&, int argCount) {
    tagwork::repeatBegin(t, argCount);
}

void startRepeatEnd(MidiTranslator& t, TagRecord&, int argCount) {
    tagwork::repeatEnd(t, argCount);
}

void startMeter(MidiTranslator& t, TagRecord&, int) {
    tagwork::applyMeter(t);
}

void startKey(MidiTranslator& t, TagRecord&, int) {
    tagwork::applyKey(t);
}

void startOctave(MidiTranslator& t, TagRecord& tag, int) {
    TranslatorState& s = t.state();
    tag.intValue = s.octaveShift;
    s.octaveShift = tagargs::integer(1);
}

void endOctave(MidiTranslator& t, const TagRecord& tag, Fraction end) {
    if (rangeHasLength(tag, end))
        t.state().octaveShift = tag.intValue;
}

// A meta event of the given type with argument 1 as its text.
template <unsigned char type> void startText(MidiTranslator& t, TagRecord&, int) {
    tagwork::writeText(t, type, tagargs::text(1));
}

void startLayoutTag(MidiTranslator& t, TagRecord& tag, int) {
    // Where the sheet music is written too, the tags it writes are used.
    if (t.state().settings.sheetMusic && tag.info->has(kRoleWritten))
        return;
    logTagName("Unsupported tag: ", tag.name, std::string());
}

void startUnknownTag(MidiTranslator&, TagRecord& tag, int) {
    const std::string nearest = nearestTagName(tag.name);
    std::string hint = "at " + placeText(tagPlace()) + ": ";
    hint += nearest.empty() ? "no tag has this name, so it does nothing (the guide lists the tags)"
                            : "did you mean " + nearest + "?";
    logTagName("WARING unknown tag: ", tag.name, hint);
}

} // namespace

// ---------------------------------------------------------------------------
// What the translator does for each tag of the table: its action when it
// begins and when its range ends.

TagActions tagActions(Tag tag) {
    switch (tag) {
    case Tag::Unknown:
        return {startUnknownTag, nullptr};
    case Tag::Intensity:
        return {startIntensity, nullptr};
    case Tag::Crescendo:
        return {startIntensityRamp<RampRole::Range>, endCrescendo};
    case Tag::Diminuendo:
        return {startIntensityRamp<RampRole::Range>, endDiminuendo};
    case Tag::CrescendoBegin:
    case Tag::DiminuendoBegin:
        return {startIntensityRamp<RampRole::Begin>, nullptr};
    case Tag::CrescendoEnd:
        return {startIntensityRamp<RampRole::End>, endCrescendo};
    case Tag::DiminuendoEnd:
        return {startIntensityRamp<RampRole::End>, endDiminuendo};
    case Tag::Instrument:
        return {startInstrument, nullptr};
    case Tag::Tempo:
        return {startTempo, nullptr};
    case Tag::Accelerando:
        return {startTempoRamp<RampRole::Range>, endAccelerando};
    case Tag::Ritardando:
        return {startTempoRamp<RampRole::Range>, endRitardando};
    case Tag::AccelerandoBegin:
    case Tag::RitardandoBegin:
        return {startTempoRamp<RampRole::Begin>, nullptr};
    case Tag::AccelerandoEnd:
        return {startTempoRamp<RampRole::End>, endAccelerando};
    case Tag::RitardandoEnd:
        return {startTempoRamp<RampRole::End>, endRitardando};
    case Tag::Staff:
        return {startStaff, nullptr};
    case Tag::Alter:
        return {startAlter, endAlter};
    case Tag::Tie:
        return {startTie, endTie};
    case Tag::Drums:
        return {startDrums, endDrums};
    case Tag::Chords:
        return {startChords, endChords};
    case Tag::Staccato:
        return {startStaccato, endDurationFactor};
    case Tag::Accent:
        return {startAccent, endVelocityFactor};
    case Tag::Marcato:
        return {startMarcato, endVelocityFactor};
    case Tag::Tenuto:
        return {startTenuto, endDurationFactor};
    case Tag::Slur:
        return {startSlur, endDurationFactor};
    case Tag::Trill:
        return {startOrnament<kOrnamentTrill>, endOrnament};
    case Tag::Mordent:
        return {startOrnament<kOrnamentMordent>, endOrnament};
    case Tag::Turn:
        return {startOrnament<kOrnamentTurn>, endOrnament};
    case Tag::Grace:
        return {startOrnament<kOrnamentGrace>, endOrnament};
    case Tag::Tremolo:
        return {startTremolo, endTremolo};
    case Tag::Fermata:
        return {startFermata, endFermata};
    case Tag::Cue:
        return {startCue, endCue};
    case Tag::RepeatBegin:
        return {startRepeat, nullptr};
    case Tag::RepeatEnd:
        return {startRepeatEnd, nullptr};
    case Tag::Meter:
        return {startMeter, nullptr};
    case Tag::Key:
        return {startKey, nullptr};
    case Tag::Octave:
        return {startOctave, endOctave};
    case Tag::Text:
        return {startText<MidiMetaEvent::typeLyric>, nullptr};
    case Tag::Title:
        return {startText<MidiMetaEvent::typeTrackName>, nullptr};
    case Tag::Composer:
        return {startText<MidiMetaEvent::typeCopyright>, nullptr};
    case Tag::Mark:
        return {startText<MidiMetaEvent::typeText>, nullptr};
    case Tag::Beam:
    case Tag::BeamsAuto:
    case Tag::BeamsOff:
    case Tag::Clef:
    case Tag::StemsAuto:
    case Tag::StemsUp:
    case Tag::StemsDown:
    case Tag::Bar:
    case Tag::DoubleBar:
    case Tag::Tactus:
        return {startLayoutTag, nullptr};
    case Tag::Transpose:
    case Tag::Swing:
    case Tag::Motif:
    case Tag::Play:
    case Tag::Pass:
        return {};
    }
    return {};
}

namespace {

const char* kindWords(char kind) {
    switch (kind) {
    case 's':
        return "a text in double quotes";
    case 'i':
        return "a whole number";
    case 'f':
        return "a decimal number (such as 0.7)";
    default:
        return "a number";
    }
}

// What argument n is, in words with its value.
std::string argumentWords(int n) {
    switch (argumentKind(n)) {
    case 's':
        return std::string("the text \"") + argumentString(n) + "\"";
    case 'i':
        return "the whole number " + std::to_string(argumentInt(n));
    default: {
        char text[64];
        std::snprintf(text, sizeof text, "the decimal number %g", argumentFloat(n));
        return text;
    }
    }
}

bool kindFits(char wanted, char given) {
    switch (wanted) {
    case '*':
        return true;
    case 'n':
        return given == 'i' || given == 'f';
    default:
        return wanted == given;
    }
}

// A text that is a number as the notation writes one: "16", "-3", "0.5".
bool isNumberText(const std::string& text) {
    const std::size_t digit = text.find_first_of("0123456789");
    return digit != std::string::npos && digit <= 1 &&
           text.find_first_not_of("0123456789.-") == std::string::npos &&
           text.find('-', 1) == std::string::npos;
}

// What mends argument n, which is not of the kind the tag reads.
// Whether argument n of the tag is a tempo text "x/y=n".
bool isTempoText(Tag tag, int n) {
    switch (tag) {
    case Tag::Tempo:
    case Tag::Accelerando:
    case Tag::Ritardando:
    case Tag::AccelerandoEnd:
    case Tag::RitardandoEnd:
        return n == 2;
    default:
        return false;
    }
}

std::string kindHint(const TagRecord& tag, const TagArguments& arguments, int argCount, int n) {
    const char wanted = arguments.kinds[n - 1];
    const char given = argumentKind(n);
    if (wanted == 's' && given == 'i' && isTempoText(tag.info->tag, n)) {
        return "it is read as the empty text: a tempo is a text with its note value, \"1/4=" +
               std::to_string(argumentInt(n)) + "\"";
    }
    if (wanted == 's') {
        char number[32];
        if (given == 'i') {
            std::snprintf(number, sizeof number, "%ld", static_cast<long>(argumentInt(n)));
        } else {
            std::snprintf(number, sizeof number, "%g", argumentFloat(n));
        }
        // An intensity or a tempo alone: the marking before it was left out.
        if (n == 1 && argCount == 1 && tag.info->tag == Tag::Intensity) {
            return std::string("it is read as the empty text: the marking comes first, ") +
                   tag.name.c_str() + "<\"\", " + number + (given == 'i' ? ".0>" : ">");
        }
        if (n == 1 && argCount == 1 && tag.info->tag == Tag::Tempo && given == 'i') {
            return std::string("it is read as the empty text: the marking comes first, ") +
                   tag.name.c_str() + "<\"\", \"1/4=" + number + "\">";
        }
        return std::string("it is read as the empty text: put it in double quotes, \"") + number +
               "\"";
    }
    if (given == 's') {
        const std::string text = argumentString(n);
        return isNumberText(text)
                   ? "it is read as 0: a number is written without quotes, " + text
                   : std::string("it is read as 0: write ") + kindWords(wanted) + " without quotes";
    }
    if (wanted == 'f' && given == 'i') {
        // "0,5" is two whole numbers where one decimal was meant.
        const bool comma = arguments.kinds[n] == '\0' && n < argCount &&
                           argumentKind(n + 1) == 'i' && argumentInt(n + 1) >= 0;
        // The fraction as written: the 05 of "0,05" is read as 5.
        const std::string digits = argumentDigits(n + 1);
        const std::string fraction = !comma           ? std::string("0")
                                     : digits.empty() ? std::to_string(argumentInt(n + 1))
                                                      : digits;
        const std::string point = std::to_string(argumentInt(n)) + "." + fraction;
        return comma ? "a decimal is written with a point, not a comma: " + point
                     : "a whole number is not read here: write " + point;
    }
    if (wanted == 'i' && given == 'f') {
        // The decimal without its fraction, however large it is.
        const double v = argumentFloat(n);
        char whole[64] = "1";
        if (std::isfinite(v))
            std::snprintf(whole, sizeof whole, "%.0f", std::trunc(v) == 0 ? 0.0 : std::trunc(v));
        return "it is read as 0: a whole number is written without a point, such as " +
               std::string(whole);
    }
    return "it is read as 0";
}

// Each argument of another kind than the row reads: one warning, as the tag
// reads it as the empty text or as 0.
void checkArgumentKinds(const TagRecord& tag, const TagArguments& arguments, int argCount) {
    for (int n = 1; n <= argCount && arguments.kinds[n - 1] != '\0'; ++n) {
        const char wanted = arguments.kinds[n - 1];
        const char given = argumentKind(n);
        if (kindFits(wanted, given)) {
            continue;
        }
        tagwork::warnAtTag("argument kind",
                           "argument " + std::to_string(n) + " of " + tag.name.c_str() +
                               " should be " + kindWords(wanted) + ", not " + argumentWords(n),
                           kindHint(tag, arguments, argCount, n));
    }
}

} // namespace

namespace tagwork {

void writeText(MidiTranslator& t, unsigned char type, const MString& text) {
    auto event = std::make_unique<MidiMetaEvent>();
    event->setType(type);
    event->setContent(text);
    t.writeNow(std::move(event));
}

void fail(MidiTranslator&, const char* message, const std::string& hint) {
    // At the tag's place: an editor underlines the tag.
    reportLog("tag argument", message, hint, tagPlace());
    throw Exception(ErrorId::TagArgument);
}

void warnAtTag(const char* kind, const std::string& text, const std::string& hint) {
    const ScorePlace place = tagPlace();
    reportLog(kind, "Warning: " + text + " (" + placeText(place) + ")\n", hint, place);
}

void noteAtTag(const char* kind, const std::string& message, const std::string& advice) {
    const ScorePlace place = tagPlace();
    reportLog(kind, message, "at " + placeText(place) + ": " + advice, place);
}

} // namespace tagwork

void MidiTranslator::beginTag(const char* name, int32_t tagId, int32_t timeNum, int32_t timeDen) {
    (void)tagId;
    TagRecord tag;
    tag.name = MString(name ? name : "");
    tag.info = &tagInfo(name ? name : "");
    tag.actions = tagActions(tag.info->tag);
    tag.start = Fraction{timeNum, timeDen};
    state_.tagStack.push_back(std::move(tag));
}

void MidiTranslator::applyTag(int argCount) {
    TranslatorState& s = state();
    if (s.tagStack.empty())
        return;
    advanceTime(s.tagStack.back().start.num, s.tagStack.back().start.den, false);
    TagRecord& tag = s.tagStack.back();
    const TagArguments& arguments = tag.info->arguments;
    if (argCount < arguments.least)
        tagwork::fail(*this, arguments.missing,
                      arguments.example ? std::string("for example ") + arguments.example
                                        : std::string());
    checkArgumentKinds(tag, arguments, argCount);
    if (tag.actions.start)
        tag.actions.start(*this, tag, argCount);
}

void MidiTranslator::endTag(int32_t timeNum, int32_t timeDen, int32_t lastNum, int32_t lastDen) {
    (void)lastNum;
    (void)lastDen;
    advanceTime(timeNum, timeDen, false);
    TranslatorState& s = state();
    if (s.tagStack.empty())
        return;
    const TagRecord& tag = s.tagStack.back();
    if (tag.actions.end)
        tag.actions.end(*this, tag, Fraction{timeNum, timeDen});
    s.tagStack.pop_back();
}
