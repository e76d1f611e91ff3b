// The note names of the notation: the one-letter German names, the rest "_",
// and the longer German and solmisation names. The scanner looks them up to
// read a plain note in one piece, the score reader to read any note and to
// suggest a spelling for an unknown name.
#pragma once

#include <array>
#include <cstddef>

struct NoteName {
    const char* name;
    int index;
};

// German and solmisation names side by side; "b" is the same pitch as "h".
// Flats are written with "&", so there are no flat names, and the sharp
// names exist only for the five black keys. The one-letter names, which
// nearly every note uses, are in oneLetterNote.
constexpr std::array<NoteName, 13> kLongNoteNames{{
    {"do", 0},
    {"cis", 1},
    {"re", 2},
    {"dis", 3},
    {"mi", 4},
    {"fa", 5},
    {"fis", 6},
    {"sol", 7},
    {"gis", 8},
    {"la", 9},
    {"ais", 10},
    {"si", 11},
    {"ti", 11},
}};

// The longest note name.
constexpr std::size_t kLongestNoteName = 3;

// Not a note name.
constexpr int kNoNote = -2;

// 0 (c) to 11 (h) for a one-letter name, -1 for the rest "_", else kNoNote.
inline int oneLetterNote(char letter) {
    switch (letter) {
    case 'c':
        return 0;
    case 'd':
        return 2;
    case 'e':
        return 4;
    case 'f':
        return 5;
    case 'g':
        return 7;
    case 'a':
        return 9;
    case 'h':
    case 'b':
        return 11;
    case '_': // the rest
        return -1;
    default:
        return kNoNote;
    }
}

// The index of the name text[0, length): 0 to 11, -1 for the rest, kNoNote
// when it is no note name.
inline int findNoteName(const char* text, std::size_t length) {
    if (length == 1) {
        return oneLetterNote(text[0]);
    }
    for (const NoteName& entry : kLongNoteNames) {
        std::size_t i = 0;
        while (i < length && entry.name[i] == text[i]) {
            ++i;
        }
        if (i == length && entry.name[i] == '\0') {
            return entry.index;
        }
    }
    return kNoNote;
}
