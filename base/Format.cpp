/*
 * Formats into a stack buffer first and a second time into the string itself only when the text is
 * longer; a formatting error gives an empty string.
 */
#include "base/Format.h"

#include <cstdarg>
#include <cstdio>

std::string formatText(const char* fmt, ...) {
    char buffer[256];
    va_list args;
    va_start(args, fmt);
    va_list again;
    // The first vsnprintf uses up args, so the second pass needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    std::string result;
    if (n >= 0 && static_cast<size_t>(n) < sizeof buffer) {
        result.assign(buffer, static_cast<size_t>(n));
    } else if (n >= 0) {
        // One more for the terminating zero, which the last resize cuts off.
        result.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&result[0], result.size(), fmt, again);
        result.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return result;
}
