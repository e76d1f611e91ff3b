// The MusicXML writer: the score model as a MusicXML 4.0 partwise document.
// Measures come from the meters; notes are split at bar lines and tied, every
// length is written in divisions that make each time exact, pitches are
// spelled for the key in force.
#pragma once

#include "notation/Score.h"

#include <cstddef>
#include <functional>
#include <string>

namespace notation {

// Receives the document in pieces, front to back.
using TextSink = std::function<void(const char* data, std::size_t size)>;
// Receives the writer's warnings, one or more whole lines each.
using WarningSink = std::function<void(const std::string& text)>;

// The most measures a document gets, counting each part's (a few bytes of
// score must not become gigabytes of sheet music); a score longer than that
// is cut at a bar line, with a warning.
constexpr std::size_t kMaxMeasures = std::size_t(1) << 20;

struct WriterSettings {
    // Written into the document's encoding element; empty: none.
    std::string software = "tsn2xml";
    // Quarter notes a minute until the first tempo mark.
    int defaultTempo = 100;
    std::size_t maxMeasures = kMaxMeasures;
};

void writeMusicXml(const Score& score, const WriterSettings& settings, const TextSink& sink,
                   const WarningSink& warn);

// The same into a string.
std::string musicXmlText(const Score& score, const WriterSettings& settings,
                         const WarningSink& warn);

} // namespace notation
