// Entry points of the notation reader.
#pragma once

#include "reader/TranslatorInterface.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

struct TagArgument;

// Reads and parses one notation file, calling the translator's operations as
// the grammar reduces its productions. Returns -1 when the file cannot be
// opened, 0 when the whole file is a score, 1 after a syntax error and 2
// after a parser stack overflow. The reader's process-wide state is reset at
// the start of every call. An Exception thrown by the translator passes
// through unchanged; fatal scanner conditions throw FatalError.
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
// A copy of the arguments of the tag being applied, and the way to put a
// copy in their place: music that is played again applies its tags with the
// arguments they were written with.
std::vector<TagArgument> currentArguments();
void replaceArguments(std::vector<TagArgument> arguments);

// "\nERROR: %s (line %li, char %li)\n" on the message stream with the
// scanner's current line and column.
void reportError(const char* message);

// Where the reader prints its messages: standard output until it is changed.
void setMessageStream(std::FILE* out);

// The scanner's line and column now, as reportError counts them.
void currentPosition(int32_t& line, int32_t& column);

// After a parse that an exception ended (from the translator, or a fatal
// scanner condition): true, with the scanner's line and column at the moment
// the exception left the parser, the same counters reportError shows. False
// after a parse that ended normally; reset at the start of every parse.
bool lastFailurePosition(int32_t& line, int32_t& column);
