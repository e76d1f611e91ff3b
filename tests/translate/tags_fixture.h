// Test helpers of the tag side of the translator: a whole conversion of a
// small score through na_parse, with its log and its failure, and the
// data bytes of meta events.
#pragma once

#include "midi/Midi.h"
#include "translate/Dynamic.h"
#include "translate/TranslationSettings.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace tagtest {

using Lines = std::vector<std::string>;

// The defaults of the program, with a division of 480.
struct Settings : TranslationSettings {
    uint16_t division = 480;
};

struct Result {
    Midi midi;
    int parsed = 0;
    unsigned long failure = 0; // identifier of the Exception, 0 when none
    std::string log;

    // Listing of sequence n's track (1 = the first sequence) in the form of
    // coretest::listing; empty when there is no such track.
    Lines track(size_t n = 1) const;
    // Only its note-ons and note-offs.
    Lines notes(size_t n = 1) const;
    // The data bytes of the meta events of the given type in sequence n.
    std::vector<std::vector<int>> metaBytes(unsigned char type, size_t n = 1) const;
};

// Converts the score text, written into a temporary file, with na_parse.
Result convert(const std::string& score, const Settings& settings = Settings());

Dynamic dynamic(const char* name, float intensity);

} // namespace tagtest
