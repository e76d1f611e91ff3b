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
    keyHint = KeyHint();
    keySignWritten = false;
    tagStack.clear();
    fermataWarned = false;
    ornamentPattern.clear();

    writer.reset();
    resetSequence();
    sequenceOpen = false;
}

void TranslatorState::resetSequence() {
    static_cast<SequenceState&>(*this) = SequenceState();
    sequenceTempo = scoreTempo;
    durationFactor = settings.defaultFactor;
}

TranslatorState& translatorState() {
    static TranslatorState state;
    return state;
}
