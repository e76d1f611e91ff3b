// Helpers of the front-end tests.
#pragma once

#include "front/MemoryStream.h"

namespace fronttest {

// A stream in memory that collects what the front end prints.
using Capture = MemoryStream;

} // namespace fronttest
