// The tag table: what each tag does where it stands.
#include "translate/TagActions.h"
#include "translate/Translator.h"

#include "base/Exception.h"
#include "midi/ChannelMessages.h"
#include "midi/MetaEvents.h"
#include "reader/Reader.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace {

struct TagName {
    const char* name;
    TagKind kind;
};

// Every name the translator knows; names on one row of the notation's tag
// list share a kind.
const TagName kTagNames[] = {
    {"\\i", TagKind::Intens},
    {"\\intens", TagKind::Intens},
    {"\\cresc", TagKind::Cresc},
    {"\\dim", TagKind::Dim},
    {"\\crescBegin", TagKind::CrescBegin},
    {"\\dimBegin", TagKind::DimBegin},
    {"\\crescEnd", TagKind::CrescEnd},
    {"\\dimEnd", TagKind::DimEnd},
    {"\\instr", TagKind::Instr},
    {"\\tempo", TagKind::Tempo},
    {"\\accel", TagKind::Accel},
    {"\\rit", TagKind::Rit},
    {"\\accelBegin", TagKind::AccelBegin},
    {"\\ritBegin", TagKind::RitBegin},
    {"\\accelEnd", TagKind::AccelEnd},
    {"\\ritEnd", TagKind::RitEnd},
    {"\\staff", TagKind::Staff},
    {"\\alter", TagKind::Alter},
    {"\\tie", TagKind::Tie},
    {"\\stacc", TagKind::Stacc},
    {"\\accent", TagKind::Accent},
    {"\\marcato", TagKind::Marcato},
    {"\\ten", TagKind::Ten},
    {"\\slur", TagKind::Slur},
    {"\\sl", TagKind::Slur},
    {"\\trill", TagKind::Trill},
    {"\\mord", TagKind::Mordent},
    {"\\turn", TagKind::Turn},
    {"\\grace", TagKind::Grace},
    {"\\trem", TagKind::Trem},
    {"\\fermata", TagKind::Fermata},
    {"\\cue", TagKind::Cue},
    {"\\repeatBegin", TagKind::RepeatBegin},
    {"\\repeatEnd", TagKind::RepeatEnd},
    {"\\meter", TagKind::Meter},
    {"\\key", TagKind::Key},
    {"\\oct", TagKind::Oct},
    {"\\text", TagKind::Text},
    {"\\t", TagKind::Text},
    {"\\title", TagKind::Title},
    {"\\composer", TagKind::Composer},
    {"\\mark", TagKind::Mark},
    {"\\label", TagKind::Mark},
    // Layout tags of the notation that have no sound.
    {"\\beam", TagKind::Unsupported},
    {"\\bm", TagKind::Unsupported},
    {"\\beamsAuto", TagKind::Unsupported},
    {"\\beamsOff", TagKind::Unsupported},
    {"\\clef", TagKind::Unsupported},
    {"\\stemsAuto", TagKind::Unsupported},
    {"\\stemsUp", TagKind::Unsupported},
    {"\\stemsDown", TagKind::Unsupported},
    {"\\bar", TagKind::Unsupported},
    {"\\doubleBar", TagKind::Unsupported},
    {"\\tactus", TagKind::Unsupported},
};

// Minimum argument counts and the messages written when a tag has fewer.
struct Requirement {
    TagKind kind;
    int minArgs;
    const char* message;
};

const Requirement kRequirements[] = {
    {TagKind::Intens, 1, "Missing option for '\\intens<s[,r]>'\n"},
    {TagKind::Instr, 1, "Missing option for '\\instr<s[,\"MIDI n\"]>'\n"},
    {TagKind::Tempo, 1, "Missing option for '\\tempo<s[,\"x/y=n\"]>'\n"},
    {TagKind::Alter, 1, "Missing option for '\\alter<f>'\n"},
    {TagKind::Meter, 1, "Missing option for '\\meter<\"n/m\">'\n"},
    {TagKind::Key, 1, "Missing option for '\\key<s>|<i>'\n"},
    {TagKind::Oct, 1, "Missing option for '\\oct<i>'\n"},
    {TagKind::Text, 1, "Missing option for '\\text<s>'\n"},
    {TagKind::Title, 1, "Missing option for '\\title<s>'\n"},
    {TagKind::Composer, 1, "Missing option for '\\composer<s>'\n"},
    {TagKind::Mark, 1, "Missing option for '\\mark<s>' or '\\label<s>\n"},
};

