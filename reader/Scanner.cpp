#include "reader/Scanner.h"

#include "base/Fatal.h"
#include "io/Platform.h"
#include "reader/Diagnostics.h"
#include "reader/ScoreCharacters.h"
#include "reader/UnquotedWord.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace {

constexpr char kCtrlZ = 26;
// Outside sequences and in comments this control character is special (a
// leftover of old editors that padded files with it).
constexpr char kCode1 = 1;

using score_chars::isDigit;
using score_chars::isNameChar;
using score_chars::isTagChar;
using score_chars::isTagStart;

// The single characters that are tokens of their own inside a sequence.
bool isSequenceSymbol(char c) {
    switch (c) {
    case '#':
    case '&':
    case '*':
    case '/':
    case '+':
    case '-':
    case '{':
    case '}':
    case ',':
    case '.':
    case '<':
    case '>':
    case ':':
    case '=':
    case '(':
    case ')':
        return true;
    default:
        return false;
    }
}

// The value of the digits "d+.d+" between first and last, rounded to the
// nearest double; result_out_of_range when it is beyond the range of a double
// or too small to be told from zero. Standard libraries without a
// floating-point from_chars convert with strtod, which rounds the same way
// (the programs never change the C locale, so the decimal point is '.').
std::errc readDecimal(const char* first, const char* last, double& value) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    return std::from_chars(first, last, value, std::chars_format::fixed).ec;
#else
    const std::string digits(first, last);
    errno = 0;
    const double converted = std::strtod(digits.c_str(), nullptr);
    if (errno == ERANGE && (std::isinf(converted) || converted == 0.0)) {
        return std::errc::result_out_of_range;
    }
    value = converted;
    return std::errc();
#endif
}

} // namespace

void Scanner::resetCounters() {
    line_ = 1;
    column_ = 0;
    commentDepth_ = 0;
    commentLine_ = 0;
    commentColumn_ = 0;
    barLine_ = 0;
    barColumn_ = 0;
    unknownRun_ = false;
    noteRestColumns_ = 0;
    notePartColumns_ = 0;
    rangeDepth_ = 0;
    chordDepth_ = 0;
    inArguments_ = false;
    argumentsBegin_ = 0;
    argumentsLine_ = 0;
    argumentsColumn_ = 0;
    mode_ = Mode::Outside;
    commentReturn_ = Mode::Outside;
}

void Scanner::reset() {
    mode_ = Mode::Outside;
    commentReturn_ = Mode::Outside;
    input_.clear();
    pos_ = 0;
    ended_ = false;
}

void Scanner::appendInput(const char* data, std::size_t length) {
    if (ended_ || length == 0) {
        return;
    }
    if (const void* z = std::memchr(data, kCtrlZ, length)) {
        length = static_cast<std::size_t>(static_cast<const char*>(z) - data);
        ended_ = true;
    }
    try {
        std::size_t used = input_.size();
        input_.resize(used + length);
        char* out = &input_[used];
        // The text between carriage returns is copied in one piece.
        const char* const end = data + length;
        for (const char* from = data;;) {
            const void* cr = std::memchr(from, '\r', static_cast<std::size_t>(end - from));
            const char* to = cr ? static_cast<const char*>(cr) : end;
            std::memcpy(out, from, static_cast<std::size_t>(to - from));
            out += to - from;
            if (to == end) {
                break;
            }
            from = to + 1;
        }
        input_.resize(static_cast<std::size_t>(out - input_.data()));
    } catch (const std::bad_alloc&) {
        fatal("out of dynamic memory in yy_create_buffer()");
    }
}

void Scanner::skipByteOrderMark() {
    if (input_.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        pos_ = 3;
    }
}

bool Scanner::loadFile(std::FILE* file, std::size_t maxBytes) {
    reset();
    // A score file's text takes no more than its bytes (carriage returns
    // are dropped): room for all of it at once, so that the text is never
    // copied into a larger buffer and keeps no unused room.
    const std::uint64_t expected = platform::regularFileSize(file);
    if (expected > input_.capacity() && expected <= maxBytes) {
        try {
            input_.reserve(static_cast<std::size_t>(expected));
        } catch (const std::bad_alloc&) {
            fatal("out of dynamic memory in yy_create_buffer()");
        }
    }
    // The pieces are read straight into this buffer: a stream buffer of its
    // own would cost the stream a memory page and a look at the file's size.
    std::setvbuf(file, nullptr, _IONBF, 0);
    char piece[kReadSize];
    std::size_t total = 0;
    while (!ended_) {
        const std::size_t got = std::fread(piece, 1, sizeof piece, file);
        total += got;
        if (total > maxBytes) {
            reset();
            input_.shrink_to_fit();
            return false;
        }
        appendInput(piece, got);
        if (got < sizeof piece) {
            // A short piece is the end of the file, or a failure.
            if (std::ferror(file)) {
                fatal("read() in flex scanner failed");
            }
            break;
        }
    }
    skipByteOrderMark();
    return true;
}

