/*
 * Turns the token that stopped the parser into one line of plain words, with the help of a stack
 * of open brackets. After reset(), onToken() passes each bracket to apply() one token late, and
 * hint() reads the stack together with the last token. hint() goes from the most specific cause to
 * the most general: a word without quotes, an unclosed comment, a bracket left open, and last the
 * parser's own list of expected tokens.
 */
#include "reader/SyntaxHint.h"

#include "reader/Diagnostics.h"
#include "reader/UnquotedWord.h"

#include <algorithm>

namespace {

const char* constructName(char opener) {
    switch (opener) {
    case '[':
        return "sequence";
    case '{':
        return "chord";
    case 'S':
        return "segment";
    case '(':
        return "range";
    default:
        return "argument list";
    }
}

// 'S' stands for a segment's '{', so it shares '}' with the chord. The default covers '<', the one
// opener left.
char closerOf(char opener) {
    switch (opener) {
    case '[':
        return ']';
    case '{':
    case 'S':
        return '}';
    case '(':
        return ')';
    default:
        return '>';
    }
}

// The end of the file counts as a closer here, so a bracket still open at that point is reported
// as left open.
bool isCloser(int kind) {
    return kind == ']' || kind == '}' || kind == ')' || kind == '>' || kind == kTokenEnd;
}

std::string quotedChar(char c) {
    return std::string("'") + c + "'";
}

// At most this many characters of a token's text are quoted.
constexpr std::size_t kQuoted = 24;

std::string excerpt(const Token& token) {
    // A token without text gives an empty string, since std::string must not be built from a null
    // pointer.
    std::string text(token.text ? token.text : "", token.text ? token.length : 0);
    if (text.size() > kQuoted) {
        text = text.substr(0, kQuoted) + "...";
    }
    return text;
}

} // namespace

// A pending kind of 0 means that no bracket waits for apply(). Clearing last_ also drops the
// pointer to a token of the earlier parse.
void SyntaxHint::reset() {
    open_.clear();
    pending_.kind = 0;
    last_ = nullptr;
}

void SyntaxHint::apply(const Bracket& token) {
    const int kind = token.kind;
    // '\0' stands for "nothing open", so the cases below need no separate test for an empty stack.
    const char top = open_.empty() ? '\0' : open_.back().opener;
    char opened = '\0';
    switch (kind) {
    case '[':
    case '(':
    case '<':
        opened = static_cast<char>(kind);
        break;
    case '{':
        // Inside a sequence a brace opens a chord, outside it a segment.
        opened = (top == '\0' || top == 'S') ? 'S' : '{';
        break;
    default:
        // Only the closer of the innermost bracket pops. After "[ {" a ']' leaves both entries in
        // place, so the chord can still be named as the one left open.
        if (top != '\0' && kind == closerOf(top)) {
            open_.pop_back();
        }
        return;
    }
    if (open_.size() < kMaxOpen) {
        open_.push_back(Open{opened, token.line, token.column, token.begin});
    }
}

std::string SyntaxHint::describe(const Token& token) {
    switch (token.kind) {
    case kTokenEnd:
        return "the end of the file";
    case kTokenInteger:
        return "the number " + std::to_string(token.integer);
    case kTokenDecimal:
        return "a decimal number";
    case kTokenUnit:
        return "the unit '" + excerpt(token) + "'";
    case kTokenName:
    case kTokenNote: // found where no note may stand: its name is what the parser saw
    case kTokenBareNote:
        return "the note name '" + excerpt(token) + "'";
    case kTokenTagName:
        return "the tag " + excerpt(token);
    case kTokenString:
        return "the text \"" + excerpt(token) + "\"";
    default:
        // The remaining kinds are taken as the character itself, such as ',' or ']'.
        return quotedChar(static_cast<char>(token.kind));
    }
}

std::string SyntaxHint::hint(const Scanner& scanner, const std::vector<std::string>& expected,
                             ScorePlace& fault) const {
    // Without a token read so far, the hint describes a default Token.
    Token found;
    if (last_) {
        found = *last_;
    }
    // A word without quotes in an argument list, found at it or after it.
    if (!open_.empty() && open_.back().opener == '<') {
        const Open& o = open_.back();
        const UnquotedWord word = findUnquotedWord(scanner.input(), o.begin, o.line, o.column);
        // The search covers the whole argument list, also past the token found. A word that begins
        // after that token cannot have caused the error, so it is passed over.
        if (!word.hint.empty() && found.begin >= word.place.begin) {
            // The only place where fault is written; on the other paths the caller's value stays.
            fault = word.place;
            return word.hint;
        }
    }
    const std::string foundText = "found " + describe(found);
    // Must come before the bracket test: an open comment swallows the closers after it, so the
    // brackets would get the blame.
    if (found.kind == kTokenEnd && scanner.inComment()) {
        return foundText + " but the comment opened at " +
               placeText(ScorePlace{scanner.commentLine(), scanner.commentColumn()}) +
               " is still open: close it with '*)'";
    }
    // A closer that closes the innermost bracket came too early (after a
    // comma, say): what was expected before it is the hint, not the closer.
    if (!open_.empty() && isCloser(found.kind) && found.kind != closerOf(open_.back().opener)) {
        // For "[c d" and then the end of the file, the top is '[' and the text asks for ']' at the
        // place where the sequence was opened.
        const Open& o = open_.back();
        return foundText + " but the " + constructName(o.opener) + " opened at " +
               placeText(ScorePlace{o.line, o.column}) + " is still open: close it with " +
               quotedChar(closerOf(o.opener));
    }
    std::string text = foundText;
    if (!expected.empty()) {
        text += " where ";
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (i > 0) {
                // Three entries are joined as "a, b or c", two as "a or b".
                text += i + 1 == expected.size() ? " or " : ", ";
            }
            text += expected[i];
        }
        text += " was expected";
    } else if (!open_.empty() && open_.back().opener == '<' && found.kind == '>') {
        // After a comma any argument may follow, too many kinds to list.
        text += " where an argument was expected";
    }
    if (!open_.empty()) {
        const Open& o = open_.back();
        text += std::string(" (in the ") + constructName(o.opener) + " opened at " +
                placeText(ScorePlace{o.line, o.column}) + ")";
        // Another value inside '<' suggests a forgotten comma, as in "<1 2>", where the number 2
        // is found.
        const bool value = found.kind == kTokenInteger || found.kind == kTokenDecimal ||
                           found.kind == kTokenString || found.kind == kTokenName ||
                           found.kind == kTokenNote || found.kind == kTokenBareNote;
        if (o.opener == '<' && value) {
            text += ": separate the arguments with ','";
        }
    }
    return text;
}
