/*
 * Checks an edit distance on a table of word pairs, then the search that keeps the nearest offered
 * name within a limit.
 */
#include "base/Nearest.h"

#include <gtest/gtest.h>

TEST(Nearest, EditDistanceCountsInsertionsDeletionsChangesAndSwaps) {
    const struct {
        const char* a;
        const char* b;
        std::size_t distance;
    } cases[] = {
        {"", "", 0},          {"tempo", "tempo", 0}, {"tempp", "tempo", 1},   {"tmepo", "tempo", 1},
        {"temp", "tempo", 1}, {"", "abc", 3},        {"intnes", "intens", 1}, {"abc", "xyz", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(editDistance(c.a, c.b), c.distance) << c.a << " " << c.b;
        // Swapping the arguments turns an insertion into a deletion, so "temp" and "tempo" test
        // both at cost 1.
        EXPECT_EQ(editDistance(c.b, c.a), c.distance) << c.b << " " << c.a;
    }
}

TEST(Nearest, TheClosestNameWithinTheLimitWins) {
    NearestName n("\\tempp", 2);
    for (const char* name : {"\\text", "\\tempo", "\\temp"}) {
        n.offer(name);
    }
    EXPECT_EQ(n.best(), "\\tempo"); // first of two at distance 1
    NearestName far("\\zzzzzz", 2);
    // Six edits away, over the limit of 2, so best() stays empty.
    far.offer("\\tempo");
    EXPECT_EQ(far.best(), "");
}
