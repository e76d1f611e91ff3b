// SyntaxHint: the plain-word line after a syntax error. It follows the
// brackets the score has opened and not closed yet, so that a bracket missing
// at the end of a long sequence is traced back to where it was opened.
#pragma once

#include "reader/Scanner.h"

#include <cstdint>
#include <string>
#include <vector>

class SyntaxHint {
public:
    void reset();

    // The token the parser has just taken from the scanner; it must stay
    // in place until the next one (the reader keeps one token for every
    // read). Its effect on the open brackets counts from the next token on,
    // so that at a syntax error the brackets are those before the token
    // found.
    void onToken(const Token& token) {
        // Most tokens are notes and numbers, which open and close nothing.
        if (pending_.kind != 0) {
            apply(pending_);
            pending_.kind = 0;
        }
        if (affectsBrackets(token.kind)) {
            pending_ = Bracket{token.kind, token.line, token.column, token.begin};
        }
        last_ = &token;
    }

    // The hint for a syntax error at the last token, given the parser's
    // expected tokens in words; fault becomes the token at fault when it is
    // not the one found (a word before it that needs quotes).
    std::string hint(const Scanner& scanner, const std::vector<std::string>& expected,
                     ScorePlace& fault) const;

    // A token of the given kind in words: "']'", "the end of the file", "the
    // note name 'xs'".
    static std::string describe(const Token& token);

private:
    struct Open {
        char opener; // '[', '{' (chord), 'S' (a segment's '{'), '(', '<'
        int32_t line;
        int32_t column;
        uint32_t begin;
    };
    static bool affectsBrackets(int kind) {
        switch (kind) {
        case '[':
        case ']':
        case '{':
        case '}':
        case '(':
        case ')':
        case '<':
        case '>':
            return true;
        default:
            return false;
        }
    }
    // A token that opens or closes a bracket, where it stands.
    struct Bracket {
        int kind;
        int32_t line;
        int32_t column;
        uint32_t begin; // its offset in the input
    };
    void apply(const Bracket& token);

    // Nesting deeper than this is a stack overflow for the parser anyway.
    static constexpr std::size_t kMaxOpen = 256;
    std::vector<Open> open_;
    Bracket pending_{0, 0, 0, 0}; // the last token, when it opens or closes one
    const Token* last_ = nullptr;
};
