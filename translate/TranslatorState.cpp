/*
 * Restores start values at two depths: reset covers a whole conversion and calls resetSequence,
 * which renews the sequence's part alone.
 */
#include "translate/TranslatorState.h"

TranslatorState::TranslatorState() {
    reset();
}
TranslatorState::~TranslatorState() = default;

void TranslatorState::reset() {
    midi = nullptr;
    logStream = nullptr;
    sourceMap = nullptr;
    noteSource = SourceSpan();
    settings = TranslationSettings();
    scoreTempo = settings.defaultTempo;
    currentIntensity = settings.defaultIntensity;
    currentChannel = 15;
    keySignature = 0;
    keyName = MString();
    for (KeyHint& hint : keyHints)
        hint = KeyHint();
    keyHintCount = 0;
    sharpened = 0;
    flattened = 0;
    tagStack.clear();
    fermataWarned = false;
    ornamentPattern.clear();

    writer.reset();
    // Comes after settings and scoreTempo are set, since it copies from both.
    resetSequence();
    sequenceOpen = false;
}

void TranslatorState::resetSequence() {
    // Assigns the base part only, so score-wide values stay; note-offs still held are deleted.
    static_cast<SequenceState&>(*this) = SequenceState();
    sequenceTempo = scoreTempo;
    durationFactor = settings.defaultFactor;
}

TranslatorState& translatorState() {
    // Built on the first call, its constructor running reset.
    static TranslatorState state;
    return state;
}
