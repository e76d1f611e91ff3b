#include "theory/DrumNames.h"

#include "base/Nearest.h"

#include <array>

namespace {

// Short names follow one scheme: the common kit pieces by their drummers'
// names (bd, sn, hh), toms numbered from the highest (tom1) down to the low
// floor tom (tom6), and pairs of one instrument ending in h/l (high, low),
// m/o (muted, open) or s/l (short, long).
constexpr std::array<DrumName, 47> kDrums{{
    {35, "bda", "acousticbassdrum kick2", "Acoustic Bass Drum"},
    {36, "bd", "kick bassdrum", "Bass Drum 1"},
    {37, "ss", "sidestick rim", "Side Stick"},
    {38, "sn", "snare", "Acoustic Snare"},
    {39, "clap", "handclap", "Hand Clap"},
    {40, "sne", "electricsnare snare2", "Electric Snare"},
    {41, "tom6", "lowfloortom", "Low Floor Tom"},
    {42, "hh", "hihat closedhihat", "Closed Hi-Hat"},
    {43, "tom5", "highfloortom floortom", "High Floor Tom"},
    {44, "ph", "pedalhihat", "Pedal Hi-Hat"},
    {45, "tom4", "lowtom", "Low Tom"},
    {46, "ohh", "openhihat", "Open Hi-Hat"},
    {47, "tom3", "lowmidtom", "Low-Mid Tom"},
    {48, "tom2", "himidtom", "Hi-Mid Tom"},
    {49, "crash", "crash1 crashcymbal", "Crash Cymbal 1"},
    {50, "tom1", "hightom", "High Tom"},
    {51, "ride", "ride1 ridecymbal", "Ride Cymbal 1"},
    {52, "china", "chinesecymbal", "Chinese Cymbal"},
    {53, "bell", "ridebell", "Ride Bell"},
    {54, "tamb", "tambourine", "Tambourine"},
    {55, "splash", "splashcymbal", "Splash Cymbal"},
    {56, "cow", "cowbell", "Cowbell"},
    {57, "crash2", "crashcymbal2", "Crash Cymbal 2"},
    {58, "vibra", "vibraslap", "Vibraslap"},
    {59, "ride2", "ridecymbal2", "Ride Cymbal 2"},
    {60, "bongoh", "hibongo", "Hi Bongo"},
    {61, "bongol", "lowbongo", "Low Bongo"},
    {62, "congam", "mutehiconga", "Mute Hi Conga"},
    {63, "congah", "openhiconga", "Open Hi Conga"},
    {64, "congal", "lowconga", "Low Conga"},
    {65, "timh", "hightimbale", "High Timbale"},
    {66, "timl", "lowtimbale", "Low Timbale"},
    {67, "agogoh", "highagogo", "High Agogo"},
    {68, "agogol", "lowagogo", "Low Agogo"},
    {69, "cabasa", "", "Cabasa"},
    {70, "maracas", "", "Maracas"},
    {71, "whistles", "shortwhistle", "Short Whistle"},
    {72, "whistlel", "longwhistle", "Long Whistle"},
    {73, "guiros", "shortguiro", "Short Guiro"},
    {74, "guirol", "longguiro", "Long Guiro"},
    {75, "claves", "", "Claves"},
    {76, "woodh", "hiwoodblock", "Hi Wood Block"},
    {77, "woodl", "lowwoodblock", "Low Wood Block"},
    {78, "cuicam", "mutecuica", "Mute Cuica"},
    {79, "cuicao", "opencuica", "Open Cuica"},
    {80, "trim", "mutetriangle", "Mute Triangle"},
    {81, "tri", "opentriangle triangle", "Open Triangle"},
}};

// Calls f with each name of a row: its short name, then its aliases.
template <typename F> void forEachName(const DrumName& drum, F f) {
    f(drum.shortName);
    std::string_view rest = drum.aliases;
    while (!rest.empty()) {
        const std::size_t space = rest.find(' ');
        f(rest.substr(0, space));
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
}

} // namespace

int drumKey(std::string_view name) {
    for (const DrumName& drum : kDrums) {
        bool found = false;
        forEachName(drum, [&](std::string_view n) { found = found || n == name; });
        if (found) {
            return drum.key;
        }
    }
    return -1;
}

const DrumName* drumOfKey(int key) {
    if (key < kFirstDrumKey || key > kLastDrumKey) {
        return nullptr;
    }
    return &kDrums[static_cast<std::size_t>(key - kFirstDrumKey)];
}

std::string_view nearestDrumName(std::string_view word) {
    // A short name is only one or two letters off when it is short itself.
    NearestName nearest(word, word.size() <= 3 ? 1 : 2);
    for (const DrumName& drum : kDrums) {
        forEachName(drum, [&](std::string_view n) { nearest.offer(n); });
    }
    return nearest.best();
}

const DrumName* drumTableBegin() {
    return kDrums.data();
}
const DrumName* drumTableEnd() {
    return kDrums.data() + kDrums.size();
}
