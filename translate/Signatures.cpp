// Time and key signatures: "\meter" and "\key".
#include "translate/TagActions.h"
#include "translate/Translator.h"

#include "base/KeyNames.h"
#include "midi/MetaEvents.h"
#include "reader/Reader.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The semitones of a letter above C (H is b).
int pitchClass(char upper) {
    static const int kClasses[] = {9, 11, 0, 2, 4, 5, 7, 11}; // A B C D E F G H
    return kClasses[upper - 'A'];
}

// The key of the tables that a name written in another way means: "Bb" and
// "Bb major" are "H&", "Ebm" and "e flat minor" are "e&", "Fis" is "F#".
// nullptr when none is meant.
const char* keySpelling(const char* written) {
    std::string word;
    for (const char* p = written; *p != '\0'; ++p)
        if (*p != ' ' && *p != '-')
            word += *p;
    if (word.empty())
        return nullptr;
    bool minor = std::islower(static_cast<unsigned char>(word[0])) != 0;
    auto cut = [&word](const char* ending) {
        const std::size_t n = std::strlen(ending);
        if (word.size() > n && word.compare(word.size() - n, n, ending) == 0) {
            word.erase(word.size() - n);
            return true;
        }
        return false;
    };
    if (cut("minor") || cut("min") || cut("moll") || cut("m"))
        minor = true;
    else if (cut("major") || cut("maj") || cut("dur"))
        minor = false;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    if (letter == 'B')
        letter = 'H';
    if (letter < 'A' || letter > 'H')
        return nullptr;
    std::string rest = word.substr(1);
    std::string sign;
    if (rest == "b" || rest == "flat" || rest == "es" || rest == "s" || rest == "&")
        sign = "&";
    else if (rest == "#" || rest == "sharp" || rest == "is")
        sign = "#";
    else if (!rest.empty())
        return nullptr;
    auto spelled = [minor](char upper, const std::string& mark) {
        return std::string(1, minor ? static_cast<char>(std::tolower(upper)) : upper) + mark;
    };
    const KeyName* best = findKeyName(spelled(letter, sign).c_str());
    // Else the key of that tonic and mode with the fewest signs: "D#" is "E&".
    auto semitones = [](char upper, const std::string& mark) {
        return pitchClass(upper) + (mark == "#" ? 1 : mark == "&" ? -1 : 0);
    };
    const int tonic = semitones(letter, sign);
    for (char candidate : std::string(best ? "" : "CDEFGAH")) {
        for (const char* mark : {"", "#", "&"}) {
            const KeyName* k = findKeyName(spelled(candidate, mark).c_str());
            if (k && (semitones(candidate, mark) - tonic + 24) % 12 == 0 &&
                (!best || std::abs(k->count) < std::abs(best->count)))
                best = k;
        }
    }
    return best && std::strcmp(best->name, written) != 0 ? best->name : nullptr;
}

// The tag that writes a meter.
std::string meterTag(const std::string& meter) {
    return "\\meter<\"" + meter + "\">";
}

// The meter a text without a slash means: "4:4" is 4/4, the common time "C"
// 4/4 and the cut time "C|" 2/2, a number alone that many quarter notes.
std::string slashedMeter(const std::string& text) {
    if (text == "C" || text == "c")
        return "4/4";
    if (text == "C|" || text == "c|")
        return "2/2";
    const std::size_t digits = text.find_first_not_of("0123456789");
    if (digits == std::string::npos && !text.empty() && text.size() <= 2)
        return text + "/4";
    if (digits > 0 && digits != std::string::npos && digits + 1 < text.size() &&
        (text[digits] == ':' || text[digits] == ' ') &&
        text.find_first_not_of("0123456789", digits + 1) == std::string::npos)
        return text.substr(0, digits) + "/" + text.substr(digits + 1);
    return "4/4";
}

} // namespace

