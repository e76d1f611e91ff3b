// The conversion as the playground page asks for it: the score text and the
// settings as JSON in, one JSON text (status, printed text, log,
// diagnostics, the file's notes, tempo map, time signatures, programs and
// pitch bends) and the MIDI bytes out.
#pragma once

#include "embed/Json.h"
#include "front/Embedding.h"

#include <cstdint>
#include <string>
#include <vector>

// The command line's options for the page's settings: either
// {"options": ["-sq120", ...]} or named values ({"tempo":120, "ticks":480,
// "format0":true, "intensity":0.7, "factors":{"normal":0.8, "staccato":..,
// "slur":.., "tenuto":.., "fermata":.., "accent":.., "marcato":..},
// "dynamics":[["pp",0.2]], "channels":{"allow":[9], "deny":[0]},
// "multiTempo":true}); named values come first, then the options. Numbers
// reach the option interpreter as they were written. False, with a message,
// for settings that are no JSON object or hold a value of the wrong kind.
bool settingsToOptions(const std::string& settingsJson, std::vector<std::string>& options,
                       std::string& error);

// The longest score the page converts, in bytes of UTF-8. Beyond it a
// conversion would outgrow the module's memory or the page's patience; the
// answer is the message of scoreTooLong without converting.
constexpr size_t kMaxPageScoreBytes = size_t(1) << 20;

// "the score is <bytes> bytes long, more than ..." for a score over the limit.
std::string scoreTooLong(size_t bytes);

struct WebConversion {
    std::string json;
    std::vector<unsigned char> midi;
};

// Converts score with the settings. Never throws: exhausted memory, also
// while the answer is put together, gives a short answer with status 1 and
// the message "out of memory"; a score longer than kMaxPageScoreBytes gets
// the answer of scoreTooLong.
WebConversion convertForPage(const std::string& score, const std::string& settingsJson);

// The score as sheet music, for the page's Score view: {"xml": the MusicXML
// document, "warnings": what it cannot show exactly as written} or
// {"error": why there is none}. Never throws.
std::string musicXmlForPage(const std::string& score, const std::string& settingsJson);

// A MIDI file's bytes back to a TSN score, as midi2tsn writes it with its
// default options: {"status":0, "text":"<the score>", "message":"",
// "warnings":[...]}, or status 1 and the message midi2tsn gives for a file
// it cannot read. Never throws.
std::string midiToTsnJson(const unsigned char* bytes, size_t size);

// The JSON text of a conversion's result; score is the text converted,
// which the places of the notes refer to.
std::string resultJson(const EmbeddedConversion& result, const std::string& score);

// Places in a score's text: the reader's offsets (in the text without its
// carriage returns) as offsets into the text itself, and the line and char
// the reader's messages would give for them (line 1 counts its chars from
// 0, every later line from 1, as its line feed counts itself).
class TextPlaces {
public:
    explicit TextPlaces(const std::string& text);

    struct Place {
        uint64_t offset;
        int64_t line;
        int64_t column;
    };
    // The place of the character at readerOffset.
    Place at(uint32_t readerOffset) const;
    // The offset in the text of the end of a piece that ends at readerEnd.
    uint64_t endOffset(uint32_t readerEnd) const;

private:
    std::vector<uint32_t> lineStarts_;     // reader offsets after each line feed
    std::vector<uint32_t> droppedReturns_; // reader offsets where a return was left out
    int64_t markBytes_ = 0; // a byte-order mark the reader stepped over counts in no column
};
