#include "translate/NaParse.h"

#include "expand/ChordTrack.h"
#include "expand/ScoreExpander.h"
#include "reader/Reader.h"
#include "translate/Translator.h"

#include <cstring>

namespace {

// Leaves no pointer into the caller's Midi or log behind, however the
// conversion ends.
struct DetachFromMidi {
    TranslatorState& state;
    ~DetachFromMidi() {
        state.midi = nullptr;
        state.writer.detach();
        diagnostics().setLogWriter(nullptr);
    }
};

// Translates what read hands the translator: read is parseFile or parseText.
template <class Read>
int translate(Midi& midi, Read read, const TranslationSettings& settings, FileIO* logStream,
              SourceMap* sources) {
    TranslatorState& s = translatorState();
    s.reset();
    DetachFromMidi detach{s};

    s.midi = &midi;
    s.logStream = logStream;
    s.sourceMap = sources;
    s.settings = settings;
    s.scoreTempo = settings.defaultTempo;
    s.currentIntensity = settings.defaultIntensity;
    s.resetSequence();
    midi.setFormat(1);

    MidiTranslator translator;
    diagnostics().setLogWriter(
        [&translator](const std::string& text) { translator.logText(text.c_str()); });
    // The notation's extensions are expanded on the way from the reader to
    // the translator; chord symbols become notes first, so that they are
    // expanded as written notes are.
    ScoreExpander expander(translator);
    ChordTrack chords(expander);
    const int result = read(chords);
    // The reader stopped inside a sequence (syntax error, stack overflow):
    // the notes sounding there are ended, so the partial file has no
    // hanging notes.
    if (result == kParseSyntaxError || result == kParseStackOverflow)
        translator.closeOpenSequence();
    return result;
}

} // namespace

int na_parse(Midi& midi, const MString& fileName, uint16_t defaultTempo, float defaultIntensity,
             int* channelUsage, int multipleTempi, FileIO* logStream, std::list<Dynamic>& dynamics,
             float defaultFactor, float staccatoFactor, float tenutoFactor, float slurFactor,
             float fermataFactor, float accentFactor, float marcatoFactor) {
    TranslationSettings settings;
    settings.defaultTempo = defaultTempo;
    settings.defaultIntensity = defaultIntensity;
    if (channelUsage)
        std::memcpy(settings.channelUsage, channelUsage, sizeof settings.channelUsage);
    else
        for (int& used : settings.channelUsage)
            used = 1;
    settings.multipleTempi = multipleTempi;
    settings.dynamics = dynamics;
    settings.defaultFactor = defaultFactor;
    settings.staccatoFactor = staccatoFactor;
    settings.tenutoFactor = tenutoFactor;
    settings.slurFactor = slurFactor;
    settings.fermataFactor = fermataFactor;
    settings.accentFactor = accentFactor;
    settings.marcatoFactor = marcatoFactor;
    return na_parse(midi, fileName, settings, logStream);
}

int na_parse(Midi& midi, const MString& fileName, const TranslationSettings& settings,
             FileIO* logStream, SourceMap* sources) {
    return translate(
        midi, [&fileName](TranslatorInterface& t) { return parseFile(fileName.c_str(), t); },
        settings, logStream, sources);
}

int na_parse(Midi& midi, const ScoreText& text, const TranslationSettings& settings,
             FileIO* logStream, SourceMap* sources) {
    return translate(
        midi, [&text](TranslatorInterface& t) { return parseText(text.data, text.length, t); },
        settings, logStream, sources);
}

void takePlainNoteShortcuts(bool take) {
    readPlainNotesInOnePiece(take);
    handNotesToTheirReceiver(take);
    writePlainNotesDirectly(take);
}
