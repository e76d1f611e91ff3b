// The notation library's entry point: a score text in, the MusicXML document
// and the messages about the score out, for the program and the web page
// alike. It reads and writes no file.
#pragma once

#include "notation/MusicXmlWriter.h"
#include "notation/Score.h"
#include "reader/Diagnostics.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace notation {

struct NotationSettings {
    // The channels sequences may take (as tsn2midi's -sct/-scf): all but 9.
    int channelUsage[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1};
    WriterSettings writer;
    // The expander's warnings (motifs, repeats, transposition) among the
    // notation's; off where a conversion to MIDI of the same score gives
    // them already.
    bool expanderWarnings = true;
};

struct NotationResult {
    // The reader's answer (ParseResult of reader/Reader.h): 0 the whole score
    // was read.
    int parseResult = 0;
    std::string musicXml;
    // Every message about the score, the reader's and the notation's, in
    // the order they were given.
    std::vector<MessageRecord> messages;
};

// Receives the notation's own warnings (what the reader's messages do not
// say: a chord split into voices, a bar cut), one or more whole lines each.
using NotationWarn = std::function<void(const std::string& text)>;

// Reads a score from a file (fileName) or from memory (text, when fileName
// is null) into score; returns the reader's result. The reader prints its
// messages on messages, or on nothing when it is null; its log messages
// are dropped (the translation of the same score gives them), the
// notation's warnings go to warn.
int readScore(const char* fileName, const std::string* text, const NotationSettings& settings,
              Score& score, std::FILE* messages, const NotationWarn& warn);

// Reads the score and writes it as MusicXML. After a syntax error the part
// read so far is written, as the translation writes it.
NotationResult convertToMusicXml(const std::string& text, const NotationSettings& settings);

} // namespace notation
