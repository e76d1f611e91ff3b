/*
 * Fetches the current tag's arguments from the reader, checking each one's kind before its value,
 * while integerFrom parses a text it is handed and needs no tag.
 */
#include "expand/ArgumentValues.h"

#include "reader/Reader.h"

#include <cstdlib>
#include <limits>

namespace tagargs {

MString text(int n) {
    const char* s = argumentKind(n) == 's' ? argumentString(n) : nullptr;
    return s ? MString(s) : MString();
}

int32_t integer(int n) {
    return argumentKind(n) == 'i' ? argumentInt(n) : 0;
}

double number(int n) {
    switch (argumentKind(n)) {
    case 'f':
        return argumentFloat(n);
    case 'i':
        return argumentInt(n);
    default:
        return 0.0;
    }
}

int32_t integerFrom(const MString& text, unsigned long pos) {
    // A pos equal to the length passes: strtoll then meets the closing NUL and gives 0.
    if (pos > text.length())
        return 0;
    const long long value = std::strtoll(text.c_str() + pos, nullptr, 10);
    // strtoll saturates at the 64-bit limits, so even longer numbers arrive here with their sign:
    // "3000000000" gives 2147483647.
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

} // namespace tagargs
