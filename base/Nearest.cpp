/*
 * Measures how far apart two words are with a table kept as three rolling rows, and uses that
 * distance to keep the nearest name offered so far.
 */
#include "base/Nearest.h"

#include <algorithm>
#include <vector>

std::size_t editDistance(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    // Three rows of the table: two back for a swap of neighbours.
    std::vector<std::size_t> before(m + 1), previous(m + 1), current(m + 1);
    // Row 0: the first j characters of b take j insertions.
    for (std::size_t j = 0; j <= m; ++j) {
        previous[j] = j;
    }
    for (std::size_t i = 1; i <= n; ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            // A swap builds on the row two back: "tepmo" to "tempo" costs 1, where two
            // replacements would cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
        }
        // Rotates the rows; the stale one left in current is overwritten in the next round.
        before.swap(previous);
        previous.swap(current);
    }
    return previous[m];
}

void NearestName::offer(std::string_view name) {
    // Words far longer than any name are no misspelling of one.
    if (word_.size() > name.size() + limit_ || name.size() > word_.size() + limit_) {
        return;
    }
    const std::size_t distance = editDistance(word_, name);
    if (distance <= limit_ && (best_.empty() || distance < bestDistance_)) {
        // Only a view is kept, so the characters of the name must outlive this object.
        best_ = name;
        bestDistance_ = distance;
    }
}
