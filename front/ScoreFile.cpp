/*
 * Has na_parse fill a fresh Midi from the text in memory if there is one, otherwise from the named
 * file, and passes the result code on when asked.
 */
#include "front/ScoreFile.h"

#include "translate/NaParse.h"

Midi ScoreFile::toMidi(uint16_t ticksPerQuarterNote, const TranslationSettings& settings,
                       FileIO* logStream, int* parseResult) const {
    Midi midi;
    midi.setDivision(ticksPerQuarterNote);
    const int result = text_ ? na_parse(midi, ScoreText{text_->data(), text_->size()}, settings,
                                        logStream, sourceMap_)
                             : na_parse(midi, fileName_, settings, logStream, sourceMap_);
    if (parseResult != nullptr) {
        *parseResult = result;
    }
    return midi;
}