void requireArguments(MidiTranslator& t, TagKind kind, int argCount) {
    for (const Requirement& r : kRequirements) {
        if (r.kind == kind) {
            if (argCount < r.minArgs)
                tagwork::fail(t, r.message);
            return;
        }
    }
}

void logTagName(MidiTranslator& t, const char* text, const MString& name) {
    t.logText(text);
    t.logText(name);
    t.logText("\n");
}

// "\instr" program: the number after "MIDI " (or from the sixth character of
// a text without it), used as written.
void instrumentProgram(MidiTranslator& t, const MString& s) {
    const int32_t program = tagargs::integerFrom(s, s.indexOf(MString("MIDI ")) + 5);
    if (program < 0 || program > 127)
        throw Exception(20);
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
        throw Exception(11);
    if (program < 0 || program > 127)
        throw Exception(20);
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

RampRole rampRole(TagKind kind) {
    switch (kind) {
    case TagKind::CrescBegin:
    case TagKind::DimBegin:
    case TagKind::AccelBegin:
    case TagKind::RitBegin:
        return RampRole::Begin;
    case TagKind::CrescEnd:
    case TagKind::DimEnd:
    case TagKind::AccelEnd:
    case TagKind::RitEnd:
        return RampRole::End;
    default:
        return RampRole::Range;
    }
}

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

// Crescendo and diminuendo: the target intensity from argument 2, -1 when
// the tag has none.
void applyIntensityMark(MidiTranslator& t, TagKind kind, TagRecord& tag, int argCount) {
    const bool targeted = argCount == 2;
    if (placeRampMark(t, t.state().crescMark, rampRole(kind), targeted,
                      "Missing '\\crescBegin' or '\\dimBegin'\n"))
        tag.realValue = targeted ? tagargs::singlePrecision(tagargs::number(2)) : -1.0f;
}

// Accelerando and ritardando: the target tempo from argument 2, -1 when the
// tag has none.
void applyTempoMark(MidiTranslator& t, TagKind kind, TagRecord& tag, int argCount) {
    const bool targeted = argCount == 2;
    if (placeRampMark(t, t.state().accelMark, rampRole(kind), targeted,
                      "Missing '\\accelBegin' or '\\ritBegin'\n"))
        tag.intValue = tagwork::rampTargetTempo(t, argCount);
}

} // namespace

TagKind tagKind(const char* name) {
    static const std::unordered_map<std::string_view, TagKind> byName = [] {
        std::unordered_map<std::string_view, TagKind> m;
        for (const TagName& n : kTagNames)
            m.emplace(n.name, n.kind);
        return m;
    }();
    auto found = byName.find(name);
    return found == byName.end() ? TagKind::Unknown : found->second;
}

