#include "io/StandardOutput.h"

#include <cerrno>
#include <cstring>

int closeStandardOutput(const char* program, int status, std::FILE* out, std::FILE* err) {
    errno = 0;
    bool failed = std::fflush(out) != 0 || std::ferror(out) != 0;
    int error = errno;
    if (std::fclose(out) != 0 && !failed) {
        // Nothing was waiting to go out: a stream closed from the start
        // (EBADF) lost nothing.
        failed = errno != EBADF;
        error = errno;
    }
    if (!failed) {
        return status;
    }
    if (error != 0) {
        std::fprintf(err, "%s: cannot write standard output: %s\n", program, std::strerror(error));
    } else {
        std::fprintf(err, "%s: cannot write standard output\n", program);
    }
    return 2;
}