namespace tagwork {

void applyMeter(MidiTranslator& t) {
    // n/m: n before the first "/", m after it.
    const MString text = tagargs::text(1);
    const unsigned long slash = text.indexOf('/');
    const int32_t n = slash == 0 ? 0 : tagargs::integerFrom(text, 0);
    const int32_t m = tagargs::integerFrom(text, slash + 1);
    const std::string meter = "Meter '" + std::string(text.c_str()) + "'";

    // "C", "4:4" or "4": the beats and the note value need a slash between
    // them.
    if (std::strchr(text.c_str(), '/') == nullptr) {
        tagwork::noteAtTag("meter", meter + " is not written n/m: no time signature is written\n",
                           "write the beats and the note value with a slash between them: " +
                               meterTag(slashedMeter(text.c_str())));
        return;
    }

    // The numerator is one data byte, and a bar of no beats means nothing:
    // a meter that cannot be written is left out rather than wrapped into
    // another one.
    if (n < 1 || n > 255) {
        tagwork::noteAtTag(
            "meter", meter + ": the numerator lies outside 1..255, no time signature is written\n",
            "a bar has 1 to 255 beats, such as " + meterTag("4/4"));
        return;
    }

    // The file states the denominator as a power of two; another one is
    // written as the nearest lower power.
    unsigned char power = 0;
    if (m < 1) {
        tagwork::noteAtTag("meter", meter + ": the denominator is no note value, 1 is written\n",
                           "the note value is a power of two (1, 2, 4, 8, 16, 32 ...): " +
                               meterTag(std::to_string(n) + "/4"));
    } else {
        while ((m >> (power + 1)) != 0)
            ++power;
        if (m != (1L << power)) {
            const std::string written = std::to_string(1L << power);
            tagwork::noteAtTag("meter",
                               meter + ": the denominator is no power of two, " + written +
                                   " is written\n",
                               "the note value is a power of two (1, 2, 4, 8, 16, 32 ...): " +
                                   meterTag(std::to_string(n) + "/" + written));
        }
    }
    if (m >= 1)
        meterForBarChecks(n, m);
    // A click every quarter note (24 MIDI clocks), 8 32nd notes to the
    // quarter note.
    t.writeNow(TimeSignature{static_cast<unsigned char>(n), power, 24, 8}.event());
}

void applyKey(MidiTranslator& t) {
    signed char count = 0;
    unsigned char minor = 0;
    if (argumentKind(1) == 'i') {
        const int32_t v = argumentInt(1);
        if (v >= -7 && v <= 7) {
            count = static_cast<signed char>(v);
        } else {
            tagwork::noteAtTag("key",
                               "Key signature " + std::to_string(v) +
                                   " lies outside -7..7: C major is written\n",
                               "a key signature has up to 7 sharps (1 to 7) or flats (-1 to -7): "
                               "\\key<" +
                                   std::to_string(v > 0 ? 7 : -7) + ">");
        }
    } else {
        const MString name = tagargs::text(1);
        const KeyName* found = findKeyName(name);
        if (found) {
            count = found->count;
            minor = found->minor;
        } else {
            const char* spelled = keySpelling(name.c_str());
            tagwork::noteAtTag(
                "key", "Unknown key '" + std::string(name.c_str()) + "': C major is written\n",
                spelled ? "did you mean \\key<\"" + std::string(spelled) + "\">?"
                        : std::string("major keys are written in capitals "
                                      "(\\key<\"G\">), minor ones in lower case "
                                      "(\\key<\"e\">), with & for a flat and H "
                                      "for b: \\key<\"H&\">"));
        }
    }
    TranslatorState& s = t.state();
    s.keySignature = count;
    if (argumentKind(1) == 'i') {
        s.keyName = MString(long(count < 0 ? -count : count));
        s.keyName += MString(count < 0 ? " flats" : " sharps");
    } else {
        s.keyName = tagargs::text(1);
    }
    t.writeNow(KeySignature{count, minor}.event());
}

} // namespace tagwork
