// Fuzz target: a score's text in the language server as an editor shows it.
// The text is opened, then every request of the server is made at places
// spread over it (hover, completion, definition, references), with the
// outline, folding, formatting of the whole and of a range, and an
// incremental change that cuts the text in two places. Each request must
// get exactly one answer, of its id, and the server must not end.
//
// Expected ends: none; a failure inside a request is an error answer. A
// sanitizer report, an exception escaping handle(), a request without its
// answer or a formatting answer that is an error (the formatter changed the
// music) is a bug.
#include "embed/Json.h"
#include "support/FuzzSupport.h"
#include "tools/tsn-ls/LanguageServer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t kMemoryBudget = 256u << 20;
constexpr std::size_t kAllocationBudget = 2000000;

std::string quoted(const std::string& text) {
    JsonWriter w;
    w.value(text);
    return w.text();
}

int id = 0;

// Sends a request and checks that it gets one answer, of its id; returns
// the error code of the answer (0 for a result).
int request(LanguageServer& server, const std::string& method, const std::string& params) {
    const std::string number = std::to_string(++id);
    const std::vector<std::string> out =
        server.handle(R"({"jsonrpc":"2.0","id":)" + number + R"(,"method":")" + method +
                      R"(","params":)" + params + "}");
    std::size_t answers = 0;
    int code = 0;
    for (const std::string& message : out) {
        JsonValue v;
        std::string error;
        if (!parseJson(message, v, error)) {
            std::fprintf(stderr, "%s: the server wrote no JSON: %s\n", method.c_str(),
                         error.c_str());
            std::abort();
        }
        const JsonValue* got = v.member("id");
        if (got && got->text == number) {
            ++answers;
            if (const JsonValue* e = v.member("error")) {
                const JsonValue* c = e->member("code");
                code = c ? std::atoi(c->text.c_str()) : 1;
            }
        }
    }
    if (answers != 1) {
        std::fprintf(stderr, "%s got %zu answers\n", method.c_str(), answers);
        std::abort();
    }
    return code;
}

// A formatting that would change the music is refused with this code.
void format(LanguageServer& server, const std::string& method, const std::string& params) {
    if (request(server, method, params) == -32803) {
        std::fprintf(stderr, "%s: the formatted score makes other music\n", method.c_str());
        std::abort();
    }
}

std::string at(uint32_t line, uint32_t character) {
    return R"({"textDocument":{"uri":"file:///f.tsn"},"position":{"line":)" + std::to_string(line) +
           R"(,"character":)" + std::to_string(character) + "}}";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    fuzzsupport::MemoryBudget budget(kMemoryBudget, kAllocationBudget);
    try {
        LanguageServer server;
        request(
            server, "initialize",
            R"({"capabilities":{"textDocument":{"completion":{"completionItem":{"snippetSupport":true}}}}})");
        server.handle(
            R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///f.tsn","languageId":"tsn","version":1,"text":)" +
            quoted(text) + "}}}");
        uint32_t lines = 1;
        for (const char c : text) {
            lines += c == '\n';
        }
        for (uint32_t k = 0; k < 16; ++k) {
            const uint32_t line = k * lines / 16;
            const uint32_t character = (k * 7) % 40;
            for (const char* method : {"textDocument/hover", "textDocument/completion",
                                       "textDocument/definition", "textDocument/references"}) {
                request(server, method, at(line, character));
            }
        }
        const std::string document = R"({"textDocument":{"uri":"file:///f.tsn"})";
        request(server, "textDocument/documentSymbol", document + "}");
        request(server, "textDocument/foldingRange", document + "}");
        format(server, "textDocument/formatting",
               document + R"(,"options":{"tabSize":2,"insertSpaces":true}})");
        format(server, "textDocument/rangeFormatting",
               document + R"(,"range":{"start":{"line":0,"character":3},"end":{"line":)" +
                   std::to_string(lines / 2) +
                   R"(,"character":0}},"options":{"tabSize":2,"insertSpaces":true}})");
        server.handle(
            R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///f.tsn","version":2},"contentChanges":[{"range":{"start":{"line":0,"character":1},"end":{"line":)" +
            std::to_string(lines / 3) + R"(,"character":2}},"text":"] {\u00e9"}]}})");
        request(server, "textDocument/hover", at(0, 1));
        if (request(server, "shutdown", "null") != 0) {
            std::fputs("shutdown failed\n", stderr);
            std::abort();
        }
    } catch (const std::bad_alloc&) {
        // The budget ran out outside a request (building the messages).
    }
    return 0;
}
