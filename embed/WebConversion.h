// The conversion as the playground page asks for it: the score text and the
// settings as JSON in, one JSON text (status, printed text, log,
// diagnostics, the file's notes, tempo map, time signatures, programs and
// pitch bends) and the MIDI bytes out.
#pragma once

#include "embed/Json.h"
#include "front/Embedding.h"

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

struct WebConversion {
    std::string json;
    std::vector<unsigned char> midi;
};

// Converts score with the settings. Never throws: exhausted memory, also
// while the answer is put together, gives a short answer with status 1 and
// the message "out of memory".
WebConversion convertForPage(const std::string& score, const std::string& settingsJson);

// The JSON text of a conversion's result.
std::string resultJson(const EmbeddedConversion& result);
