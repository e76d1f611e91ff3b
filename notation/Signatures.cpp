/*
 * Reads meter, key and tempo texts into numbers; on false, the meter and tempo readers leave their
 * outputs untouched, while the key reader has still set 0 and major.
 */
#include "notation/Signatures.h"

#include "base/KeyNames.h"
#include "expand/ArgumentValues.h"

#include <cstdlib>

namespace notation {

namespace {

int32_t integerAt(const std::string& text, std::size_t pos) {
    return tagargs::integerFrom(MString(text.c_str()), static_cast<unsigned long>(pos));
}

// The position of c, or 0 when there is none (as the translation searches).
std::size_t find(const std::string& text, char c) {
    const std::size_t at = text.find(c);
    return at == std::string::npos ? 0 : at;
}

} // namespace

bool meterFromText(const std::string& text, int32_t& beats, int32_t& beatType) {
    if (text.find('/') == std::string::npos)
        return false;
    const std::size_t slash = find(text, '/');
    // A text that starts with the slash has no numerator: it counts as 0 and fails the range
    // check.
    const int32_t n = slash == 0 ? 0 : integerAt(text, 0);
    const int32_t m = integerAt(text, slash + 1);
    if (n < 1 || n > 255)
        return false;
    int32_t power = 1;
    // Comparing with m / 2 keeps the doubling from overflowing: 6 gives 1, 2, 4 and stops, as 4
    // exceeds 3.
    while (m >= 2 && power <= m / 2)
        power *= 2;
    beats = n;
    beatType = power;
    return true;
}

bool keyFromName(const std::string& name, int32_t& sharps, bool& minor) {
    const KeyName* key = findKeyName(name.c_str());
    sharps = key ? key->count : 0;
    minor = key ? key->minor != 0 : false;
    return key != nullptr;
}

bool tempoFromText(const std::string& text, Rational& beat, double& perMinute) {
    const std::size_t slash = find(text, '/');
    const int32_t x = slash == 0 ? 0 : integerAt(text, 0);
    const int32_t y = integerAt(text, slash + 1);
    const int32_t n = integerAt(text, find(text, '=') + 1);
    auto fits = [](int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; };
    if (!fits(x) || !fits(y) || !fits(n) || y == 0)
        return false;
    // 16-bit parts can still multiply to 2^32, hence 64 bits. The division truncates: 3/8=80 gives
    // 120, 1/8=1 gives 0 and is refused.
    const int64_t quarters = int64_t(x) * 4 * n / y;
    // Two negative parts would cancel to a positive quotient, so each sign is tested too.
    if (quarters < 1 || quarters > 65535 || x <= 0 || y < 0 || n <= 0)
        return false;
    beat = reduced(x, y);
    perMinute = n;
    return true;
}

} // namespace notation
