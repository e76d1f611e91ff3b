// The functions the playground page calls in the converter compiled to
// WebAssembly. Each answer stays valid until the next conversion.
#include "embed/WebConversion.h"

#include <string>
#include <vector>

namespace {

WebConversion lastConversion;

} // namespace

extern "C" {

// The score's UTF-8 text and the settings as JSON in, both closed by a NUL
// (the page copies them into the heap: a long score does not fit on the
// stack); the result as JSON.
const char* tsn_convert(const char* score, const char* settingsJson) {
    lastConversion = WebConversion();
    lastConversion = convertForPage(score ? score : "", settingsJson ? settingsJson : "");
    return lastConversion.json.c_str();
}

// The MIDI file of the last conversion (0 bytes when none was made).
int tsn_midi_size(void) {
    return static_cast<int>(lastConversion.midi.size());
}

const unsigned char* tsn_midi_data(void) {
    return lastConversion.midi.data();
}

// A MIDI file's bytes as a TSN score (see midiToTsnJson); valid until the
// next call.
const char* tsn_midi_to_tsn(const unsigned char* bytes, int size) {
    static std::string answer;
    answer = std::string();
    answer = midiToTsnJson(bytes, size > 0 && bytes ? static_cast<size_t>(size) : 0);
    return answer.c_str();
}

// The score's UTF-8 text and the settings as JSON in (from the heap, as for
// tsn_convert); the sheet music as JSON, valid until the next call.
const char* tsn_music_xml(const char* score, const char* settingsJson) {
    static std::string answer;
    answer = std::string();
    answer = musicXmlForPage(score ? score : "", settingsJson ? settingsJson : "");
    return answer.c_str();
}

// The longest score tsn_convert converts, in bytes of UTF-8.
int tsn_max_score_bytes(void) {
    return static_cast<int>(kMaxPageScoreBytes);
}

const char* tsn_version(void) {
    return TSN_VERSION;
}

} // extern "C"
