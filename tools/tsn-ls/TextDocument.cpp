/*
 * Keeps a text with two indexes, the offsets where its lines begin and sparse checkpoints of the
 * UTF-16 count, and translates between byte offsets and positions with them. Setting the text
 * rebuilds both indexes, and an edit goes the same way, so they fit the text at each lookup. A
 * lookup starts from a line start or a checkpoint and counts on character by character, with the
 * same utf8Length steps that built the indexes; the two must agree on what a character is.
 */
#include "tools/tsn-ls/TextDocument.h"

#include <algorithm>

namespace {

// How far apart the checkpoints of a text stand.
constexpr std::size_t kCheckpointBytes = 256;

} // namespace

std::size_t utf8Length(const std::string& text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    // The smallest code that needs a sequence of this length; a smaller one is an overlong form
    // and is refused below.
    uint32_t low = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead < 0xE0) {
        length = 2;
        low = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3;
        low = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        length = 4;
        low = 0x10000;
    } else {
        return 1;
    }
    if (i + length > text.size()) {
        return 1;
    }
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    uint32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) {
            return 1;
        }
        code = (code << 6) | (c & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 gives 0, below 0x800), codes past U+10FFFF and the
    // surrogates, which UTF-8 may not hold.
    if (code < low || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
        return 1;
    }
    return length;
}

namespace {

// A length of 1 stands for an ASCII character as well as for a bad byte; the byte's value tells
// them apart.
bool validAt(const std::string& text, std::size_t i, std::size_t length) {
    return length > 1 || static_cast<unsigned char>(text[i]) < 0x80;
}

} // namespace

std::string validUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8Length(text, i);
        if (validAt(text, i, length)) {
            out.append(text, i, length);
        } else {
            out += "\xEF\xBF\xBD";
        }
        i += length;
    }
    return out;
}

void TextDocument::setText(std::string text) {
    text_ = std::move(text);
    lineStarts_.assign(1, 0);
    // The entry at 0 is in both lists even for an empty text, so the searches below can step back
    // by one from what they find.
    checkpoints_.assign(1, Checkpoint{0, 0});
    std::size_t units = 0;
    for (std::size_t i = 0; i < text_.size();) {
        // Tested only where a character begins, so a checkpoint may stand up to three bytes later
        // than the distance asks, but not inside a character.
        if (i >= checkpoints_.back().offset + kCheckpointBytes) {
            checkpoints_.push_back({i, units});
        }
        const std::size_t length = utf8Length(text_, i);
        // The protocol ends lines at a line feed, a carriage return and
        // line feed, or a carriage return alone (never inside a character
        // of several bytes).
        if (text_[i] == '\n' ||
            (text_[i] == '\r' && (i + 1 >= text_.size() || text_[i + 1] != '\n'))) {
            // For CR LF only the line feed comes here, so the pair begins one new line, not two.
            lineStarts_.push_back(i + 1);
        }
        units += length == 4 ? 2 : 1;
        i += length;
    }
}

void TextDocument::replace(TextPosition from, TextPosition to, const std::string& replacement) {
    // Both offsets are worked out before the text is moved away, since offsetAt reads the text and
    // its indexes.
    std::size_t begin = offsetAt(from);
    std::size_t end = offsetAt(to);
    if (end < begin) {
        std::swap(begin, end);
    }
    std::string text = std::move(text_);
    text.replace(begin, end - begin, replacement);
    setText(std::move(text));
}

std::size_t TextDocument::lineStart(std::size_t line) const {
    return line < lineStarts_.size() ? lineStarts_[line] : text_.size();
}

std::size_t TextDocument::lineEnd(std::size_t line) const {
    if (line + 1 >= lineStarts_.size()) {
        return text_.size();
    }
    std::size_t end = lineStarts_[line + 1] - 1;
    // A carriage return before the line feed ends the line too.
    if (text_[end] == '\n' && end > lineStarts_[line] && text_[end - 1] == '\r') {
        --end;
    }
    return end;
}

std::size_t TextDocument::unitsBefore(std::size_t offset) const {
    const auto after =
        std::upper_bound(checkpoints_.begin(), checkpoints_.end(), offset,
                         [](std::size_t o, const Checkpoint& c) { return o < c.offset; });
    // The last checkpoint at or before offset. An offset inside a character counts that character
    // in full.
    const Checkpoint& from = *(after - 1);
    std::size_t units = from.units;
    for (std::size_t i = from.offset; i < offset;) {
        const std::size_t length = utf8Length(text_, i);
        units += length == 4 ? 2 : 1;
        i += length;
    }
    return units;
}

std::size_t TextDocument::offsetAt(TextPosition position) const {
    if (position.line >= lineStarts_.size()) {
        return text_.size();
    }
    const std::size_t start = lineStarts_[position.line];
    const std::size_t end = lineEnd(position.line);
    const std::size_t lineUnits = unitsBefore(start);
    // Counted from the start of the text, as the checkpoints are: column 5 of a line with 1000
    // units before it is 1005.
    const std::size_t wanted = lineUnits + position.character;
    // The last checkpoint at or before the place, if it lies on this line.
    const auto after =
        std::upper_bound(checkpoints_.begin(), checkpoints_.end(), wanted,
                         [](std::size_t u, const Checkpoint& c) { return u < c.units; });
    std::size_t i = start;
    std::size_t units = lineUnits;
    if (after != checkpoints_.begin() && (after - 1)->offset > start) {
        // A checkpoint at or behind the line's end that is still within the wanted units means
        // that the column reaches the end or lies past it.
        if ((after - 1)->offset >= end) {
            return end;
        }
        i = (after - 1)->offset;
        units = (after - 1)->units;
    }
    while (i < end && units < wanted) {
        const std::size_t length = utf8Length(text_, i);
        const std::size_t width = length == 4 ? 2 : 1;
        // A column inside a surrogate pair stands before its character.
        if (units + width > wanted) {
            break;
        }
        units += width;
        i += length;
    }
    return std::min(i, end);
}

TextPosition TextDocument::positionAt(std::size_t offset) const {
    offset = std::min(offset, text_.size());
    const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
    const std::size_t line = static_cast<std::size_t>(after - lineStarts_.begin()) - 1;
    TextPosition position;
    position.line = static_cast<uint32_t>(line);
    position.character =
        static_cast<uint32_t>(unitsBefore(offset) - unitsBefore(lineStarts_[line]));
    return position;
}
