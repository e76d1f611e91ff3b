// An open document as the language server keeps it: its UTF-8 text, and the
// translation between byte offsets and the protocol's positions (a line from
// 0 and a column in UTF-16 code units, the way the protocol counts them;
// lines end at LF, CR LF or a CR alone).
// Bytes that are not UTF-8 count as one unit each, as a replacement
// character would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TextPosition {
    uint32_t line = 0;
    uint32_t character = 0; // UTF-16 code units
};

class TextDocument {
public:
    TextDocument() { setText(std::string()); }
    explicit TextDocument(std::string text) { setText(std::move(text)); }

    const std::string& text() const { return text_; }
    void setText(std::string text);
    // Replaces [from, to) (positions, clamped to the text) by replacement.
    void replace(TextPosition from, TextPosition to, const std::string& replacement);

    std::size_t lineCount() const { return lineStarts_.size(); }
    // The byte offset of a position; positions past a line's end or past the
    // last line stand at the end of that line or of the text.
    std::size_t offsetAt(TextPosition position) const;
    TextPosition positionAt(std::size_t offset) const;
    // The byte offset where line (from 0) begins, and where its text ends
    // (before its line end).
    std::size_t lineStart(std::size_t line) const;
    std::size_t lineEnd(std::size_t line) const;

private:
    // The UTF-16 units of the text before offset, counted from the nearest
    // checkpoint, so that a place on a line of megabytes is found quickly.
    std::size_t unitsBefore(std::size_t offset) const;

    // Every so many bytes, a character boundary and the UTF-16 units of the
    // text before it.
    struct Checkpoint {
        std::size_t offset;
        std::size_t units;
    };

    std::string text_;
    std::vector<std::size_t> lineStarts_;
    std::vector<Checkpoint> checkpoints_;
};

// The length of the UTF-8 sequence that begins with lead at text[i], 1 for a
// byte that begins none (so that every byte is passed exactly once).
std::size_t utf8Length(const std::string& text, std::size_t i);

// text with every byte that is not part of a valid UTF-8 sequence replaced by
// U+FFFD, as JSON for the protocol must be.
std::string validUtf8(const std::string& text);
