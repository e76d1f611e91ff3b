// The language server on a score of 1,000 bars (a melody of eighths, a bass
// and chords of three parts): the time from a change of one note to the
// diagnostics of the changed score, which an editor shows as the user types
// (the aim is under 100 ms), and the time of a hover and of formatting.
// Then the same bars written on one line: folding and the outline, whose
// every place is a column of that line.
// "bench_tsn_ls_bench N" takes a score of N bars instead.
#include "embed/Json.h"
#include "tools/tsn-ls/LanguageServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

std::string score(int bars) {
    const char* melody[] = {"c1/8 d e f g a h c2 |", "h1/8 a g f e d c h0 |",
                            "e1/8 g c2 e d h1 g d |", "c1/4 e/8 g c2/4 g1 |"};
    std::string text =
        "{ [ \\title<\"Melody\"> \\tempo<\"Allegro\", \"1/4=132\"> \\meter<\"4/4\">\n";
    for (int bar = 0; bar < bars; ++bar) {
        text += std::string("  ") + melody[bar % 4] + (bar % 4 == 3 ? "\n" : " ");
    }
    text += "],\n  [ \\title<\"Chords\"> \\intens<\"mp\", 0.5>\n";
    for (int bar = 0; bar < bars; ++bar) {
        text += bar % 2 ? "  c-1/2 {e0/4, g, c1} {e0, g, c1} |\n"
                        : "  g-1/2 {d0/4, g, h} {d0, g, h} |\n";
    }
    return text + "] }\n";
}

std::string quoted(const std::string& text) {
    JsonWriter w;
    w.value(text);
    return w.text();
}

} // namespace

int main(int argc, char** argv) {
    const int bars = argc > 1 ? std::atoi(argv[1]) : 1000;
    LanguageServer server;
    server.handle(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}})");
    const std::string text = score(bars);
    auto start = std::chrono::steady_clock::now();
    server.handle(
        R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///b.tsn","languageId":"tsn","version":1,"text":)" +
        quoted(text) + "}}}");
    std::printf("open of %d bars (%zu bytes): %.1f ms\n", bars, text.size(),
                millisecondsSince(start));

    // Change the note on line 2 and back, as typing does.
    std::vector<double> times;
    for (int i = 0; i < 40; ++i) {
        const char* note = i % 2 ? "c" : "d";
        const std::string change =
            R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///b.tsn","version":)" +
            std::to_string(i + 2) +
            R"(},"contentChanges":[{"range":{"start":{"line":1,"character":2},"end":{"line":1,"character":3}},"text":")" +
            note + "\"}]}}";
        start = std::chrono::steady_clock::now();
        const std::vector<std::string> out = server.handle(change);
        times.push_back(millisecondsSince(start));
        if (out.empty()) {
            std::puts("no diagnostics published");
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("change to diagnostics: median %.1f ms, slowest %.1f ms (aim: under 100 ms)\n",
                times[times.size() / 2], times.back());

    start = std::chrono::steady_clock::now();
    server.handle(
        R"({"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///b.tsn"},"position":{"line":200,"character":5}}})");
    std::printf("hover: %.2f ms\n", millisecondsSince(start));
    start = std::chrono::steady_clock::now();
    server.handle(
        R"({"jsonrpc":"2.0","id":3,"method":"textDocument/formatting","params":{"textDocument":{"uri":"file:///b.tsn"},"options":{"tabSize":2,"insertSpaces":true}}})");
    std::printf("formatting: %.1f ms\n", millisecondsSince(start));

    std::string line = text;
    std::replace(line.begin(), line.end(), '\n', ' ');
    server.handle(
        R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///line.tsn","languageId":"tsn","version":1,"text":)" +
        quoted(line) + "}}}");
    for (const char* method : {"foldingRange", "documentSymbol"}) {
        start = std::chrono::steady_clock::now();
        server.handle(std::string(R"({"jsonrpc":"2.0","id":4,"method":"textDocument/)") + method +
                      R"(","params":{"textDocument":{"uri":"file:///line.tsn"}}})");
        std::printf("%s of the score on one line: %.1f ms\n", method, millisecondsSince(start));
    }
    return 0;
}
