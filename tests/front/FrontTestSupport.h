// Helpers of the front-end tests.
#pragma once

#include "io/Platform.h"

namespace fronttest {

// The progress lines around the messages of a conversion of song.tsn.
inline const std::string kConvertingSong = "converting 'song.tsn' to 'song.mid' ... \n";
inline const std::string kDone = "... done.\n\n";

// A stream in memory that collects what the front end prints.
using Capture = platform::MemoryStream;

} // namespace fronttest
