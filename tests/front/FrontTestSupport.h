// Helpers of the front-end tests.
#pragma once

#include "io/Platform.h"

namespace fronttest {

// A stream in memory that collects what the front end prints.
using Capture = platform::MemoryStream;

} // namespace fronttest
