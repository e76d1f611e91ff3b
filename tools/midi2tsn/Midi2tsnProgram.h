// The midi2tsn program: options, file names, messages and the exit status.
#pragma once

#include <cstdio>

// 0 when the score was written or the help printed, 1 when the options are
// unusable or the file cannot be read or converted, 2 when the score cannot
// be written.
int runMidi2tsn(int argc, char** argv, std::FILE* out, std::FILE* err);
