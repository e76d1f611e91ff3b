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

// Plain notes read ahead of the parser, each directly followed by another
// plain note: the parser gets them as one token and its action does for
// each what the parser does for a note and the note after it, with the
// scanner's counters where the parser would have read them. The last note
// read, which no plain note follows, is held back as the parser's next
// token.
struct PlainNoteRun {
    struct Note {
        PlainNote note;
        bool bare; // a name alone: acted on once the token after it is read
        // The token's place, its bar line and its text.
        int32_t line, column, barLine, barColumn;
        uint32_t begin, end;
        // The scanner's counters once the token had been read, and the
        // column the parser's action for a note in one piece stands at.
        int32_t standLine, standColumn, nameColumn;
    };
    std::vector<Note> notes;
    // The run's first note as read, for a syntax error found at the run.
    Token first;
    bool heldBack = false; // the token holds the note after the run
    int32_t afterLine = 0;
    int32_t afterColumn = 0;
};

struct ReaderState {
    Scanner scanner;
    Token token; // the token the parser read last
    PlainNoteRun run;
    SyntaxHint syntaxHint;
    TokenTexts texts;
    ScoreReader score;
    FailurePosition failure;

    void reset(TranslatorInterface* translator);
};

ReaderState& readerState();

// Runs the parser on the scanner's input; the result of parseFile.
int runParser();
