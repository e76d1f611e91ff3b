// printf into a std::string.
#pragma once

#include <string>

// The text printf would print for fmt and the arguments, of any length.
std::string formatText(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
