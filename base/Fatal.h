// Fatal conditions: failures after which the program cannot go on (the
// scanner's buffer overflow, its read failure and a scanner buffer that cannot
// be allocated, a log file that cannot be opened, an unusable configuration).
// Library code throws FatalError; the program entry turns it into its message
// on standard error and exit status 1. Running out of memory elsewhere is a std::bad_alloc,
// which the program entries catch on their own. Tests and fuzz targets catch
// both and carry on with the next conversion.
#pragma once

#include <exception>
#include <string>

class FatalError : public std::exception {
public:
    explicit FatalError(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const { return message_; }

private:
    std::string message_;
};

// Throws FatalError with the given message (the line end is added by the
// program entry when it prints the message).
[[noreturn]] void fatal(const char* message);

// The message printed when memory runs out.
inline constexpr const char* kOutOfMemory = "out of memory";
