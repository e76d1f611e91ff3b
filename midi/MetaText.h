// The printable forms of the text of a meta event. Texts in MIDI files carry
// no encoding and may hold any byte.
#pragma once

#include <string>
#include <vector>

// The text in double quotes, every byte kept: printable ASCII as it is, the
// quote and the backslash escaped with a backslash, every other byte as \xNN
// (upper-case hex digits).
std::string quotedText(const std::vector<unsigned char>& bytes);

// The text as UTF-8 for people to read: kept as it is when the whole text is
// well-formed UTF-8, otherwise every byte taken as Latin-1. The text ends at
// its first zero byte; control characters (C0 and DEL, and the C1 controls of
// Latin-1) become spaces.
std::string readableText(const std::vector<unsigned char>& bytes);
