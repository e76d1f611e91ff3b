#include "tools/tsn-ls/LanguageServer.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("tsn-ls " TSN_LS_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--stdio") != 0) {
            std::fputs("usage: tsn-ls [--stdio]\n"
                       "  a language server for TSN scores: the language server protocol on\n"
                       "  standard input and output, started by an editor\n",
                       stderr);
            return 2;
        }
    }
    LanguageServer server;
    return server.run(stdin, stdout);
}