void Scanner::loadText(const char* text, std::size_t length) {
    reset();
    appendInput(text, length);
    skipByteOrderMark();
}

void Scanner::report(const char* message, const std::string& hint, const ScorePlace& fault) const {
    char place[64];
    std::snprintf(place, sizeof place, " (line %li, char %li)\n", static_cast<long>(line_),
                  static_cast<long>(column_));
    MessageRecord d;
    d.stream = MessageStream::Output;
    d.kind = message;
    d.message = std::string("\nERROR: ") + message + place;
    d.hint = hint;
    d.place = ScorePlace{line_, column_};
    d.fault = fault;
    diagnostics().report(d);
}

void Scanner::advance(std::size_t length) {
    column_ = saturatingAdd(column_, length);
    pos_ += length;
}

void Scanner::newLine() {
    line_ = saturatingAdd(line_, 1);
    column_ = 1; // the line feed counts itself
    ++pos_;
}

// Reported before the character is counted, so the message shows the column
// just before it. Only the first character of a run (up to the next token)
// gets a hint: a pasted line of wrong characters is one mistake.
void Scanner::unknownCharacter() {
    // A character of several bytes is one mistake, told at its first byte;
    // its bytes still count as columns, as every place of the score does.
    if (const std::size_t length = multiByteCharacterAt()) {
        std::string hint;
        if (!unknownRun_) {
            // The code tells apart the characters that look like a blank or
            // nothing (a no-break space, a byte-order mark).
            unsigned long code = static_cast<unsigned char>(input_[pos_]) & (0x7Fu >> length);
            for (std::size_t i = 1; i < length; ++i) {
                code = code << 6 | (static_cast<unsigned char>(input_[pos_ + i]) & 0x3Fu);
            }
            char text[64];
            std::snprintf(text, sizeof text, "' (U+%04lX) means nothing in a score: remove it",
                          code);
            hint = "'" + input_.substr(pos_, length) + text;
        }
        report("Unknown character", hint);
        unknownRun_ = true;
        advance(length);
        return;
    }
    // A capital in an argument list begins a word meant as a text.
    const UnquotedWord word =
        inArguments_ && !unknownRun_
            ? findUnquotedWord(input_, argumentsBegin_, argumentsLine_, argumentsColumn_)
            : UnquotedWord();
    if (!word.hint.empty()) {
        report("Unknown character", word.hint, word.place);
    } else {
        report("Unknown character",
               unknownRun_ ? std::string() : unknownCharacterHint(input_[pos_]));
    }
    unknownRun_ = true;
    advance(1);
}

std::size_t Scanner::multiByteCharacterAt() const {
    const auto byte = [this](std::size_t i) {
        return pos_ + i < input_.size() ? static_cast<unsigned char>(input_[pos_ + i]) : 0u;
    };
    const unsigned lead = byte(0);
    std::size_t length = 0;
    // The range the second byte must lie in: no overlong form, no surrogate,
    // nothing beyond U+10FFFF.
    unsigned low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return 0;
    }
    if (byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

std::string Scanner::unknownCharacterHint(char c) const {
    const bool inSequence = mode_ == Mode::Sequence;
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte > 126) {
        char text[96];
        std::snprintf(text, sizeof text,
                      "the byte 0x%02X means nothing in a score: remove it (is this a text file?)",
                      byte);
        return text;
    }
    if (c >= 'A' && c <= 'Z') {
        const char lower[2] = {static_cast<char>(c - 'A' + 'a'), '\0'};
        std::string hint = std::string("'") + c +
                           "' is not a note name: note names are written in "
                           "lower case (" +
                           lower + ", not " + c + ")";
        if (!inSequence) {
            hint += ", and notes stand inside a sequence [ ... ]";
        }
        return hint;
    }
    if (!inSequence) {
        if (c == ']') {
            return "']' closes a sequence, but no sequence is open here";
        }
        return "outside a sequence only '[', '{', ',', '}' and comments may stand: notes and tags "
               "belong between '[' and ']'";
    }
    switch (c) {
    case '[':
        return "a sequence cannot hold another sequence: close this one with ']' first";
    case '\\':
        return "a tag is a backslash followed by a letter, for example \\tempo";
    case '"':
        return "this text has no closing double quote";
    default:
        break;
    }
    char text[96];
    std::snprintf(text, sizeof text, "'%c' means nothing in a sequence: remove it", c);
    return text;
}

