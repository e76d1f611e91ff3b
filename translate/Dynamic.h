// Dynamic: a named dynamic marking ("p", "forte", any text) with the
// intensity it stands for, meant to lie between 0.0 and 1.0 (not checked).
#pragma once

#include "base/MString.h"

class Dynamic {
public:
    Dynamic() = default;
    MString name;
    float intensity = 0.0f;
};
