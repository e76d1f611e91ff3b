// The scanner of the notation language: turns the text of a score into
// tokens for the parser.
//
// It works in four modes: outside any sequence, inside a sequence (between
// "[" and "]"), inside a nesting "(* ... *)" comment and inside a "%" line
// comment (which exists only outside sequences; inside one "%" is a unit).
// In each mode it takes the longest text that one of the mode's patterns
// matches, the earlier pattern winning a tie, and either returns a token or
// skips the text. White space, bar lines and comments are skipped; unknown
// characters are reported and skipped.
//
// The whole input is held in memory with every carriage return removed and
// cut at the first Ctrl-Z, exactly as a text-mode read delivers it. A single
// token must still fit the traditional 16384-character scanner buffer: one
// of 16383 or more characters is a fatal error. A score file larger than
// kMaxInputBytes is not read at all (an endless device would otherwise fill
// the memory).
#pragma once

#include "reader/Diagnostics.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// Tokens that carry a value. Single characters ("{", "#", ...) are returned
// as their own character code; the end of the input is 0.
enum TokenKind : int {
    kTokenEnd = 0,
    kTokenInteger = 256,
    kTokenDecimal,
    kTokenUnit,
    kTokenName,
    kTokenTagName,
    kTokenString,
    kTokenNote,
    kTokenBareNote,
};

// A plain note read in one piece: a known note name directly followed by
// accidentals, an octave, a multiplier and a divisor, without spaces, e.g.
// "c2/8", "f#1", "g*3/2" (kTokenNote), or a known name alone, e.g. the "d"
// of "c d e" (kTokenBareNote). The parser gets from it the same actions, at
// the same places, as from the name and the separate tokens that follow it.
struct PlainNote {
    enum Part : uint8_t { kOctave = 1, kMultiplier = 2, kDivisor = 4 };
    // Plain data, to be a value of the parser: zeroed by PlainNote{}.
    int32_t octave; // signed: "-1" is -1
    int32_t multiplier;
    int32_t divisor;
    int16_t accidentals; // sharps minus flats
    int8_t name;         // 0 (c) to 11 (h), -1 for the rest "_"
    uint8_t parts;       // which of octave, multiplier and divisor are written
};

struct Token {
    int kind = kTokenEnd;
    int32_t integer = 0;  // kTokenInteger
    double decimal = 0.0; // kTokenDecimal
    // The text of a unit, name, tag name (with its backslash) or string
    // (between the outer quotes), or the name of a plain note, pointing into
    // the scanner's input; valid until the input is replaced.
    const char* text = nullptr;
    std::size_t length = 0;
    // Where the token begins (its first character, counted as the messages
    // count it), and where the bar line "|" stands that separates it from
    // the token before it (barLine 0: none).
    int32_t line = 0;
    int32_t column = 0;
    int32_t barLine = 0;
    int32_t barColumn = 0;
    // The token's text in the input, [begin, end); offsets beyond 4 GiB stay
    // at the last one that fits.
    uint32_t begin = 0;
    uint32_t end = 0;
    PlainNote note{}; // kTokenNote, kTokenBareNote
};

class Scanner {
public:
    // A token this long or longer does not fit the scanner buffer.
    static constexpr std::size_t kMaxTokenLength = 16383;
    // Input is read in pieces of this size.
    static constexpr std::size_t kReadSize = 8192;
    // The largest score file that is read: 256 MB.
    static constexpr std::size_t kMaxInputBytes = std::size_t(256) << 20;

    // Counters to line 1, char 0, comment depth to 0, outside mode; the
    // input is kept.
    void resetCounters();
    // Outside mode with an empty input.
    void reset();

    // Whether plain notes are read in one piece (kTokenNote, kTokenBareNote:
    // the default) or token by token, as the grammar spells them out. Both
    // give the parser the same actions at the same places; the switch is
    // kept across resets, for checks that read scores both ways.
    void readPlainNotes(bool onePiece) { plainNotes_ = onePiece; }

    // Replace the input by the contents of an open file or of a memory
    // block. Throws FatalError when the file cannot be read or no memory is
    // left for the input. loadFile returns false, leaving the input empty,
    // when the file holds more than maxBytes bytes.
    bool loadFile(std::FILE* file, std::size_t maxBytes = kMaxInputBytes);
    void loadText(const char* text, std::size_t length);

    // The next token; kTokenEnd at the end of the input, in every mode.
    int next(Token& token);

    // Where the scanner stands, as the messages count it. After a plain
    // note it stands where it would after the note's name alone, which is
    // where the parser stood when it had read only the name; the parser's
    // action for the note calls passNoteName to stand after the token that
    // follows the name (a bar check's log line there records that place),
    // and the rest is counted when the next token is read.
    int32_t line() const { return line_; }
    int32_t column() const { return column_; }
    void passNoteName() {
        column_ = saturatingAdd(column_, notePartColumns_);
        noteRestColumns_ -= notePartColumns_;
        notePartColumns_ = 0;
    }
    // The column passNoteName would stand at, for a note of a run.
    int32_t columnAfterNoteName() const { return saturatingAdd(column_, notePartColumns_); }
    // Puts the counters back to where they stood after an earlier token, so
    // that the actions for a run of plain notes read ahead of the parser
    // (nextPlainNote) see them where the parser would have read them.
    void standAt(int32_t line, int32_t column) {
        line_ = line;
        column_ = column;
    }
    // When the next token is a plain note in the same sequence, outside
    // chords, with nothing but spaces, line ends and bar lines before it
    // (reading it then prints nothing): reads it into token as next() would
    // and returns true. Otherwise changes nothing and returns false.
    bool nextPlainNote(Token& token);

