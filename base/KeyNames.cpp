/*
 * Looks up a key signature's name by a linear scan of a fixed table and returns a pointer to its
 * static entry, or nullptr.
 */
#include "base/KeyNames.h"

#include <cstring>

namespace {

const KeyName kKeys[] = {
    {"C", 0, 0},   {"G", 1, 0},   {"D", 2, 0},   {"A", 3, 0},   {"E", 4, 0},   {"H", 5, 0},
    {"F#", 6, 0},  {"C#", 7, 0},  {"F", -1, 0},  {"H&", -2, 0}, {"E&", -3, 0}, {"A&", -4, 0},
    {"D&", -5, 0}, {"G&", -6, 0}, {"C&", -7, 0}, {"a", 0, 1},   {"e", 1, 1},   {"h", 2, 1},
    {"f#", 3, 1},  {"c#", 4, 1},  {"g#", 5, 1},  {"d#", 6, 1},  {"a#", 7, 1},  {"d", -1, 1},
    {"g", -2, 1},  {"c", -3, 1},  {"f", -4, 1},  {"h&", -5, 1}, {"e&", -6, 1}, {"a&", -7, 1},
};

} // namespace

const KeyName* findKeyName(const char* name) {
    const KeyName* found = nullptr;
    // The comparison is case-sensitive: "C" finds count 0 in major, "c" finds -3 in minor.
    for (const KeyName& k : kKeys)
        if (std::strcmp(k.name, name) == 0)
            found = &k;
    return found;
}
