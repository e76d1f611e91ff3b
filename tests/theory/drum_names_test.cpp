/*
 * Checks the drum name table in both directions: each row is found again by its key and its short
 * name, listed names give fixed keys, and misspelt names give a hint.
 */
#include "theory/DrumNames.h"

#include <gtest/gtest.h>

#include <set>

TEST(DrumNames, EveryGeneralMidiPercussionKeyHasOneRowAndUniqueNames) {
    std::set<std::string_view> names;
    int key = kFirstDrumKey;
    // The key counts along with the rows, so a gap, a repeat or a row out of order fails at the
    // first key that is off.
    for (const DrumName* d = drumTableBegin(); d != drumTableEnd(); ++d, ++key) {
        EXPECT_EQ(d->key, key);
        EXPECT_EQ(drumOfKey(key), d);
        EXPECT_TRUE(names.insert(d->shortName).second) << d->shortName;
        EXPECT_EQ(drumKey(d->shortName), key) << d->shortName;
    }
    EXPECT_EQ(key, kLastDrumKey + 1);
    // General MIDI percussion runs from 35 to 81; these are the keys just outside it.
    EXPECT_EQ(drumOfKey(34), nullptr);
    EXPECT_EQ(drumOfKey(82), nullptr);
}

TEST(DrumNames, ShortNamesAndAliasesNameTheKitPieces) {
    // A key of -1 means no such name: "c" begins clap, cow and crash, but a prefix is not enough.
    const struct {
        const char* name;
        int key;
    } cases[] = {
        {"bd", 36},    {"kick", 36},     {"sn", 38},   {"snare", 38}, {"hh", 42},
        {"hihat", 42}, {"ohh", 46},      {"ph", 44},   {"crash", 49}, {"ride", 51},
        {"tom1", 50},  {"tom6", 41},     {"clap", 39}, {"cow", 56},   {"tamb", 54},
        {"tri", 81},   {"triangle", 81}, {"xx", -1},   {"", -1},      {"c", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(drumKey(c.name), c.key) << c.name;
    }
}

TEST(DrumNames, TheNearestNameIsTheHint) {
    // Dropping one letter gives "sn", while "snare" needs two more.
    EXPECT_EQ(nearestDrumName("snr"), "sn");
    EXPECT_EQ(nearestDrumName("snaer"), "snare");
    EXPECT_EQ(nearestDrumName("hht"), "hh");
    // With nothing close enough, the hint is empty.
    EXPECT_EQ(nearestDrumName("zzzzzzz"), "");
}
