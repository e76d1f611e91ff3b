// tsnfmt: formats scores. "tsnfmt song.tsn" prints the formatted score,
// "-i" rewrites the file in one step, "--check" only tells whether each file
// is formatted. Before a formatted text is printed or written, both texts
// are converted: a score that would not make the same music is left alone
// with a message saying what would change.
#pragma once

#include <string>
#include <vector>

// Exit status: 0 done (or formatted, with --check), 1 a file not formatted
// (--check), 2 a file could not be read, formatted or written, or the
// arguments are wrong.
int runTsnfmt(const std::vector<std::string>& arguments);
