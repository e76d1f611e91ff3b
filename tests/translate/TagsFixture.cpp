/*
 * Builds a named dynamic at a chosen intensity for test settings.
 */
#include "TagsFixture.h"

namespace tagtest {

Dynamic dynamic(const char* name, float intensity) {
    Dynamic d;
    d.name = MString(name);
    d.intensity = intensity;
    return d;
}

} // namespace tagtest
