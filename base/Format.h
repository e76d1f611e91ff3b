// printf into a std::string.
#pragma once

#include <cstdio>
#include <string>

// The printf whose formats the compiler checks: on Windows the C++ library
// brings MinGW's own, which knows every C99 format (%zu, %lld).
#ifdef __MINGW_PRINTF_FORMAT
#define TSN_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define TSN_PRINTF_FORMAT printf
#endif

// The text printf would print for fmt and the arguments, of any length.
std::string formatText(const char* fmt, ...) __attribute__((format(TSN_PRINTF_FORMAT, 1, 2)));
