// The nearest of a list of names to a word that is none of them, for hints
// such as "did you mean \tempo?".
#pragma once

#include <cstddef>
#include <string_view>

// The number of characters to insert, delete, replace or swap with their
// neighbour to turn a into b (optimal string alignment distance).
std::size_t editDistance(std::string_view a, std::string_view b);

// Keeps the nearest of the names offered, the first one on a tie; a name
// farther than the limit is none.
class NearestName {
public:
    NearestName(std::string_view word, std::size_t limit) : word_(word), limit_(limit) {}
    void offer(std::string_view name);
    // Empty when no name lay within the limit.
    std::string_view best() const { return best_; }

private:
    std::string_view word_;
    std::size_t limit_;
    std::string_view best_;
    std::size_t bestDistance_ = 0;
};
