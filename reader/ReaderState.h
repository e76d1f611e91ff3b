// The reader's process-wide state: the scanner, the texts of the tokens on
// the parser's stack and the score reader. It is reset at the start of every
// parse, so that many parses in one process are independent of each other.
#pragma once

#include "reader/Reader.h"
#include "reader/Scanner.h"
#include "reader/ScoreReader.h"
#include "reader/SyntaxHint.h"

#include <cstdint>
#include <string>
#include <vector>

// The texts of the tokens that the parser holds. A token's text is copied
// into a slot when the token is read and the slot is given back once the
// action that uses it is done; slots keep their storage, so reading a score
// allocates nothing per note.
class TokenTexts {
public:
    uint32_t store(const char* text, std::size_t length);
    const char* get(uint32_t slot) const { return slots_[slot].data(); }
    void release(uint32_t slot) { free_.push_back(slot); }
    // Every slot free again (texts left on the stack by an aborted parse).
    void reset();

private:
    // Each text ends with a NUL. Plain characters rather than strings: a
    // note name is copied into a slot's storage without any general string
    // replacement.
    std::vector<std::vector<char>> slots_;
    std::vector<uint32_t> free_;
};

// Where the scanner stood when an exception ended the parse.
struct FailurePosition {
    bool valid = false;
    int32_t line = 0;
    int32_t column = 0;
    FailureCause cause;
};

struct ReaderState {
    Scanner scanner;
    Token token; // the token the parser read last
    SyntaxHint syntaxHint;
    TokenTexts texts;
    ScoreReader score;
    FailurePosition failure;

    void reset(TranslatorInterface* translator);
};

ReaderState& readerState();

// Runs the parser on the scanner's input; the result of parseFile.
int runParser();
