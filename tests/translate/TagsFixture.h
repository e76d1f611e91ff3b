// Test helpers of the tag side of the translator: the whole conversions of
// the core tests (CoreListing.h) and dynamics for the settings.
#pragma once

#include "CoreListing.h"
#include "translate/Dynamic.h"

#include <string>
#include <vector>

namespace tagtest {

using Lines = std::vector<std::string>;

// The conversions of the core tests.
using coretest::convert;
using Settings = coretest::Settings;
using Result = coretest::Conversion;

Dynamic dynamic(const char* name, float intensity);

} // namespace tagtest