namespace tagargs {

MString text(int n) {
    const char* s = argumentKind(n) == 's' ? argumentString(n) : nullptr;
    return s ? MString(s) : MString();
}

int32_t integer(int n) {
    return argumentKind(n) == 'i' ? argumentInt(n) : 0;
}

double number(int n) {
    switch (argumentKind(n)) {
    case 'f':
        return argumentFloat(n);
    case 'i':
        return argumentInt(n);
    default:
        return 0.0;
    }
}

int32_t integerFrom(const MString& text, unsigned long pos) {
    if (pos > text.length())
        return 0;
    const long long value = std::strtoll(text.c_str() + pos, nullptr, 10);
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

} // namespace tagargs

namespace tagwork {

void writeText(MidiTranslator& t, unsigned char type, const MString& text) {
    auto event = std::make_unique<MidiMetaEvent>();
    event->setType(type);
    event->setContent(text);
    t.writeNow(std::move(event));
}

void fail(MidiTranslator& t, const char* message) {
    t.logText(message);
    throw Exception(1111);
}

} // namespace tagwork

void MidiTranslator::applyTag(int argCount) {
    TranslatorState& s = state();
    if (s.tagStack.empty())
        return;
    advanceTime(s.tagStack.back().startNum, s.tagStack.back().startDen, false);
    TagRecord& tag = s.tagStack.back();
    TagKind kind = tagKind(tag.name);
    requireArguments(*this, kind, argCount);

    switch (kind) {
    case TagKind::Intens:
        tagwork::applyIntensity(*this, argCount);
        break;
    case TagKind::Cresc:
    case TagKind::Dim:
    case TagKind::CrescBegin:
    case TagKind::DimBegin:
    case TagKind::CrescEnd:
    case TagKind::DimEnd:
        applyIntensityMark(*this, kind, tag, argCount);
        break;
    case TagKind::Instr:
        tagwork::writeText(*this, MidiMetaEvent::typeInstrumentName, tagargs::text(1));
        if (argCount == 2 && argumentKind(2) == 's')
            instrumentProgram(*this, tagargs::text(2));
        break;
    case TagKind::Tempo:
        tagwork::applyTempo(*this, argCount);
        break;
    case TagKind::Accel:
    case TagKind::Rit:
    case TagKind::AccelBegin:
    case TagKind::RitBegin:
    case TagKind::AccelEnd:
    case TagKind::RitEnd:
        applyTempoMark(*this, kind, tag, argCount);
        break;
    case TagKind::Staff:
        applyStaff(*this, argCount);
        break;
    case TagKind::Alter:
        applyAlter(*this, tag);
        break;
    case TagKind::Tie:
        s.tieActive = true;
        break;
    case TagKind::Stacc:
        saveFactor(tag, s.durationFactor, s.staccatoFactor);
        break;
    case TagKind::Ten:
        saveFactor(tag, s.durationFactor, s.tenutoFactor);
        break;
    case TagKind::Slur:
        saveFactor(tag, s.durationFactor, s.slurFactor);
        break;
    case TagKind::Accent:
        saveFactor(tag, s.velocityFactor, s.accentFactor);
        break;
    case TagKind::Marcato:
        saveFactor(tag, s.velocityFactor, s.marcatoFactor);
        break;
    case TagKind::Trill:
    case TagKind::Mordent:
    case TagKind::Turn:
    case TagKind::Grace:
        tagwork::ornamentBegin(*this, kind, argCount);
        break;
    case TagKind::Trem:
        s.tremoloActive = true;
        s.tremoloDivision = argCount == 1 ? tagargs::integer(1) : -1;
        break;
    case TagKind::Fermata:
        s.fermataActive = true;
        break;
    case TagKind::Cue:
        s.cueActive = true;
        break;
    case TagKind::RepeatBegin:
        tagwork::repeatBegin(*this, argCount);
        break;
    case TagKind::RepeatEnd:
        tagwork::repeatEnd(*this, argCount);
        break;
    case TagKind::Meter:
        tagwork::applyMeter(*this);
        break;
    case TagKind::Key:
        tagwork::applyKey(*this);
        break;
    case TagKind::Oct:
        tag.intValue = s.octaveShift;
        s.octaveShift = tagargs::integer(1);
        break;
    case TagKind::Text:
        tagwork::writeText(*this, MidiMetaEvent::typeLyric, tagargs::text(1));
        break;
    case TagKind::Title:
        tagwork::writeText(*this, MidiMetaEvent::typeTrackName, tagargs::text(1));
        break;
    case TagKind::Composer:
        tagwork::writeText(*this, MidiMetaEvent::typeCopyright, tagargs::text(1));
        break;
    case TagKind::Mark:
        tagwork::writeText(*this, MidiMetaEvent::typeText, tagargs::text(1));
        break;
    case TagKind::Unsupported:
        logTagName(*this, "Unsupported tag: ", tag.name);
        break;
    case TagKind::Unknown:
        logTagName(*this, "WARING unknown tag: ", tag.name);
        break;
    }
}
