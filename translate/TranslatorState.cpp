#include "translate/TranslatorState.h"

TranslatorState::TranslatorState() {
    reset();
}
TranslatorState::~TranslatorState() = default;

void TranslatorState::reset() {
    midi = nullptr;
    logStream = nullptr;
    settings = TranslationSettings();
    scoreTempo = settings.defaultTempo;
    currentIntensity = settings.defaultIntensity;
    currentChannel = 15;
    tagStack.clear();
    ornamentPattern.clear();

    currentTrack = nullptr;
    pendingEvents.clear();
    resetSequence();
    sequenceOpen = false;
    // The file header, and the tempo track: chunk header, 49 events of at
    // most 10 bytes and the end of the track.
    fileBytes = 14 + 8 + 49 * 10 + 4;
    scoreEvents = 49;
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
