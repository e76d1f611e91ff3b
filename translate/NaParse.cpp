#include "translate/NaParse.h"

#include "reader/Reader.h"
#include "translate/Translator.h"

#include <cstring>

namespace {

// Leaves no pointer into the caller's Midi behind, however the conversion
// ends.
struct DetachFromMidi {
    TranslatorState& state;
    ~DetachFromMidi() {
        state.midi = nullptr;
        state.currentTrack = nullptr;
    }
};

// Translates what read hands the translator: read is parseFile or parseText.
template <class Read>
int translate(Midi& midi, Read read, uint16_t defaultTempo, float defaultIntensity,
              int* channelUsage, int multipleTempi, FileIO* logStream, std::list<Dynamic>& dynamics,
              float defaultFactor, float staccatoFactor, float tenutoFactor, float slurFactor,
              float fermataFactor, float accentFactor, float marcatoFactor) {
    TranslatorState& s = translatorState();
    s.reset();
    DetachFromMidi detach{s};

    s.midi = &midi;
    s.scoreTempo = defaultTempo;
    s.currentIntensity = defaultIntensity;
    s.multipleTempi = multipleTempi;
    s.logStream = logStream;
    s.defaultFactor = defaultFactor;
    s.staccatoFactor = staccatoFactor;
    s.tenutoFactor = tenutoFactor;
    s.slurFactor = slurFactor;
    s.fermataFactor = fermataFactor;
    s.accentFactor = accentFactor;
    s.marcatoFactor = marcatoFactor;
    s.dynamics = dynamics;
    if (channelUsage)
        std::memcpy(s.channelUsage, channelUsage, sizeof s.channelUsage);
    else
        for (int& used : s.channelUsage)
            used = 1;
    s.sequenceTempo = s.scoreTempo;
    s.durationFactor = s.defaultFactor;
    midi.setFormat(1);

    MidiTranslator translator;
    const int result = read(translator);
    // The reader stopped inside a sequence (syntax error, stack overflow):
    // the notes sounding there are ended, so the partial file has no
    // hanging notes.
    if (result == 1 || result == 2)
        translator.closeOpenSequence();
    return result;
}

} // namespace

int na_parse(Midi& midi, const MString& fileName, uint16_t defaultTempo, float defaultIntensity,
             int* channelUsage, int multipleTempi, FileIO* logStream, std::list<Dynamic>& dynamics,
             float defaultFactor, float staccatoFactor, float tenutoFactor, float slurFactor,
             float fermataFactor, float accentFactor, float marcatoFactor) {
    return translate(
        midi, [&fileName](MidiTranslator& t) { return parseFile(fileName.c_str(), t); },
        defaultTempo, defaultIntensity, channelUsage, multipleTempi, logStream, dynamics,
        defaultFactor, staccatoFactor, tenutoFactor, slurFactor, fermataFactor, accentFactor,
        marcatoFactor);
}

int na_parse(Midi& midi, const ScoreText& text, uint16_t defaultTempo, float defaultIntensity,
             int* channelUsage, int multipleTempi, FileIO* logStream, std::list<Dynamic>& dynamics,
             float defaultFactor, float staccatoFactor, float tenutoFactor, float slurFactor,
             float fermataFactor, float accentFactor, float marcatoFactor) {
    return translate(
        midi, [&text](MidiTranslator& t) { return parseText(text.data, text.length, t); },
        defaultTempo, defaultIntensity, channelUsage, multipleTempi, logStream, dynamics,
        defaultFactor, staccatoFactor, tenutoFactor, slurFactor, fermataFactor, accentFactor,
        marcatoFactor);
}
