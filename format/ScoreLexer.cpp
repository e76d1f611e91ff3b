/*
 * Cuts a score's text into consecutive pieces, each with its byte range, and drops only the blanks
 * between them. lexScore removes the carriage returns first, runs one Lexer over what is left, and
 * then maps the offsets back to the original text. The Lexer moves one position forward piece by
 * piece, and a flag that "[" sets and "]" clears decides which of two scanners reads the next
 * character. Both scanners finish a piece through add, which records the flags as they stand at
 * that moment, so whether a flag changes before or after that call matters.
 */
#include "format/ScoreLexer.h"

#include "reader/NoteNames.h"
#include "reader/ScoreCharacters.h"

namespace {

constexpr char kCtrlZ = 26;

using score_chars::isDigit;
using score_chars::isNameChar;
using score_chars::isTagChar;
using score_chars::isTagStart;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

class Lexer {
public:
    // The text is held by reference and must outlive the Lexer. Scanning stops at limit_, so a
    // Ctrl-Z ends the text even inside a comment or string.
    explicit Lexer(const std::string& text) : text_(text), limit_(text.find(kCtrlZ)) {
        if (limit_ == std::string::npos) {
            limit_ = text.size();
        }
    }

    // Meant for one call per Lexer, as the pieces are moved out at the end. Each branch moves pos_
    // forward by at least one character, which is what ends the loop.
    std::vector<ScoreToken> run() {
        while (pos_ < limit_) {
            const char c = text_[pos_];
            if (isBlank(c)) {
                // Comments are looked for before the mode is, so they are found inside and outside
                // sequences. A "(*" within a string or a line comment is not seen here, since that
                // piece is consumed whole.
                ++pos_;
            } else if (c == '(' && next() == '*') {
                comment();
            } else if (inSequence_) {
                sequence(c);
            } else {
                outside(c);
            }
        }
        // No piece reaches past limit_, so pos_ stands exactly on the Ctrl-Z here and the last
        // piece begins with it.
        if (limit_ < text_.size()) {
            add(ScoreToken::Kind::ignored, text_.size());
        }
        return std::move(tokens_);
    }

private:
    // Past the limit this gives a zero character, so a loop such as the one over "|" ends there
    // without a bounds test of its own.
    char at(std::size_t i) const { return i < limit_ ? text_[i] : '\0'; }
    char next() const { return at(pos_ + 1); }

    // Ends the current piece at end and moves pos_ there. Joined characters share the same flags,
    // because the flags change only at brackets that are pieces of their own.
    void add(ScoreToken::Kind kind, std::size_t end, char bracket = 0) {
        // Unknown characters side by side are one piece: the bytes of one
        // UTF-8 character must stay together.
        if (kind == ScoreToken::Kind::other && !tokens_.empty() &&
            tokens_.back().kind == ScoreToken::Kind::other && tokens_.back().end == pos_) {
            tokens_.back().end = static_cast<uint32_t>(end);
            pos_ = end;
            return;
        }
        ScoreToken token;
        token.kind = kind;
        token.bracket = bracket;
        token.inSequence = inSequence_;
        token.inArguments = inArguments_;
        token.begin = static_cast<uint32_t>(pos_);
        token.end = static_cast<uint32_t>(end);
        tokens_.push_back(token);
        pos_ = end;
    }

    // Comments nest; one that is never closed runs to the end (or to a
    // Ctrl-Z, where the text ends for the converter).
    void comment() {
        // Starting after both opening characters keeps the star of "(*)" from also closing the
        // comment. In "(* a (* b *) c *)" the depth goes 1, 2, 1, 0, and the piece ends after the
        // last ")".
        std::size_t i = pos_ + 2;
        int depth = 1;
        while (i < limit_ && depth > 0) {
            if (text_[i] == '(' && at(i + 1) == '*') {
                ++depth;
                i += 2;
            } else if (text_[i] == '*' && at(i + 1) == ')') {
                --depth;
                i += 2;
            } else {
                ++i;
            }
        }
        add(ScoreToken::Kind::comment, i);
    }

    void outside(char c) {
        switch (c) {
        case '{':
        case '}':
            add(c == '{' ? ScoreToken::Kind::open : ScoreToken::Kind::close, pos_ + 1, c);
            return;
        case ',':
            add(ScoreToken::Kind::comma, pos_ + 1);
            return;
        case '[':
            // Added before the flag is set, so "[" itself counts as outside the sequence, while
            // its "]" is added before the flag is cleared and counts as inside.
            add(ScoreToken::Kind::open, pos_ + 1, c);
            inSequence_ = true;
            inArguments_ = false;
            return;
        case '%': {
            std::size_t end = pos_;
            while (end < limit_ && text_[end] != '\n') {
                ++end;
            }
            // A carriage return before the line end is no part of the comment.
            while (end > pos_ + 1 && text_[end - 1] == '\r') {
                --end;
            }
            add(ScoreToken::Kind::lineComment, end);
            return;
        }
        default:
            add(ScoreToken::Kind::other, pos_ + 1);
            return;
        }
    }

