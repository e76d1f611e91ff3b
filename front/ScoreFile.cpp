#include "front/ScoreFile.h"

#include "translate/NaParse.h"

Midi ScoreFile::toMidi(uint16_t ticksPerQuarterNote, uint16_t defaultTempo, float defaultIntensity,
                       int* channelUsage, int multipleTempi, FileIO* logStream,
                       std::list<Dynamic> dynamics, float defaultFactor, float staccatoFactor,
                       float tenutoFactor, float slurFactor, float fermataFactor,
                       float accentFactor, float marcatoFactor, int* parseResult) const {
    Midi midi;
    midi.setDivision(ticksPerQuarterNote);
    const int result =
        text_ ? na_parse(midi, ScoreText{text_->data(), text_->size()}, defaultTempo,
                         defaultIntensity, channelUsage, multipleTempi, logStream, dynamics,
                         defaultFactor, staccatoFactor, tenutoFactor, slurFactor, fermataFactor,
                         accentFactor, marcatoFactor)
              : na_parse(midi, fileName_, defaultTempo, defaultIntensity, channelUsage,
                         multipleTempi, logStream, dynamics, defaultFactor, staccatoFactor,
                         tenutoFactor, slurFactor, fermataFactor, accentFactor, marcatoFactor);
    if (parseResult != nullptr) {
        *parseResult = result;
    }
    return midi;
}
