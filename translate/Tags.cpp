// The tag table: what each tag does where it begins and where its range
// ends.
#include "expand/ScoreExpander.h"
#include "translate/TagActions.h"
#include "translate/Translator.h"

#include "base/Exception.h"
#include "base/Nearest.h"
#include "midi/ChannelMessages.h"
#include "midi/MetaEvents.h"
#include "reader/Reader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <unordered_map>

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
                           "write the General MIDI program number after \"MIDI \", for example "
                           "\\instr<\"Flute\", \"MIDI 73\">");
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
        tagwork::fail(t, "Missing option for '\\staff<id[,channel,port]>'\n");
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
        tagwork::fail(t, "Wrong range of option for '\\alter<f>'\n");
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
                   const char* missing) {
    switch (role) {
    case RampRole::Begin:
        mark = t.takeMark();
        return false;
    case RampRole::End:
        if (!mark)
            tagwork::fail(t, missing);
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
bool rangeHasLength(const TagRecord& tag, ScoreTime end) {
    return !(tag.startNum == end.num && tag.startDen == end.den);
}

// ---------------------------------------------------------------------------
// The actions of the table's rows, in the order of its rows

void startIntensity(MidiTranslator& t, TagRecord&, int argCount) {
    tagwork::applyIntensity(t, argCount);
}

// Crescendo and diminuendo: the target intensity from argument 2, -1 when
// the tag has none.
template <RampRole role> void startIntensityRamp(MidiTranslator& t, TagRecord& tag, int argCount) {
    const bool targeted = argCount == 2;
    if (placeRampMark(t, t.state().crescMark, role, targeted,
                      "Missing '\\crescBegin' or '\\dimBegin'\n"))
        tag.realValue = targeted ? tagargs::singlePrecision(tagargs::number(2)) : -1.0f;
}

void endCrescendo(MidiTranslator& t, const TagRecord& tag, ScoreTime) {
    tagwork::intensityRamp(t, tag.realValue, true);
}

void endDiminuendo(MidiTranslator& t, const TagRecord& tag, ScoreTime) {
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
                      "Missing '\\accelBegin' or '\\ritBegin'\n"))
        tag.intValue = tagwork::rampTargetTempo(t, argCount);
}

void endAccelerando(MidiTranslator& t, const TagRecord& tag, ScoreTime) {
    tagwork::tempoRamp(t, tag.intValue, true);
}

void endRitardando(MidiTranslator& t, const TagRecord& tag, ScoreTime) {
    tagwork::tempoRamp(t, tag.intValue, false);
}

void startStaff(MidiTranslator& t, TagRecord&, int argCount) {
    applyStaff(t, argCount);
}

void startAlter(MidiTranslator& t, TagRecord& tag, int) {
    applyAlter(t, tag);
}

void endAlter(MidiTranslator& t, const TagRecord& tag, ScoreTime end) {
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
    s.currentChannel = kDrumChannel;
    ++s.drumParts;
}

void endDrums(MidiTranslator& t, const TagRecord& tag, ScoreTime end) {
    if (!rangeHasLength(tag, end))
        return;
    TranslatorState& s = t.state();
    s.currentChannel = static_cast<uint8_t>(tag.intValue);
    --s.drumParts;
}

void startTie(MidiTranslator& t, TagRecord&, int) {
    t.state().tieActive = true;
}

