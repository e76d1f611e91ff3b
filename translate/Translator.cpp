// The translator's lifecycle (score, sequences, tags), its clock and the
// scheduler that writes pending events in time order.
#include "translate/Translator.h"

#include "base/Exception.h"
#include "reader/Reader.h"

#include <limits>

namespace {

// Score times far beyond any MIDI time are held at this size, so that the
// difference of two of them cannot overflow.
constexpr int64_t kTickLimit = int64_t(1) << 61;

} // namespace

MidiTranslator::MidiTranslator() : state_(translatorState()) {}

// ---------------------------------------------------------------------------
// Clock and tick arithmetic

uint32_t MidiTranslator::ticksPerQuarter() const {
    const uint32_t division = state_.midi ? state_.midi->division() : 480;
    // A tempo of 0 cannot scale anything: the division stands.
    if (!state_.settings.multipleTempi || state_.sequenceTempo == 0 || state_.scoreTempo == 0)
        return division;
    // At most 65535 x 65535, so 32 bits always hold it.
    return static_cast<uint32_t>(uint64_t(division) * state_.scoreTempo / state_.sequenceTempo);
}

int64_t MidiTranslator::ticksAt(int32_t num, int32_t den, uint32_t perQuarter) {
    if (den == 0)
        return 0;
    const int64_t perWhole = int64_t(perQuarter) * 4;
    int64_t product = 0;
    if (!__builtin_mul_overflow(perWhole, int64_t(num), &product)) {
        // Most note values are powers of two, where a shift gives the same
        // quotient as a division in a fraction of its time.
        const bool shifts = product >= 0 && den > 0 && (den & (den - 1)) == 0;
        const int64_t t =
            shifts ? product >> __builtin_ctz(static_cast<uint32_t>(den)) : product / den;
        return t > kTickLimit ? kTickLimit : t < -kTickLimit ? -kTickLimit : t;
    }
    const __int128 t = static_cast<__int128>(perWhole) * num / den;
    if (t > kTickLimit)
        return kTickLimit;
    if (t < -kTickLimit)
        return -kTickLimit;
    return static_cast<int64_t>(t);
}

uint32_t MidiTranslator::clampTicks(int64_t ticks) {
    if (ticks < 0)
        return 0;
    if (ticks > int64_t(std::numeric_limits<uint32_t>::max()))
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(ticks);
}

uint32_t MidiTranslator::truncateTicks(double ticks) {
    if (!(ticks > 0.0)) // also a value that is not a number
        return 0;
    if (ticks >= 4294967295.0)
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(ticks);
}

uint32_t MidiTranslator::scaleTicks(uint32_t length, float factor) {
    // Single precision, like the factor: 480 x 0.95 gives 456.
    return truncateTicks(static_cast<float>(length) * factor);
}

uint32_t MidiTranslator::microsecondsPerQuarter(uint32_t quartersPerMinute) {
    // A tempo event holds 24 bits: below 4 quarter notes per minute (and for
    // a tempo of 0, which has no length at all) the slowest tempo it can
    // state stands in.
    constexpr uint32_t slowest = 0xFFFFFF;
    if (quartersPerMinute == 0)
        return slowest;
    const uint32_t microseconds = 60000000u / quartersPerMinute;
    return microseconds > slowest ? slowest : microseconds;
}

void MidiTranslator::advanceTime(int32_t num, int32_t den, bool flushAll) {
    TranslatorState& s = state_;
    // A time with the denominator 0 has no place on the clock: it stays.
    if (den != 0) {
        // Leaving the time of notes held by a fermata: what follows them
        // waits for the hold. After notes a fermata shortened it comes
        // sooner, by as much as the clock moves, never before the events
        // already written.
        int64_t step = 0;
        if (s.fermataHold != 0 &&
            int64_t(num) * s.clockTime.den != int64_t(s.clockTime.num) * den) {
            if (s.fermataHold > 0)
                releaseFermataHold();
            else
                step = s.fermataHold;
            s.fermataHold = 0;
        }
        if (!flushAll && s.clockRunning) {
            // The ticks of the last time are known unless the tempo changed.
            const uint32_t perQuarter = ticksPerQuarter();
            const int64_t now = ticksAt(num, den, perQuarter);
            const int64_t before = s.clockTicksKnown && s.clockTicksPerQuarter == perQuarter
                                       ? s.clockTicks
                                       : ticksAt(s.clockTime.num, s.clockTime.den, perQuarter);
            step += now - before;
            s.clockTicksKnown = true;
            s.clockTicksPerQuarter = perQuarter;
            s.clockTicks = now;
        } else {
            s.clockTicksKnown = false;
        }
        if (step != 0)
            s.elapsedTicks = clampTicks(int64_t(s.elapsedTicks) + step);
        s.clockTime = Fraction{num, den};
    }
    s.clockRunning = (s.ornamentCollect == kOrnamentNone);

    if (flushAll)
        s.writer.writeAll();
    else
        s.elapsedTicks -= s.writer.writeDue(s.elapsedTicks);
}

