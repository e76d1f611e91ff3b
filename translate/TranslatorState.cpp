#include "translate/TranslatorState.h"

TranslatorState::TranslatorState() {
    reset();
}
TranslatorState::~TranslatorState() = default;

void TranslatorState::reset() {
    midi = nullptr;
    scoreTempo = 100;
    currentIntensity = 0.8f;
    for (int& used : channelUsage)
        used = 1;
    multipleTempi = 0;
    logStream = nullptr;
    dynamics.clear();
    defaultFactor = 0.8f;
    staccatoFactor = 0.5f;
    tenutoFactor = 0.95f;
    slurFactor = 1.0f;
    fermataFactor = 2.0f;
    accentFactor = 1.1f;
    marcatoFactor = 1.2f;

    currentChannel = 15;
    tagStack.clear();
    ornamentPattern.clear();

    currentTrack = nullptr;
    pendingEvents.clear();
    resetSequence();
    sequenceOpen = false;
    trackBytes = 0;
    // The file header, and the tempo track: chunk header, 49 events of at
    // most 10 bytes and the end of the track.
    fileBytes = 14 + 8 + 49 * 10 + 4;
    scoreEvents = 49;
}

void TranslatorState::resetSequence() {
    clockTime = ScoreTime();
    elapsedTicks = 0;
    clockRunning = true;
    sequenceTempo = scoreTempo;
    durationFactor = defaultFactor;
    velocityFactor = 1.0f;
    octaveShift = 0;
    pitchBendValue = 8192;
    tieActive = false;
    heldNoteOff.clear();
    fermataActive = false;
    fermataHold = 0;
    cueActive = false;
    tremoloActive = false;
    tremoloDivision = -1;
    ornamentCollect = kOrnamentNone;
    ornamentArg = -1;
    ornamentPending = kOrnamentNone;
    pendingOrnamentArg = -1;
    crescMark.reset();
    accelMark.reset();
    repeatStart.reset();
    repeatEnd.reset();
    repeatCount = 0;
    repeatsDone = 0;
    trackBytes = 0;
}

TranslatorState& translatorState() {
    static TranslatorState state;
    return state;
}