    void sequence(char c) {
        if (isNameChar(c)) {
            std::size_t end = pos_;
            while (isNameChar(at(end))) {
                ++end;
            }
            add(ScoreToken::Kind::word, end);
            return;
        }
        if (isDigit(c)) {
            std::size_t end = pos_;
            while (isDigit(at(end))) {
                ++end;
            }
            // A point belongs to the number only when a digit follows: "1.5" is one piece, "1." is
            // a number and a symbol, and "1.5.2" gives 1.5, a symbol and 2.
            if (at(end) == '.' && isDigit(at(end + 1))) {
                end += 2;
                while (isDigit(at(end))) {
                    ++end;
                }
            }
            add(ScoreToken::Kind::number, end);
            return;
        }
        switch (c) {
        case '[':
            // No sequence opens inside one: the converter skips it.
            add(ScoreToken::Kind::other, pos_ + 1);
            return;
        case ']':
            add(ScoreToken::Kind::close, pos_ + 1, c);
            inSequence_ = false;
            inArguments_ = false;
            return;
        case '{':
        case '(':
            add(ScoreToken::Kind::open, pos_ + 1, c);
            // Brackets are not matched against each other; a caller that needs pairs must find
            // them itself.
            return;
        case '}':
        case ')':
            add(ScoreToken::Kind::close, pos_ + 1, c);
            return;
        case '<':
            add(ScoreToken::Kind::argOpen, pos_ + 1);
            inArguments_ = true;
            // The flag was still off when add copied it, so it is set on the piece just added: "<"
            // counts as inside the arguments, and ">" does not.
            tokens_.back().inArguments = true;
            return;
        case '>':
            inArguments_ = false;
            add(ScoreToken::Kind::argClose, pos_ + 1);
            return;
        case ',':
            add(ScoreToken::Kind::comma, pos_ + 1);
            return;
        case '|': {
            std::size_t end = pos_;
            while (at(end) == '|') {
                ++end;
            }
            add(ScoreToken::Kind::bar, end);
            return;
        }
        case '#':
        case '&':
        case '*':
        case '/':
        case '+':
        case '-':
        case '.':
        case ':':
        case '=':
        case '%':
            add(ScoreToken::Kind::symbol, pos_ + 1);
            return;
        case '\\':
            // next() has already passed the first character of the name, so the scan goes on from
            // the one after it. A backslash without a name falls through to the unknown
            // characters.
            if (isTagStart(next())) {
                std::size_t end = pos_ + 2;
                while (isTagChar(at(end))) {
                    ++end;
                }
                add(ScoreToken::Kind::tag, end);
                return;
            }
            break;
        case '"': {
            // The string runs to the first quote that no backslash stands
            // before, or, when every later quote has one, to the last quote.
            std::size_t close = 0;
            // close keeps the latest quote seen, so it holds the last one if the loop never
            // breaks. In "a\"b" the quote after the backslash is passed over and the one after b
            // closes; if the text stopped after a\" that quote would close it. Zero can mean "none
            // found" because a closing quote always stands after pos_.
            for (std::size_t i = pos_ + 1; i < limit_; ++i) {
                if (text_[i] != '"') {
                    continue;
                }
                close = i;
                // The converter reads the text without its carriage returns.
                std::size_t before = i - 1;
                while (before > pos_ && text_[before] == '\r') {
                    --before;
                }
                if (text_[before] != '\\' || before == pos_) {
                    break;
                }
            }
            if (close != 0) {
                add(ScoreToken::Kind::string, close + 1);
                return;
            }
            break;
        }
        default:
            break;
        }
        add(ScoreToken::Kind::other, pos_ + 1);
    }

    const std::string& text_;
    std::size_t limit_; // the first Ctrl-Z, or the end
    std::size_t pos_ = 0;
    bool inSequence_ = false;
    bool inArguments_ = false;
    std::vector<ScoreToken> tokens_;
};

} // namespace

std::vector<ScoreToken> lexScore(const std::string& text) {
    // Offsets are kept in 32 bits, so a longer text would wrap them. The empty result looks the
    // same as that of an empty text.
    if (text.size() >= UINT32_MAX) {
        return {};
    }
    // Without carriage returns the offsets already fit the text, and no mapping is needed.
    if (text.find('\r') == std::string::npos) {
        return Lexer(text).run();
    }
    // The converter reads the text without its carriage returns, wherever
    // they stand ("c\r1" is c1): the text is cut without them, and each
    // piece then covers the returns inside it, not those around it.
    std::string read;
    std::vector<uint32_t> place; // of each character of read in text
    read.reserve(text.size());
    place.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            read += text[i];
            place.push_back(static_cast<uint32_t>(i));
        }
    }
    std::vector<ScoreToken> tokens = Lexer(read).run();
    for (ScoreToken& t : tokens) {
        const bool toTheEnd = t.kind == ScoreToken::Kind::ignored;
        // The end is taken from the piece's last character plus one, not from the next character,
        // which would pull in the returns between them. For "1\r2", read is "12" and place is 0,
        // 2: the number [0, 2) becomes [0, 3). For "c\r1" the pieces become [0, 1) and [2, 3),
        // leaving the return to neither. The ignored piece instead runs to the very end, with any
        // returns there.
        t.begin = t.begin < place.size() ? place[t.begin] : static_cast<uint32_t>(text.size());
        t.end = toTheEnd || t.end == 0 || t.end > place.size() ? static_cast<uint32_t>(text.size())
                                                               : place[t.end - 1] + 1;
    }
    return tokens;
}

// The lexer gives the same kind to every run of name characters; this tells the note names among
// them from other words.
bool isNoteWord(const char* text, std::size_t length) {
    return findNoteName(text, length) != kNoNote;
}