void MidiTranslator::releaseFermataHold() {
    TranslatorState& s = state_;
    s.elapsedTicks = clampTicks(int64_t(s.elapsedTicks) + s.fermataHold);
    s.fermataHold = 0;
}

// ---------------------------------------------------------------------------
// Writing into the current track

void MidiTranslator::writeNow(std::unique_ptr<MidiMessage> event) {
    event->setDelay(MidiDelay(state_.elapsedTicks));
    state_.elapsedTicks = 0;
    appendEvent(std::move(event));
}

void MidiTranslator::warn(const char* kind, const std::string& message, const std::string& hint,
                          ScorePlace place) {
    reportLog(kind, message, hint, place);
}

void MidiTranslator::logText(const char* text) {
    if (state_.logStream)
        *state_.logStream << MString(text);
}

// ---------------------------------------------------------------------------
// Score and sequence lifecycle

void MidiTranslator::beginScore() {
    TranslatorState& s = state_;
    auto tempoTrack = std::make_unique<MidiTrackChunk>();
    tempoTrack->reserve(1 + 16 * 3);

    tempoTrack->push_back(Tempo{microsecondsPerQuarter(s.scoreTempo)}.event());

    // Every channel: registered parameter 0 (pitch bend range) selected and
    // the pitch wheel centred (8192: low seven bits 0, high seven bits 64),
    // kept as their bytes.
    for (unsigned char channel = 0; channel < 16; ++channel) {
        for (unsigned char controller : {101, 100}) {
            tempoTrack->push_back(
                TrackEvent{0, static_cast<unsigned char>(0xB0 | channel), controller, 0, nullptr});
        }
        tempoTrack->push_back(
            TrackEvent{0, static_cast<unsigned char>(0xE0 | channel), 0, 64, nullptr});
    }
    if (s.midi)
        s.midi->push_back(std::move(tempoTrack));
    s.currentChannel = 15;
}

void MidiTranslator::endScore() {
    hintKeySignature();
}

void MidiTranslator::beginSequence() {
    TranslatorState& s = state_;
    MidiTrackChunk* track = nullptr;
    if (s.midi) {
        auto chunk = std::make_unique<MidiTrackChunk>();
        track = chunk.get();
        s.midi->push_back(std::move(chunk));
    }
    s.writer.beginTrack(track);
    s.resetSequence();
    s.sequenceOpen = true;

    // The next enabled channel after the previous sequence's, wrapping after
    // 15. With no channel enabled the previous channel is kept.
    unsigned channel = s.currentChannel;
    for (int tried = 0; tried < 16; ++tried) {
        channel = channel >= 15 ? 0 : channel + 1;
        if (s.settings.channelUsage[channel] != 0) {
            s.currentChannel = static_cast<uint8_t>(channel);
            break;
        }
    }
}

void MidiTranslator::endSequence() {
    TranslatorState& s = state_;
    advanceTime(0, 1, true);
    s.repeatStart.reset();
    s.repeatEnd.reset();
    s.accelMark.reset();
    // A drum part to the end of the sequence gives the channel back, so the
    // next sequence's channel follows this sequence's own.
    if (s.drumParts > 0)
        s.currentChannel = s.drumHomeChannel;
    s.sequenceOpen = false;
}

void MidiTranslator::closeOpenSequence() {
    TranslatorState& s = state_;
    if (!s.sequenceOpen)
        return;
    // A held tie note-off ends its note at the clock (after a fermata's
    // hold), in time order with the events still pending.
    releaseFermataHold();
    releaseHeldNotes(true);
    s.tieActive = false;
    endSequence();
}

void MidiTranslator::releaseHeldNotes(bool queued) {
    TranslatorState& s = state_;
    // Pending events due by the clock have been written, so a decorated
    // start that lies beyond the clock still waits among them.
    const uint64_t written = s.writer.pending().written();
    const uint64_t now = written + s.elapsedTicks;
    const uint32_t at = s.elapsedTicks < MidiDelay::maximum ? s.elapsedTicks : MidiDelay::maximum;
    for (auto& held : s.heldNoteOff) {
        if (held.lateStart && *held.lateStart > now) {
            // Queued behind its note-on, at the same place.
            held.off->setDelay(MidiDelay(static_cast<uint32_t>(*held.lateStart - written)));
            queuePending(std::move(held.off));
        } else if (queued) {
            held.off->setDelay(MidiDelay(at));
            queuePending(std::move(held.off));
        } else {
            writeNow(std::move(held.off));
        }
    }
    s.heldNoteOff.clear();
}