    // "\nERROR: %s (line %li, char %li)\n" on the diagnostics' output stream with the
    // current counters, then the hint line when hint is not empty; fault is
    // the token the message is about, when it is known and stands before.
    void report(const char* message, const std::string& hint = std::string(),
                const ScorePlace& fault = ScorePlace()) const;

    // The text [begin, end) of the input, at most limit bytes of it; empty
    // when it lies outside the input.
    std::string inputText(uint32_t begin, uint32_t end, std::size_t limit) const {
        if (begin >= end || end > input_.size()) {
            return std::string();
        }
        return input_.substr(begin, std::min<std::size_t>(end - begin, limit));
    }

    // The whole input.
    std::string_view input() const { return input_; }
    // Whether the input ended inside a "(* ... *)" comment, and where its
    // outermost "(*" stands.
    bool inComment() const { return mode_ == Mode::Comment; }
    int32_t commentLine() const { return commentLine_; }
    int32_t commentColumn() const { return commentColumn_; }

private:
    enum class Mode { Outside, Sequence, Comment, LineComment };

    void appendInput(const char* data, std::size_t length);
    // Steps over a UTF-8 byte-order mark at the very start of the input (as
    // many editors write one): it is no character of the score, and every
    // place is counted as if it were not there. Offsets still count its bytes.
    void skipByteOrderMark();
    int scanOutside(Token& token);
    int scanSequence(Token& token);
    void scanComment();
    void scanLineComment();
    int scanNumber(Token& token);
    int scanWord(Token& token);
    // A plain note at pos_, or 0 when the text there is to be read token by
    // token.
    int scanPlainNote(Token& token);
    // Passes over the plain note at pos_ whose name ends at nameEnd and its
    // last part at end, into token: its kind.
    int takePlainNote(Token& token, const char* nameEnd, const char* end);
    // The token's kind and place once its text, from start, is passed over.
    void finishToken(Token& token, int kind, std::size_t start, int32_t startLine,
                     int32_t startColumn);
    // Keeps the nesting of ranges and whether tag arguments are open, for
    // scanPlainNote.
    void follow(int kind);
    int scanTagName(Token& token);
    bool scanString(Token& token);
    int textToken(Token& token, int kind, std::size_t start, std::size_t end);
    void openComment(Mode returnTo);
    void newLine();
    // Passes over matched text, counting it in the column.
    void advance(std::size_t length);
    void unknownCharacter();
    // The hint of the first unknown character of a run.
    std::string unknownCharacterHint(char c) const;
    // The bytes of the UTF-8 character at pos_ that is more than one byte
    // long; 0 for a single byte or bytes that make no character.
    std::size_t multiByteCharacterAt() const;

    std::string input_;
    std::size_t pos_ = 0;
    bool ended_ = false; // a Ctrl-Z has been read; the rest is ignored
    Mode mode_ = Mode::Outside;
    Mode commentReturn_ = Mode::Outside;
    int commentDepth_ = 0;
    int32_t line_ = 1;
    int32_t column_ = 0;
    int32_t commentLine_ = 0;
    int32_t commentColumn_ = 0;
    // The last bar line passed since the last token (line 0: none).
    int32_t barLine_ = 0;
    int32_t barColumn_ = 0;
    // An unknown character has been reported since the last token: the
    // characters that follow it get no hint of their own.
    bool unknownRun_ = false;
    // The columns of the plain note just read that are not counted yet: all
    // but its name, of which the first token after the name comes first.
    std::size_t noteRestColumns_ = 0;
    std::size_t notePartColumns_ = 0;
    // Inside a sequence: how deeply ranges are nested, and whether the
    // arguments of a tag are open. A note in an argument list, or in ranges
    // nested so deeply that its tokens would fill the parser's stack, is
    // read token by token.
    int rangeDepth_ = 0;
    int chordDepth_ = 0; // a run of plain notes is never read inside a chord
    bool inArguments_ = false;
    // The '<' of the last argument list: its offset and its place.
    std::size_t argumentsBegin_ = 0;
    int32_t argumentsLine_ = 0;
    int32_t argumentsColumn_ = 0;
    bool plainNotes_ = true;

    static int32_t saturatingAdd(int32_t counter, std::size_t length) {
        constexpr int32_t kMax = 2147483647;
        if (length >= static_cast<std::size_t>(kMax - counter)) {
            return kMax;
        }
        return counter + static_cast<int32_t>(length);
    }
    static uint32_t clampOffset(std::size_t offset) {
        return offset < UINT32_MAX ? static_cast<uint32_t>(offset) : UINT32_MAX;
    }
};
