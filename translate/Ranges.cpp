// The end of a tag: what a range tag restores or completes when its range
// closes.
#include "translate/TagActions.h"
#include "translate/Translator.h"

#include "midi/ChannelMessages.h"

#include <memory>

void MidiTranslator::endTag(int32_t timeNum, int32_t timeDen, int32_t lastNum, int32_t lastDen) {
    (void)lastNum;
    (void)lastDen;
    advanceTime(timeNum, timeDen, false);
    TranslatorState& s = state();
    if (s.tagStack.empty())
        return;
    const TagRecord& tag = s.tagStack.back();
    const TagKind kind = tagKind(tag.name);

    switch (kind) {
    case TagKind::Cresc:
    case TagKind::CrescEnd:
        tagwork::intensityRamp(*this, tag.realValue, true);
        break;
    case TagKind::Dim:
    case TagKind::DimEnd:
        tagwork::intensityRamp(*this, tag.realValue, false);
        break;
    case TagKind::Accel:
    case TagKind::AccelEnd:
        tagwork::tempoRamp(*this, tag.intValue, true);
        break;
    case TagKind::Rit:
    case TagKind::RitEnd:
        tagwork::tempoRamp(*this, tag.intValue, false);
        break;
    case TagKind::Tie:
        // The joined notes end together at the end of the range.
        s.tieActive = false;
        releaseHeldNotes(false);
        break;
    case TagKind::Stacc:
    case TagKind::Ten:
    case TagKind::Slur:
        s.durationFactor = tag.realValue;
        break;
    case TagKind::Accent:
    case TagKind::Marcato:
        s.velocityFactor = tag.realValue;
        break;
    case TagKind::Fermata:
        s.fermataActive = false;
        break;
    case TagKind::Cue:
        s.cueActive = false;
        break;
    case TagKind::Trill:
    case TagKind::Mordent:
    case TagKind::Turn:
    case TagKind::Grace:
        tagwork::ornamentEnd(*this);
        break;
    case TagKind::Trem:
        s.tremoloActive = false;
        s.tremoloDivision = -1;
        break;
    case TagKind::Oct:
    case TagKind::Alter: {
        // Without a range (or with an empty one) "\oct" and "\alter" are
        // lasting settings; a range gets the previous value back at its end.
        // The times are compared as the reader delivers them, field by field.
        if (tag.startNum == timeNum && tag.startDen == timeDen)
            break;
        if (kind == TagKind::Oct) {
            s.octaveShift = tag.intValue;
            break;
        }
        s.pitchBendValue = tag.intValue;
        auto bend = std::make_unique<MidiPitchBendChange>();
        bend->setChannel(s.currentChannel);
        bend->setPitchBend(static_cast<uint16_t>(s.pitchBendValue));
        writeNow(std::move(bend));
        break;
    }
    default:
        break;
    }
    s.tagStack.pop_back();
}
