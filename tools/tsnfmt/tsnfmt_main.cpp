#include "io/Platform.h"
#include "tools/tsnfmt/Tsnfmt.h"

#include <cstdio>
#include <new>

int main(int argc, char** argv) {
    try {
        return runTsnfmt(platform::arguments(argc, argv));
    } catch (const std::bad_alloc&) {
        std::fputs("tsnfmt: out of memory\n", stderr);
        return 2;
    }
}