// The joined notes end together at the end of the range.
void endTie(MidiTranslator& t, const TagRecord&, ScoreTime) {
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

void endDurationFactor(MidiTranslator& t, const TagRecord& tag, ScoreTime) {
    t.state().durationFactor = tag.realValue;
}

void startAccent(MidiTranslator& t, TagRecord& tag, int) {
    saveFactor(tag, t.state().velocityFactor, t.state().settings.accentFactor);
}

void startMarcato(MidiTranslator& t, TagRecord& tag, int) {
    saveFactor(tag, t.state().velocityFactor, t.state().settings.marcatoFactor);
}

void endVelocityFactor(MidiTranslator& t, const TagRecord& tag, ScoreTime) {
    t.state().velocityFactor = tag.realValue;
}

template <uint8_t ornament> void startOrnament(MidiTranslator& t, TagRecord&, int argCount) {
    tagwork::ornamentBegin(t, ornament, argCount);
}

void endOrnament(MidiTranslator& t, const TagRecord&, ScoreTime) {
    tagwork::ornamentEnd(t);
}

void startTremolo(MidiTranslator& t, TagRecord&, int argCount) {
    TranslatorState& s = t.state();
    s.tremoloActive = true;
    s.tremoloDivision = argCount == 1 ? tagargs::integer(1) : -1;
}

void endTremolo(MidiTranslator& t, const TagRecord&, ScoreTime) {
    TranslatorState& s = t.state();
    s.tremoloActive = false;
    s.tremoloDivision = -1;
}

void startFermata(MidiTranslator& t, TagRecord&, int) {
    t.state().fermataActive = true;
}

void endFermata(MidiTranslator& t, const TagRecord&, ScoreTime) {
    t.state().fermataActive = false;
}

void startCue(MidiTranslator& t, TagRecord&, int) {
    t.state().cueActive = true;
}

void endCue(MidiTranslator& t, const TagRecord&, ScoreTime) {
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

void endOctave(MidiTranslator& t, const TagRecord& tag, ScoreTime end) {
    if (rangeHasLength(tag, end))
        t.state().octaveShift = tag.intValue;
}

// A meta event of the given type with argument 1 as its text.
template <unsigned char type> void startText(MidiTranslator& t, TagRecord&, int) {
    tagwork::writeText(t, type, tagargs::text(1));
}

void startLayoutTag(MidiTranslator&, TagRecord& tag, int) {
    logTagName("Unsupported tag: ", tag.name, std::string());
}

void startUnknownTag(MidiTranslator&, TagRecord& tag, int) {
    const std::string nearest = nearestTagName(tag.name);
    std::string hint = "at " + placeText(tagPlace()) + ": ";
    hint += nearest.empty() ? "no tag has this name, so it does nothing (the guide lists the tags)"
                            : "did you mean " + nearest + "?";
    logTagName("WARING unknown tag: ", tag.name, hint);
}

// ---------------------------------------------------------------------------
// The tag table. Names on one row of the notation's tag list share a row.
// A row gives the tag's names, the arguments it needs (fewer of them: the
// message on the log, and the conversion fails), what it does at its start
// and at the end of its range.

constexpr TagArguments none;
// The optional target of a ramp (argument 1, a name, is not read).
constexpr TagArguments rampTarget{0, nullptr, "*n"};
constexpr TagArguments tempoTarget{0, nullptr, "*s"};
constexpr TagArguments optionalInteger{0, nullptr, "i"};

const TagRow kTagTable[] = {
    {"\\i \\intens", {1, "Missing option for '\\intens<s[,r]>'\n", "sf"}, startIntensity, nullptr},
    {"\\cresc", rampTarget, startIntensityRamp<RampRole::Range>, endCrescendo},
    {"\\dim", rampTarget, startIntensityRamp<RampRole::Range>, endDiminuendo},
    {"\\crescBegin", none, startIntensityRamp<RampRole::Begin>, nullptr},
    {"\\dimBegin", none, startIntensityRamp<RampRole::Begin>, nullptr},
    {"\\crescEnd", rampTarget, startIntensityRamp<RampRole::End>, endCrescendo},
    {"\\dimEnd", rampTarget, startIntensityRamp<RampRole::End>, endDiminuendo},
    {"\\instr",
     {1, "Missing option for '\\instr<s[,\"MIDI n\"]>'\n", "ss"},
     startInstrument,
     nullptr},
    {"\\tempo", {1, "Missing option for '\\tempo<s[,\"x/y=n\"]>'\n", "ss"}, startTempo, nullptr},
    {"\\accel", tempoTarget, startTempoRamp<RampRole::Range>, endAccelerando},
    {"\\rit", tempoTarget, startTempoRamp<RampRole::Range>, endRitardando},
    {"\\accelBegin", none, startTempoRamp<RampRole::Begin>, nullptr},
    {"\\ritBegin", none, startTempoRamp<RampRole::Begin>, nullptr},
    {"\\accelEnd", tempoTarget, startTempoRamp<RampRole::End>, endAccelerando},
    {"\\ritEnd", tempoTarget, startTempoRamp<RampRole::End>, endRitardando},
    // "\staff" checks its own arguments: one, or three.
    {"\\staff", {0, nullptr, "*ii"}, startStaff, nullptr},
    {"\\alter", {1, "Missing option for '\\alter<f>'\n", "n"}, startAlter, endAlter},
    {"\\tie", none, startTie, endTie},
    {"\\drums", none, startDrums, endDrums},
    {"\\stacc", none, startStaccato, endDurationFactor},
    {"\\accent", none, startAccent, endVelocityFactor},
    {"\\marcato", none, startMarcato, endVelocityFactor},
    {"\\ten", none, startTenuto, endDurationFactor},
    {"\\slur \\sl", none, startSlur, endDurationFactor},
    {"\\trill", optionalInteger, startOrnament<kOrnamentTrill>, endOrnament},
    {"\\mord", optionalInteger, startOrnament<kOrnamentMordent>, endOrnament},
    {"\\turn", optionalInteger, startOrnament<kOrnamentTurn>, endOrnament},
    {"\\grace", optionalInteger, startOrnament<kOrnamentGrace>, endOrnament},
    {"\\trem", optionalInteger, startTremolo, endTremolo},
    {"\\fermata", none, startFermata, endFermata},
    {"\\cue", none, startCue, endCue},
    {"\\repeatBegin", optionalInteger, startRepeat, nullptr},
    {"\\repeatEnd", optionalInteger, startRepeatEnd, nullptr},
    {"\\meter", {1, "Missing option for '\\meter<\"n/m\">'\n", "s"}, startMeter, nullptr},
    {"\\key", {1, "Missing option for '\\key<s>|<i>'\n"}, startKey, nullptr},
    {"\\oct", {1, "Missing option for '\\oct<i>'\n", "i"}, startOctave, endOctave},
    {"\\text \\t",
     {1, "Missing option for '\\text<s>'\n", "s"},
     startText<MidiMetaEvent::typeLyric>,
     nullptr},
    {"\\title",
     {1, "Missing option for '\\title<s>'\n", "s"},
     startText<MidiMetaEvent::typeTrackName>,
     nullptr},
    {"\\composer",
     {1, "Missing option for '\\composer<s>'\n", "s"},
     startText<MidiMetaEvent::typeCopyright>,
     nullptr},
    {"\\mark \\label",
     {1, "Missing option for '\\mark<s>' or '\\label<s>\n", "s"},
     startText<MidiMetaEvent::typeText>,
     nullptr},
    // Layout tags of the notation that have no sound.
    {"\\beam \\bm \\beamsAuto \\beamsOff \\clef \\stemsAuto \\stemsUp \\stemsDown \\bar "
     "\\doubleBar \\tactus",
     none, startLayoutTag, nullptr},
};

const TagRow kUnknownTag = {"", none, startUnknownTag, nullptr};

// Calls f with each name of the table and its row.
template <typename F> void forEachTagName(F f) {
    for (const TagRow& row : kTagTable) {
        std::string_view names = row.names;
        while (!names.empty()) {
            const std::size_t space = names.find(' ');
            f(names.substr(0, space), row);
            names.remove_prefix(space == std::string_view::npos ? names.size() : space + 1);
        }
    }
}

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

// Each argument of another kind than the row reads: one warning, as the tag
// reads it as the empty text or as 0.
void checkArgumentKinds(const TagRecord& tag, const TagArguments& arguments, int argCount) {
    for (int n = 1; n <= argCount && arguments.kinds[n - 1] != '\0'; ++n) {
        const char wanted = arguments.kinds[n - 1];
        const char given = argumentKind(n);
        if (kindFits(wanted, given)) {
            continue;
        }
        std::string hint;
        if (wanted == 's') {
            hint = "it is read as the empty text: put it in double quotes";
        } else if (wanted == 'f' && given == 'i') {
            hint =
                "a whole number is not read here: write " + std::to_string(argumentInt(n)) + ".0";
        } else {
            hint = "it is read as 0";
        }
        tagwork::warnAtTag("argument kind",
                           "argument " + std::to_string(n) + " of " + tag.name.c_str() +
                               " should be " + kindWords(wanted) + ", not " + argumentWords(n),
                           hint);
    }
}

} // namespace

std::string nearestTagName(const char* name) {
    const std::string_view word = name ? name : "";
    NearestName nearest(word, word.size() <= 4 ? 1 : 2);
    forEachTagName(
        [&nearest](std::string_view candidate, const TagRow&) { nearest.offer(candidate); });
    // The tags of the notation's extensions, which the translator never sees.
    for (std::size_t i = 0; *ScoreExpander::kTagNames[i] != '\0'; ++i)
        nearest.offer(ScoreExpander::kTagNames[i]);
    return std::string(nearest.best());
}

const TagRow& tagRow(const char* name) {
    static const std::unordered_map<std::string_view, const TagRow*> byName = [] {
        std::unordered_map<std::string_view, const TagRow*> m;
        forEachTagName([&m](std::string_view name, const TagRow& row) { m.emplace(name, &row); });
        return m;
    }();
    auto found = byName.find(name ? name : "");
    return found == byName.end() ? kUnknownTag : *found->second;
}

namespace tagwork {

void writeText(MidiTranslator& t, unsigned char type, const MString& text) {
    auto event = std::make_unique<MidiMetaEvent>();
    event->setType(type);
    event->setContent(text);
    t.writeNow(std::move(event));
}

void fail(MidiTranslator& t, const char* message) {
    t.logText(message);
    throw Exception(ErrorId::TagArgument);
}

void warnAtTag(const char* kind, const std::string& text, const std::string& hint) {
    const ScorePlace place = tagPlace();
    reportLog(kind, "Warning: " + text + " (" + placeText(place) + ")\n", hint, place);
}

} // namespace tagwork

void MidiTranslator::beginTag(const char* name, int32_t tagId, int32_t timeNum, int32_t timeDen) {
    (void)tagId;
    TagRecord tag;
    tag.name = MString(name ? name : "");
    tag.row = &tagRow(name);
    tag.startNum = timeNum;
    tag.startDen = timeDen;
    state_.tagStack.push_back(std::move(tag));
}

void MidiTranslator::applyTag(int argCount) {
    TranslatorState& s = state();
    if (s.tagStack.empty())
        return;
    advanceTime(s.tagStack.back().startNum, s.tagStack.back().startDen, false);
    TagRecord& tag = s.tagStack.back();
    const TagRow& row = *tag.row;
    if (argCount < row.arguments.least)
        tagwork::fail(*this, row.arguments.missing);
    checkArgumentKinds(tag, row.arguments, argCount);
    if (row.start)
        row.start(*this, tag, argCount);
}

void MidiTranslator::endTag(int32_t timeNum, int32_t timeDen, int32_t lastNum, int32_t lastDen) {
    (void)lastNum;
    (void)lastDen;
    advanceTime(timeNum, timeDen, false);
    TranslatorState& s = state();
    if (s.tagStack.empty())
        return;
    const TagRecord& tag = s.tagStack.back();
    if (tag.row->end)
        tag.row->end(*this, tag, ScoreTime{timeNum, timeDen});
    s.tagStack.pop_back();
}
