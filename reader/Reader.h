// Entry points of the notation reader.
#pragma once

#include "reader/TranslatorInterface.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "reader/Diagnostics.h"

struct TagArgument;

// What parseFile and parseText answer.
enum ParseResult : int {
    kParseNotRead = -1,      // the file cannot be opened, or is too large to be read
    kParseComplete = 0,      // the whole file is a score
    kParseSyntaxError = 1,   // reading stopped at a syntax error
    kParseStackOverflow = 2, // reading stopped: ranges nested too deeply
    kParseTimeLost = 3,      // the whole file was read, but the score time ran out of range
};

// Reads and parses one notation file, calling the translator's operations as
// the grammar reduces its productions; the answer is a ParseResult. A file
// larger than Scanner::kMaxInputBytes is refused with a message, unread. The
// reader's process-wide state is reset at the start of every call. An
// Exception thrown by the translator passes through unchanged; fatal scanner
// conditions throw FatalError. At the end the diagnostics say how many
// messages of each kind were left out.
int parseFile(const char* fileName, TranslatorInterface& translator);

// The same on a score held in memory (used by tests and fuzz targets); the
// text is read exactly as a file's contents would be.
int parseText(const char* text, std::size_t length, TranslatorInterface& translator);

// Argument accessors of the tag being applied, n counting from 1. For n
// outside 1..count: '-', nullptr (no text), 0, 0.0.
char argumentKind(int n);
const char* argumentName(int n); // nullptr: no text
int32_t argumentInt(int n);
double argumentFloat(int n);
const char* argumentUnit(int n);   // nullptr: no text
const char* argumentString(int n); // nullptr: no text
// An integer argument's digits as written ("05" where 5 was read); empty for
// another kind.
std::string argumentDigits(int n);
// A copy of the arguments of the tag being applied, and the way to put a
// copy in their place: music that is played again applies its tags with the
// arguments they were written with.
std::vector<TagArgument> currentArguments();
void replaceArguments(std::vector<TagArgument> arguments);

// The text of the note the reader is adding, while the translator adds it.
SourceSpan noteSource();
// Whether that note is read inside a drum part (\drums), where its key names
// an instrument.
bool noteInDrumPart();

// "\nERROR: %s (line %li, char %li)\n" on the message stream with the
// scanner's current line and column, then the hint line when hint is given;
// fault: the token the message is about, when it stands before that place.
void reportError(const char* message, const char* hint = nullptr,
                 const ScorePlace& fault = ScorePlace());

// The place of the note and of the tag the reader handles now: where their
// names begin.
ScorePlace notePlace();
ScorePlace tagPlace();

// The meter that a tag has put in force, beats of 1/noteValue, for the bar
// checks of the reader.
void meterForBarChecks(int32_t beats, int32_t noteValue);
// The meter in force where the reader stands, as meterForBarChecks last set
// it; beats and noteValue 0 when there is none.
void meterInForce(int32_t& beats, int32_t& noteValue);

// A range whose notes take no time of the bar (an ornament's) opens or
// closes, for the bar checks.
void timelessRangeForBarChecks(bool open);
// Music of num/den whole notes sounds here that the score does not write
// here (a motif played again), for the bar checks.
void musicInsertedForBarChecks(int32_t num, int32_t den);

// A message of the translation on the log stream, with its place and hint,
// through the diagnostics (kind counts against the flood limit).
void reportLog(const char* kind, const std::string& message, const std::string& hint,
               ScorePlace place);

// Where the reader prints its messages: standard output until it is changed.
void setMessageStream(std::FILE* out);

// Whether the scanner reads a plain note such as "c2/8" as one token (true,
// the default, and the fast way) or token by token; every parse until it is
// changed again reads this way. A score gives the same calls, texts and
// messages either way: tests and a fuzz target compare the two.
void readPlainNotesInOnePiece(bool onePiece);

// Whether notes go straight to the layer that acts on them (true, the
// default: TranslatorInterface::noteReceiver) or through every layer in
// front of it; every parse until it is changed again goes this way. A score
// gives the same calls either way: tests and a fuzz target compare the two.
void handNotesToTheirReceiver(bool direct);

// The scanner's line and column now, as reportError counts them.
void currentPosition(int32_t& line, int32_t& column);

// After a parse that an exception ended (from the translator, or a fatal
// scanner condition): true, with the scanner's line and column at the moment
// the exception left the parser, the same counters reportError shows. False
// after a parse that ended normally; reset at the start of every parse.
bool lastFailurePosition(int32_t& line, int32_t& column);

// What the reader was handing to the translator when an exception ended the
// last parse: a note or a tag, its place and its text (the whole note, or the
// tag's name; at most kCauseText bytes of it). Kind none: nothing of either,
// or the parse ended normally.
enum class CauseKind { none, note, tag };
struct FailureCause {
    static constexpr std::size_t kCauseText = 40;
    CauseKind kind = CauseKind::none;
    ScorePlace place;
    std::string text;
};
FailureCause lastFailureCause();