void Scanner::openComment(Mode returnTo) {
    commentLine_ = line_;
    commentColumn_ = saturatingAdd(column_, 1);
    advance(2);
    commentReturn_ = returnTo;
    commentDepth_ = 1;
    mode_ = Mode::Comment;
}

void Scanner::finishToken(Token& token, int kind, std::size_t start, int32_t startLine,
                          int32_t startColumn) {
    token.kind = kind;
    token.line = startLine;
    token.column = saturatingAdd(startColumn, 1);
    token.begin = clampOffset(start);
    token.end = clampOffset(pos_);
    token.barLine = barLine_;
    token.barColumn = barColumn_;
    barLine_ = 0;
    unknownRun_ = false;
}

int Scanner::next(Token& token) {
    if (noteRestColumns_ != 0) {
        column_ = saturatingAdd(column_, noteRestColumns_);
        noteRestColumns_ = 0;
        notePartColumns_ = 0;
    }
    while (pos_ < input_.size()) {
        const std::size_t start = pos_;
        const int32_t startLine = line_;
        const int32_t startColumn = column_;
        int kind = -1;
        switch (mode_) {
        case Mode::Outside:
            kind = scanOutside(token);
            break;
        case Mode::Sequence:
            kind = scanSequence(token);
            break;
        case Mode::Comment:
            scanComment();
            break;
        case Mode::LineComment:
            scanLineComment();
            break;
        }
        if (kind >= 0) {
            finishToken(token, kind, start, startLine, startColumn);
            if (mode_ == Mode::Sequence) {
                follow(kind);
                if (kind == '<') {
                    argumentsBegin_ = start;
                    argumentsLine_ = token.line;
                    argumentsColumn_ = token.column;
                }
            }
            return kind;
        }
    }
    token.kind = kTokenEnd;
    token.line = line_;
    token.column = column_;
    token.begin = 0;
    token.end = 0;
    token.barLine = barLine_;
    token.barColumn = barColumn_;
    barLine_ = 0;
    return kTokenEnd;
}

// Returns the token, or -1 after skipping text.
int Scanner::scanOutside(Token&) {
    const char c = input_[pos_];
    switch (c) {
    case '{':
    case ',':
    case '}':
        advance(1);
        return static_cast<unsigned char>(c);
    case '[':
        advance(1);
        mode_ = Mode::Sequence;
        return '[';
    case ' ':
    case '\t':
    case kCode1:
        advance(1);
        return -1;
    case '\n':
        newLine();
        return -1;
    case '%':
        // The "%" that opens a line comment is not counted.
        ++pos_;
        mode_ = Mode::LineComment;
        return -1;
    case '(':
        if (pos_ + 1 < input_.size() && input_[pos_ + 1] == '*') {
            openComment(Mode::Outside);
            return -1;
        }
        break;
    default:
        break;
    }
    unknownCharacter();
    return -1;
}

int Scanner::scanSequence(Token& token) {
    const char c = input_[pos_];
    // Spaces and notes first: a sequence is mostly made of them.
    if (c == ' ') {
        advance(1);
        return -1;
    }
    if (isNameChar(c)) {
        if (const int kind = scanPlainNote(token)) {
            return kind;
        }
        return scanWord(token);
    }
    if (c == '(' && pos_ + 1 < input_.size() && input_[pos_ + 1] == '*') {
        openComment(Mode::Sequence);
        return -1;
    }
    if (isDigit(c)) {
        return scanNumber(token);
    }
    if (c == '%') {
        return textToken(token, kTokenUnit, pos_, pos_ + 1);
    }
    if (isSequenceSymbol(c)) {
        advance(1);
        return static_cast<unsigned char>(c);
    }
    switch (c) {
    case '|': // bar lines make no sound; they are kept only for the bar checks
        barLine_ = line_;
        barColumn_ = saturatingAdd(column_, 1);
        advance(1);
        return -1;
    case '\t':
        advance(1);
        return -1;
    case '\n':
        newLine();
        return -1;
    case ']':
        advance(1);
        mode_ = Mode::Outside;
        return ']';
    default:
        break;
    }
    if (c == '\\' && pos_ + 1 < input_.size() && isTagStart(input_[pos_ + 1])) {
        return scanTagName(token);
    }
    if (c == '"' && scanString(token)) {
        return kTokenString;
    }
    unknownCharacter();
    return -1;
}

