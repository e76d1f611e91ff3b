// Ornaments and grace notes: the notes of an ornament's range are collected
// into a pattern, which is played as the decoration of the next sounding
// note, the main note; the main note starts when the decoration is over.
#include "translate/TagActions.h"
#include "translate/Translator.h"

#include "reader/Reader.h"

#include "base/Exception.h"
#include "midi/ChannelMessages.h"

#include <cmath>
#include <limits>
#include <memory>

namespace {

// A delta time from a tick count; one beyond what a track can state fails
// with ID 10 (MidiDelay's own check).
MidiDelay delayOf(uint64_t ticks) {
    const uint64_t most = std::numeric_limits<uint32_t>::max();
    return MidiDelay(static_cast<uint32_t>(ticks < most ? ticks : most));
}

// The name of the ornament tag of a kind, as the tag table writes it.
std::string ornamentName(uint8_t kind) {
    switch (kind) {
    case kOrnamentTrill:
        return std::string(tagName(Tag::Trill));
    case kOrnamentMordent:
        return std::string(tagName(Tag::Mordent));
    case kOrnamentTurn:
        return std::string(tagName(Tag::Turn));
    default:
        return std::string(tagName(Tag::Grace));
    }
}

// Queues copies of the pattern's events [from, size) by the step rule: a
// note-on starts at acc, any other event first moves acc on by its step.
// They are queued through the room made for them.
void queueByStepRule(MidiTranslator& t, TrackWriter::Reservation& room, std::size_t from,
                     uint64_t& acc, bool ownSteps, uint32_t fixedStep) {
    TranslatorState& s = t.state();
    const MidiTrackChunk& pattern = s.ornamentPattern;
    for (std::size_t i = from; i < pattern.size(); ++i) {
        const TrackEvent event = pattern.event(i);
        if (event.kind() != 0x90)
            acc += ownSteps ? event.delay : fixedStep;
        std::unique_ptr<MidiMessage> copy = event.toMessage();
        copy->setDelay(delayOf(acc));
        if (s.sourceMap)
            s.sourceMap->copied(pattern, i, copy.get());
        room.queue(std::move(copy));
    }
}

} // namespace

namespace tagwork {

void ornamentBegin(MidiTranslator& t, uint8_t kind, int argCount) {
    TranslatorState& s = t.state();
    TagRecord& tag = s.tagStack.back();
    // An ornament still waiting for its main note when the next ornament
    // range begins would take that range's first note as its main note
    // while the note is collected at the same time. Its notes are dropped
    // instead, with a warning, and the new ornament starts afresh. So are
    // notes left over from an ornament that found no main note before the
    // end of its sequence: they belong to another track.
    if (s.ornamentCollect == kOrnamentNone &&
        (s.ornamentPending != kOrnamentNone || !s.ornamentPattern.empty())) {
        if (s.ornamentPending != kOrnamentNone) {
            noteAtTag("ornament",
                      "Ornament '" + ornamentName(s.ornamentPending) +
                          "' has no main note before '" + tag.name.c_str() + "': it is dropped\n",
                      "an ornament decorates the note after its range: write that note before " +
                          std::string(tag.name.c_str()));
        } else {
            t.logText("Ornament of an earlier sequence had no main note: it is dropped\n");
        }
        s.ornamentPattern.clear();
        s.ornamentPending = kOrnamentNone;
        s.pendingOrnamentArg = -1;
    }
    tag.intValue = s.ornamentCollect;
    tag.realValue = static_cast<float>(s.ornamentArg);
    s.ornamentCollect = kind;
    s.ornamentArg = argCount == 1 ? tagargs::integer(1) : -1;
    // The ornament's own notes take no time of the bar.
    timelessRangeForBarChecks(true);
}

void ornamentEnd(MidiTranslator& t) {
    timelessRangeForBarChecks(false);
    TranslatorState& s = t.state();
    const TagRecord& tag = s.tagStack.back();
    const uint8_t outer = static_cast<uint8_t>(tag.intValue & 0xFF);
    // An ornament nested in another one adds its notes to the enclosing
    // ornament's pattern; only the outermost one waits for a main note.
    if (outer == kOrnamentNone) {
        s.ornamentPending = s.ornamentCollect;
        s.pendingOrnamentArg = s.ornamentArg;
    }
    s.ornamentCollect = outer;
    const float arg = tag.realValue;
    s.ornamentArg = arg >= 2147483647.0f ? std::numeric_limits<int32_t>::max()
                                         : static_cast<int32_t>(std::trunc(arg));
}

} // namespace tagwork

void MidiTranslator::playOrnament(std::unique_ptr<MidiNoteOn> on, uint32_t length) {
    TranslatorState& s = state();
    MidiTrackChunk& pattern = s.ornamentPattern;
    s.ornamentMainStart = 0;
    if (pattern.empty()) { // a range without notes: the note is played as it is
        appendEvent(std::move(on));
        return;
    }
    const uint8_t kind = s.ornamentPending;
    const int32_t arg = s.pendingOrnamentArg;
    // With an argument the collected notes keep their own lengths, and so do
    // grace notes; otherwise every step is an eighth of the main note.
    const bool ownSteps = arg > 0 || kind == kOrnamentGrace;
    const uint32_t fixedStep = length / 8;

    // A trill fills the main note with as many passes as fit (three without
    // an argument); a pattern without length is played once.
    uint64_t passes = 1;
    if (kind == kOrnamentTrill) {
        const uint32_t patternLength = pattern.length();
        passes = arg > 0 ? (patternLength == 0 ? 1 : length / patternLength) : 3;
        if (passes == 0)
            passes = 1;
    }
    // The decoration and the main note.
    TrackWriter::Reservation room = ensureRoom(passes * pattern.size() + 1);

    // The decoration begins at the main note's place.
    std::unique_ptr<MidiMessage> first = pattern.event(0).toMessage();
    first->setDelay(on->delay());
    if (s.sourceMap)
        s.sourceMap->copied(pattern, 0, first.get());
    appendEvent(std::move(first));

    uint64_t acc = 0;
    queueByStepRule(*this, room, 1, acc, ownSteps, fixedStep);
    for (uint64_t pass = 1; pass < passes; ++pass)
        queueByStepRule(*this, room, 0, acc, ownSteps, fixedStep);

    // The main note starts when the decoration's last note ends.
    on->setDelay(delayOf(acc));
    s.ornamentMainStart = on->delay().value();
    room.queue(std::move(on));
    pattern.clear();
}
