// ScoreFile: a notation file, or a score text held in memory, that is to
// become a MIDI file.
#pragma once

#include "base/MString.h"
#include "io/FileIO.h"
#include "midi/Midi.h"
#include "translate/SourceMap.h"
#include "translate/TranslationSettings.h"

#include <cstdint>
#include <string>

class ScoreFile {
public:
    explicit ScoreFile(const MString& fileName) : fileName_(fileName) {}
    // A score in memory, read exactly as a file's contents would be; text
    // must outlive the ScoreFile.
    explicit ScoreFile(const std::string& text) : text_(&text) {}

    // Translates the file into a new Midi whose division is
    // ticksPerQuarterNote, with the log stream given. When parseResult is given it receives the
    // reader's result: -1 the file could not be opened, 0 the whole score was read, 1 a syntax
    // error, 2 a parser stack overflow, 3 read whole but the score time ran out of range
    // (the values of ParseResult in reader/Reader.h). Failures of the translation are thrown as
    // Exception.
    Midi toMidi(uint16_t ticksPerQuarterNote, const TranslationSettings& settings,
                FileIO* logStream, int* parseResult = nullptr) const;

    // Where the notes came from, for a caller that wants to know: the map
    // is filled by every toMidi (it must outlive the ScoreFile).
    void setSourceMap(SourceMap* map) { sourceMap_ = map; }
    SourceMap* sourceMap() const { return sourceMap_; }

private:
    MString fileName_;
    const std::string* text_ = nullptr;
    SourceMap* sourceMap_ = nullptr;
};
