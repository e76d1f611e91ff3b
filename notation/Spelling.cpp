#include "notation/Spelling.h"

#include <cstdint>

namespace notation {

namespace {

// The order in which a key signature adds sharps: F C G D A E B.
const int kSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6};

} // namespace

int keyAlteration(int step, int sharps) {
    for (int i = 0; i < 7; ++i) {
        if (sharps > 0 && i < sharps && kSharpOrder[i] == step)
            return 1;
        // Flats come in the reverse order: B E A D G C F.
        if (sharps < 0 && i < -sharps && kSharpOrder[6 - i] == step)
            return -1;
    }
    return 0;
}

Pitch spell(int key, int sharps) {
    // The step of each pitch class, -1 for the black keys.
    static constexpr int8_t kStepOf[12] = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};
    const int pc = ((key % 12) + 12) % 12;
    Pitch p;
    p.octave = key / 12 - 1;
    if (kStepOf[pc] >= 0) {
        p.step = kStepOf[pc];
        return p;
    }
    // A black key: the step below it raised, or the one above lowered.
    const bool flat = sharps < 0 || (sharps == 0 && (pc == 3 || pc == 10));
    p.alter = flat ? -1 : 1;
    p.step = kStepOf[pc - p.alter];
    return p;
}

DrumPlace drumPlace(int key) {
    struct Row {
        int key;
        DrumPlace place;
    };
    // Steps: 0 C ... 6 B.
    static const Row rows[] = {
        {35, {3, 4, "normal"}},   {36, {3, 4, "normal"}}, {37, {0, 5, "x"}},
        {38, {0, 5, "normal"}},   {39, {0, 5, "x"}},      {40, {0, 5, "normal"}},
        {41, {4, 4, "normal"}},   {42, {4, 5, "x"}},      {43, {5, 4, "normal"}},
        {44, {1, 4, "x"}},        {45, {6, 4, "normal"}}, {46, {4, 5, "circle-x"}},
        {47, {1, 5, "normal"}},   {48, {2, 5, "normal"}}, {49, {5, 5, "x"}},
        {50, {3, 5, "normal"}},   {51, {3, 5, "x"}},      {52, {5, 5, "x"}},
        {53, {3, 5, "diamond"}},  {54, {2, 5, "x"}},      {55, {5, 5, "x"}},
        {56, {2, 5, "triangle"}}, {57, {5, 5, "x"}},      {59, {3, 5, "x"}},
    };
    for (const Row& r : rows)
        if (r.key == key)
            return r.place;
    // The other instruments (hand percussion) on the top line.
    return DrumPlace{3, 5, "normal"};
}

std::string_view stepName(int step) {
    static constexpr std::string_view names[7] = {"C", "D", "E", "F", "G", "A", "B"};
    return names[step < 0 || step > 6 ? 0 : step];
}

} // namespace notation
