// The scanner's shortcut for plain notes: a note such as "c2/8", or a name
// alone as the "d" of "c d e", read as one token, and the next plain note of
// a run read in one pass; the nesting of ranges, chords and tag arguments
// that decides where the shortcut is taken.
#include "reader/NoteNames.h"
#include "reader/Scanner.h"
#include "reader/ScoreCharacters.h"

#include <cstddef>
#include <cstdint>

namespace {

using score_chars::isDigit;
using score_chars::isNameChar;
using score_chars::isTagStart;

// Ranges nested deeper than this are read token by token: a note's tokens
// then take as many entries of the parser's stack as they always did, so
// that nesting too deep for the stack is found at the same token.
constexpr int kPlainNoteNesting = 12;

// The largest number of digits read as a plain note's number: it cannot
// exceed the largest number there is.
constexpr std::size_t kPlainNoteDigits = 9;

// Whether the text at p begins a token that cannot continue a note, so that
// a note before it is complete. Anything else, even a character that means
// nothing and is skipped, may stand between the parts of a note.
bool beginsOtherToken(const char* p) {
    switch (*p) {
    case ']':
    case '}':
    case '{':
    case ',':
    case ')':
    case '.':
        return true;
    case '\\':
        return isTagStart(p[1]);
    default:
        return isNameChar(*p);
    }
}

// Reads the digits at p (at most kPlainNoteDigits, not followed by a
// decimal point and a digit, which make a decimal number) into value. The
// text ends with a NUL, which is no digit. Inline: a note has one or two.
__attribute__((always_inline)) inline bool readPlainNumber(const char*& p, int32_t& value) {
    const char* const start = p;
    int32_t v = 0;
    while (isDigit(*p)) {
        if (p - start == kPlainNoteDigits) {
            return false;
        }
        v = v * 10 + (*p - '0');
        ++p;
    }
    if (p == start || (*p == '.' && isDigit(p[1]))) {
        return false;
    }
    value = v;
    return true;
}

// The plain note whose name begins at name: its end (after its last part),
// with the note in note and the end of its name in nameEnd; null when the
// text there is to be read token by token. The input ends with a NUL (as
// every std::string does), which belongs to no part of a note: the loops
// stop there.
const char* matchPlainNote(const char* const name, PlainNote& out, const char*& nameEnd) {
    const char* p = name;
    while (isNameChar(*p) && static_cast<std::size_t>(p - name) <= kLongestNoteName) {
        ++p;
    }
    nameEnd = p;
    PlainNote note{};
    const int index = findNoteName(name, static_cast<std::size_t>(nameEnd - name));
    if (index == kNoNote) {
        return nullptr;
    }
    note.name = static_cast<int8_t>(index);
    // Accidentals are tokens of one character each.
    constexpr int kMostAccidentals = 8;
    while (*p == '#' || *p == '&') {
        if (p - nameEnd == kMostAccidentals) {
            return nullptr;
        }
        note.accidentals += *p == '#' ? 1 : -1;
        ++p;
    }
    if (isDigit(*p) || *p == '+' || *p == '-') {
        const bool negative = *p == '-';
        p += *p == '+' || negative ? 1 : 0;
        if (!readPlainNumber(p, note.octave)) {
            return nullptr;
        }
        note.octave = negative ? -note.octave : note.octave;
        note.parts |= PlainNote::kOctave;
    }
    if (*p == '*') {
        ++p;
        if (!readPlainNumber(p, note.multiplier)) {
            return nullptr;
        }
        note.parts |= PlainNote::kMultiplier;
    }
    if (*p == '/') {
        ++p;
        if (!readPlainNumber(p, note.divisor)) {
            return nullptr;
        }
        note.parts |= PlainNote::kDivisor;
    }
    // What follows must begin a token of its own (the NUL at the end does
    // not, and neither does one within the text).
    const char* after = p;
    while (*after == ' ' || *after == '\t' || *after == '\n' || *after == '|') {
        ++after;
    }
    if (!beginsOtherToken(after)) {
        return nullptr;
    }
    out = note;
    return p;
}

} // namespace

void Scanner::follow(int kind) {
    switch (kind) {
    case '[':
        rangeDepth_ = 0;
        chordDepth_ = 0;
        inArguments_ = false;
        break;
    case '{':
        ++chordDepth_;
        break;
    case '}':
        chordDepth_ -= chordDepth_ > 0 ? 1 : 0;
        break;
    case '(':
        ++rangeDepth_;
        break;
    case ')':
        rangeDepth_ -= rangeDepth_ > 0 ? 1 : 0;
        break;
    case '<':
        inArguments_ = true;
        break;
    case '>':
        inArguments_ = false;
        break;
    default:
        break;
    }
}

int Scanner::scanPlainNote(Token& token) {
    if (!plainNotes_ || inArguments_ || rangeDepth_ > kPlainNoteNesting) {
        return 0;
    }
    const char* const name = input_.data() + pos_;
    const char* nameEnd = nullptr;
    const char* const end = matchPlainNote(name, token.note, nameEnd);
    return end ? takePlainNote(token, nameEnd, end) : 0;
}

int Scanner::takePlainNote(Token& token, const char* nameEnd, const char* end) {
    const char* const name = input_.data() + pos_;
    token.text = name;
    token.length = static_cast<std::size_t>(nameEnd - name);
    advance(token.length);
    if (end == nameEnd) {
        return kTokenBareNote;
    }
    // The first token after the name: one character, or the digits of an
    // octave.
    const char* part = nameEnd + 1;
    if (isDigit(*nameEnd)) {
        while (part < end && isDigit(*part)) {
            ++part;
        }
    }
    pos_ += static_cast<std::size_t>(end - nameEnd);
    noteRestColumns_ = static_cast<std::size_t>(end - nameEnd);
    notePartColumns_ = static_cast<std::size_t>(part - nameEnd);
    return kTokenNote;
}

bool Scanner::nextPlainNote(Token& token) {
    if (!plainNotes_ || inArguments_ || rangeDepth_ > kPlainNoteNesting || chordDepth_ > 0 ||
        mode_ != Mode::Sequence) {
        return false;
    }
    // What next() passes over without a word before the note.
    const char* const text = input_.data();
    const char* p = text + pos_;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '|') {
        ++p;
    }
    PlainNote note;
    const char* nameEnd = nullptr;
    const char* const end = isNameChar(*p) ? matchPlainNote(p, note, nameEnd) : nullptr;
    if (!end) {
        return false;
    }
    // Counted as next() counts it: the rest of the note before, then each
    // character passed over.
    if (noteRestColumns_ != 0) {
        column_ = saturatingAdd(column_, noteRestColumns_);
        noteRestColumns_ = 0;
        notePartColumns_ = 0;
    }
    const std::size_t noteAt = static_cast<std::size_t>(p - text);
    while (pos_ < noteAt) {
        switch (input_[pos_]) {
        case '|':
            barLine_ = line_;
            barColumn_ = saturatingAdd(column_, 1);
            advance(1);
            break;
        case '\n':
            newLine();
            break;
        default:
            advance(1);
            break;
        }
    }
    const int32_t startLine = line_;
    const int32_t startColumn = column_;
    token.note = note;
    finishToken(token, takePlainNote(token, nameEnd, end), noteAt, startLine, startColumn);
    return true;
}
