/*
 * Reads the arguments and hands standard input and output to a LanguageServer, whose result is the
 * exit status; without arguments it serves just as with --stdio.
 */
#include "tools/tsn-ls/LanguageServer.h"

#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // Arguments are taken from left to right, so --version answers even when an unknown one
        // follows it.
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
#ifdef _WIN32
    // The protocol counts bytes: no line ends are translated.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    LanguageServer server;
    return server.run(stdin, stdout);
}
