#include "io/Platform.h"
#include "io/StandardOutput.h"
#include "tools/tsnfmt/Tsnfmt.h"

#include <cstdio>
#include <new>

namespace {

int run(int argc, char** argv) {
    try {
        return runTsnfmt(platform::arguments(argc, argv));
    } catch (const std::bad_alloc&) {
        std::fputs("tsnfmt: out of memory\n", stderr);
        return 2;
    }
}

} // namespace

int main(int argc, char** argv) {
    // A formatted score printed on a full disk did not arrive.
    return closeStandardOutput("tsnfmt", run(argc, argv));
}
