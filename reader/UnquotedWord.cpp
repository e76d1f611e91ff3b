/*
 * Finds a word that lacks its double quotes in one tag's argument list, working on the raw text
 * and not on tokens. It walks back from the '<' to get the tag name, then forward to split the
 * arguments at the commas, and judges each piece with isBareWord(). The list is then written again
 * with the quotes in place, as the proposal in the hint. An empty hint in the result means that
 * nothing was found.
 */
#include "reader/UnquotedWord.h"

#include <vector>

namespace {

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isTagNameChar(char c) {
    return isLetter(c) || (c >= '0' && c <= '9');
}

// Whether an argument as written is a word that means a text: it begins
// with a letter and holds only letters, digits, blanks and the signs of a
// name ("e minor", "riff2", "C#", "B&"), not a text in quotes, a number or a
// name=value pair.
bool isBareWord(std::string_view piece) {
    if (piece.empty() || !isLetter(piece[0])) {
        return false;
    }
    for (char c : piece) {
        if (!isTagNameChar(c) && c != ' ' && c != '_' && c != '#' && c != '&' && c != '-' &&
            c != '.') {
            return false;
        }
    }
    return true;
}

// Each blank taken from the front moves offset along, so it still points at the first character
// kept: " riff " at 6 gives "riff" at 7. Blanks at the back leave it alone.
std::string_view trimmed(std::string_view text, std::size_t& offset) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
        ++offset;
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

UnquotedWord findUnquotedWord(std::string_view input, std::size_t lessThan, int32_t line,
                              int32_t column) {
    UnquotedWord none;
    if (lessThan >= input.size() || input[lessThan] != '<') {
        return none;
    }
    std::size_t nameStart = lessThan;
    while (nameStart > 0 && isTagNameChar(input[nameStart - 1])) {
        --nameStart;
    }
    // Also guards the substr below, which begins one character before the name, at the backslash.
    if (nameStart == 0 || input[nameStart - 1] != '\\' || nameStart == lessThan) {
        return none;
    }
    // In "\key<e>" lessThan is 4 and nameStart is 1, so the four characters "\key" are taken.
    const std::string_view tag = input.substr(nameStart - 1, lessThan - nameStart + 1);

    // The arguments as written, split at the commas outside the texts.
    struct Piece {
        std::size_t offset;
        std::string_view text;
    };
    std::vector<Piece> pieces;
    std::size_t start = lessThan + 1;
    bool inText = false;
    std::size_t i = start;
    for (;; ++i) {
        if (i >= input.size()) {
            return none;
        }
        const char c = input[i];
        if (inText) {
            // A quote after a backslash belongs to the text and does not end it.
            inText = !(c == '"' && input[i - 1] != '\\');
            continue;
        }
        if (c == '"') {
            inText = true;
        } else if (c == ',' || c == '>') {
            // trimmed() changes offset, but a braced list is evaluated from left to right, so an
            // offset written first would be read too early. It is therefore stored afterwards.
            std::size_t offset = start;
            pieces.push_back({0, trimmed(input.substr(start, i - start), offset)});
            pieces.back().offset = offset;
            start = i + 1;
            if (c == '>') {
                break;
            }
        } else if (c == '\n' || c == '<' || c == '(' || c == ')' || c == '[' || c == ']' ||
                   c == '{' || c == '}') {
            // A line end or another bracket outside a text means the list was never closed, and
            // quoting a word would not mend it.
            return none;
        }
    }

    // Pointing into pieces is possible because the vector no longer grows from here on.
    const Piece* word = nullptr;
    std::string mended = std::string(tag) + "<";
    for (const Piece& p : pieces) {
        const bool bare = isBareWord(p.text);
        if (bare && !word) {
            word = &p;
        }
        // Each bare word gets its quotes, though only the first is reported: <Allegro,"1/4=120">
        // becomes <"Allegro", "1/4=120">.
        mended += (&p == &pieces.front() ? "" : ", ") +
                  (bare ? "\"" + std::string(p.text) + "\"" : std::string(p.text));
    }
    if (!word) {
        return none;
    }
    mended += ">";
    UnquotedWord found;
    // The distance from the '<' in bytes, added to its column: a word directly after it is one
    // column further.
    const std::size_t along = word->offset - lessThan;
    found.place.line = line;
    found.place.column = column + static_cast<int32_t>(along);
    found.place.begin = static_cast<uint32_t>(word->offset);
    found.place.end = static_cast<uint32_t>(word->offset + word->text.size());
    found.hint = "'" + std::string(word->text) + "' at " + placeText(found.place) +
                 ": a text argument is written in double quotes: " + mended;
    return found;
}
