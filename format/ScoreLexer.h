// The text of a score cut into the pieces an editor cares about: the tokens
// the converter reads, and also what it skips -- comments, bar lines and
// characters that mean nothing -- each with its place in the text. The
// pieces follow the converter's scanner exactly (its modes inside and
// outside a sequence, nesting comments, strings that run to the last quote
// that can close them, numbers, words and tag names), so that a program may
// change the blanks between two pieces without changing what is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ScoreToken {
    enum class Kind : uint8_t {
        open,        // "[", "{" or "(" (bracket tells which)
        close,       // "]", "}" or ")"
        argOpen,     // "<" inside a sequence
        argClose,    // ">"
        comma,       // ","
        bar,         // one or more "|" written together
        tag,         // "\name"
        word,        // lower-case letters and "_": note names, rests, argument names
        number,      // digits, or digits "." digits
        string,      // "..." with its quotes
        symbol,      // one of # & * / + - . : = % inside a sequence
        comment,     // "(* ... *)", nested ones included
        lineComment, // "%" to the end of the line, outside sequences
        other,       // characters the converter skips as unknown
        ignored,     // from a Ctrl-Z to the end: the converter reads none of it
    };
    Kind kind = Kind::other;
    char bracket = 0;         // open, close: the character
    bool inSequence = false;  // between "[" and "]"
    bool inArguments = false; // between a tag's "<" and ">"
    uint32_t begin = 0;       // byte offsets into the text, [begin, end)
    uint32_t end = 0;
};

// The pieces of text in order; blanks, tabs, line ends and carriage returns
// between them belong to none. Carriage returns are read as the converter
// reads them, as if they were not there: one inside a word stays inside its
// piece. A text over 4 GiB is not cut (none is read that large).
std::vector<ScoreToken> lexScore(const std::string& text);

// Whether the word is a note name (or the rest "_"), as the reader knows them.
bool isNoteWord(const char* text, std::size_t length);
