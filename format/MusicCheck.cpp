#include "format/MusicCheck.h"

#include "front/Embedding.h"

#include <algorithm>
#include <cctype>

std::string withoutPlaces(const std::string& message) {
    std::string result;
    std::size_t i = 0;
    const std::string lineWord = "line ";
    while (i < message.size()) {
        if (message.compare(i, lineWord.size(), lineWord) == 0) {
            std::size_t j = i + lineWord.size();
            while (j < message.size() && std::isdigit(static_cast<unsigned char>(message[j]))) {
                ++j;
            }
            if (j > i + lineWord.size()) {
                result += "line #";
                i = j;
                const std::string charWord = ", char ";
                if (message.compare(i, charWord.size(), charWord) == 0) {
                    j = i + charWord.size();
                    while (j < message.size() &&
                           std::isdigit(static_cast<unsigned char>(message[j]))) {
                        ++j;
                    }
                    result += ", char #";
                    i = j;
                }
                continue;
            }
        }
        result += message[i++];
    }
    return result;
}

namespace {

// A message as it is compared. Its hint is left out: a hint quotes the
// note or tag as it is written and advises on that text ("the note 'e 16'",
// "did you mean e/16?" for 'e16'), so a change of blanks may change it.
std::string describe(const Diagnostic& d) {
    return std::string(severityName(d.severity)) + ": " + withoutPlaces(d.message);
}

} // namespace

MusicComparison compareMusic(const std::string& original, const std::string& changed,
                             const std::vector<std::string>& options) {
    const EmbeddedConversion a = convertText(original, options);
    const EmbeddedConversion b = convertText(changed, options);
    MusicComparison result;
    if (a.status != b.status) {
        result.same = false;
        result.difference = "the conversion ends with status " + std::to_string(b.status) +
                            " instead of " + std::to_string(a.status);
        return result;
    }
    if (a.midiBytes != b.midiBytes) {
        const auto where = std::mismatch(a.midiBytes.begin(), a.midiBytes.end(),
                                         b.midiBytes.begin(), b.midiBytes.end());
        result.same = false;
        result.difference =
            "the MIDI files differ from byte " + std::to_string(where.first - a.midiBytes.begin());
        return result;
    }
    // The messages are listed in the order of their places, and two told at
    // one place may change their order when a line break moves one of them:
    // the same messages in any order are the same.
    const auto described = [](const std::vector<Diagnostic>& list) {
        std::vector<std::string> out;
        out.reserve(list.size());
        for (const Diagnostic& d : list) {
            out.push_back(describe(d));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> before = described(a.diagnostics);
    const std::vector<std::string> after = described(b.diagnostics);
    if (before != after) {
        const auto where = std::mismatch(before.begin(), before.end(), after.begin(), after.end());
        result.same = false;
        result.difference =
            "the message \"" + (where.first != before.end() ? *where.first : std::string("none")) +
            "\" becomes \"" + (where.second != after.end() ? *where.second : std::string("none")) +
            "\"";
    }
    return result;
}
