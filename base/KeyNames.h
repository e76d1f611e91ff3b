// The names of the key signatures: the major key in capitals, the minor key
// in lower case, "#" sharp, "&" flat and "H" b natural. One table for every
// reader of \key.
#pragma once

struct KeyName {
    const char* name;
    signed char count; // sharps above 0, flats below
    unsigned char minor;
};

// The key of that name, or nullptr for a name that is no key.
const KeyName* findKeyName(const char* name);
