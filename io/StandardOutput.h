// The end of a program's standard output. Bytes a program prints may still
// sit in the stream's buffer when it ends, and a write that fails (a full
// disk, a closed pipe's reader gone, /dev/full) is only seen when they go
// out: a program that returns without looking reports success for a listing
// or log that never arrived.
#pragma once

#include <cstdio>

// Flushes and closes out (the program's standard output). When that fails,
// prints "<program>: cannot write standard output: <reason>" on err and
// returns 2; otherwise returns status. A stream that was closed before the
// program started and was never written to is no failure.
int closeStandardOutput(const char* program, int status, std::FILE* out = stdout,
                        std::FILE* err = stderr);
