// A word written without double quotes among a tag's arguments, such as
// \key<e>, \play<riff> or \tempo<Allegro, "1/4=120">: the reader sees a name
// or an unknown capital where a text in quotes was meant.
#pragma once

#include "reader/Diagnostics.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct UnquotedWord {
    // The word, with its offsets in the input.
    ScorePlace place;
    // "'riff' at line 1, char 9: a text argument is written in double
    // quotes: \play<"riff">"; empty when there is no such word.
    std::string hint;
};

// The first bare word of the argument list whose '<' stands at offset
// lessThan of input, at line and column as the messages count them. None
// when the '<' follows no tag name, the list does not close with '>' on its
// line, or every argument is a text, a number or a name=value pair.
UnquotedWord findUnquotedWord(std::string_view input, std::size_t lessThan, int32_t line,
                              int32_t column);
