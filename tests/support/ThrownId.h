// The identifier of the Exception an action throws, for tests of failure
// paths.
#pragma once

#include "base/Exception.h"

// The identifier of the Exception that f throws, or 0 when it throws none.
template <class F> unsigned long thrownId(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.id();
    }
    return 0;
}
