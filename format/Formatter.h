// The formatter of scores: one canonical layout of the blanks between the
// pieces of a score, and nothing else. It never adds, removes or reorders a
// piece of text (notes, tags, texts, comments and bar lines stay as they are
// written), and it only joins two pieces where the converter still reads
// them as two, so the formatted score is read as the same music.
//
// - One blank between notes, tags and bar lines; "[ ... ]", "( ... )" and
//   segments "{ ..., ... }" with blanks inside, chords "{c, e, g}" and tag
//   arguments "<"a", 1>" without; a tag's arguments and range follow its
//   name directly; the parts of a note are written together ("c#2/8.").
// - The line ends of the score are kept, several blank lines become one,
//   and every line is indented by two blanks for each sequence, chord,
//   segment or range still open at its start (up to 32 of them).
// - A line longer than the width is broken after a bar line.
// - Blanks at the ends of lines go; the text ends with one line end.
// Formatting a formatted score changes nothing.
#pragma once

#include <cstddef>
#include <string>

struct FormatOptions {
    std::size_t lineWidth = 100;
    std::size_t indentWidth = 2;
};

std::string formatScore(const std::string& text, const FormatOptions& options = {});

// Formats only the blanks before the pieces that begin in [begin, end) (byte
// offsets), leaving the rest of the text as it is.
std::string formatScoreRange(const std::string& text, std::size_t begin, std::size_t end,
                             const FormatOptions& options = {});