void Scanner::scanComment() {
    const char c = input_[pos_];
    const char after = pos_ + 1 < input_.size() ? input_[pos_ + 1] : '\0';
    if (c == '(' && after == '*') {
        ++commentDepth_;
        advance(2);
    } else if (c == '*' && after == ')') {
        advance(2);
        if (--commentDepth_ == 0) {
            mode_ = commentReturn_;
        }
    } else if (c == '\n') {
        newLine();
    } else if (c == kCode1) {
        // Not counted in the column.
        report("'*)' missing.");
        ++pos_;
    } else {
        advance(1);
    }
}

void Scanner::scanLineComment() {
    if (input_[pos_] == '\n') {
        newLine();
        mode_ = Mode::Outside;
    } else {
        advance(1);
    }
}

int Scanner::textToken(Token& token, int kind, std::size_t start, std::size_t end) {
    if (end - start >= kMaxTokenLength) {
        fatal("fatal error - scanner input buffer overflow");
    }
    token.text = input_.data() + start;
    token.length = end - start;
    advance(end - pos_);
    return kind;
}

// digits, or digits "." digits
int Scanner::scanNumber(Token& token) {
    const std::size_t size = input_.size();
    std::size_t end = pos_;
    while (end < size && isDigit(input_[end])) {
        ++end;
    }
    const std::size_t integerEnd = end;
    bool decimal = false;
    if (end + 1 < size && input_[end] == '.' && isDigit(input_[end + 1])) {
        decimal = true;
        end += 2;
        while (end < size && isDigit(input_[end])) {
            ++end;
        }
    }
    if (end - pos_ >= kMaxTokenLength) {
        fatal("fatal error - scanner input buffer overflow");
    }
    const char* first = input_.data() + pos_;
    const char* last = input_.data() + end;
    const int32_t max = std::numeric_limits<int32_t>::max();
    bool tooLarge = false;
    if (decimal) {
        double value = 0.0;
        if (readDecimal(first, last, value) == std::errc::result_out_of_range) {
            // Either beyond the range of a double or too small to be told
            // from zero.
            bool zeroIntegerPart = true;
            for (const char* p = first; p < input_.data() + integerEnd; ++p) {
                zeroIntegerPart = zeroIntegerPart && *p == '0';
            }
            tooLarge = !zeroIntegerPart;
            value = tooLarge ? static_cast<double>(max) : 0.0;
        }
        token.decimal = value;
    } else {
        int64_t value = 0;
        for (const char* p = first; p < last; ++p) {
            value = value * 10 + (*p - '0');
            if (value > max) {
                tooLarge = true;
                value = max;
                break;
            }
        }
        token.integer = static_cast<int32_t>(value);
    }
    if (tooLarge) {
        report("Number too large, replaced by 2147483647.");
    }
    advance(end - pos_);
    return decimal ? kTokenDecimal : kTokenInteger;
}

// Lower-case letters and "_": a note or argument name, or one of the units
// "cm", "mm" and "in" when the whole word is just that (the unit pattern is
// listed first, so it wins a tie of equal length).
int Scanner::scanWord(Token& token) {
    std::size_t end = pos_;
    while (end < input_.size() && isNameChar(input_[end])) {
        ++end;
    }
    int kind = kTokenName;
    if (end - pos_ == 2) {
        const char* w = input_.data() + pos_;
        if ((w[0] == 'c' && w[1] == 'm') || (w[0] == 'm' && w[1] == 'm') ||
            (w[0] == 'i' && w[1] == 'n')) {
            kind = kTokenUnit;
        }
    }
    return textToken(token, kind, pos_, end);
}

int Scanner::scanTagName(Token& token) {
    std::size_t end = pos_ + 2;
    while (end < input_.size() && isTagChar(input_[end])) {
        ++end;
    }
    return textToken(token, kTokenTagName, pos_, end);
}

// A double quote, items that are either a character other than the quote or
// a backslash-quote pair, and a closing quote. As the longest match wins, the
// string runs to the last quote that can close it: a quote after a backslash
// may belong to the contents, any other quote must close the string. Returns
// false when no closing quote follows.
bool Scanner::scanString(Token& token) {
    const std::size_t size = input_.size();
    std::size_t close = 0;
    for (std::size_t i = pos_ + 1; i < size; ++i) {
        if (input_[i] != '"') {
            continue;
        }
        close = i;
        if (input_[i - 1] != '\\') {
            break;
        }
    }
    if (close == 0) {
        return false;
    }
    // A line feed inside a string does not advance the line counter.
    textToken(token, kTokenString, pos_, close + 1);
    token.text += 1;
    token.length -= 2;
    return true;
}
