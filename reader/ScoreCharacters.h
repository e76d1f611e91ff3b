// The classes of characters the notation's words are made of, shared by the
// scanner and the programs that must cut a score as it does (the formatter,
// the language server).
#pragma once

namespace score_chars {

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
// Note names, rests and argument names: lower-case letters and "_".
inline bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || c == '_';
}
inline bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// A tag is a backslash, one of these, then tag characters.
inline bool isTagStart(char c) {
    return isLetter(c) || c == '_' || c == '$';
}
inline bool isTagChar(char c) {
    return isLetter(c) || isDigit(c) || c == '_';
}

} // namespace score_chars
