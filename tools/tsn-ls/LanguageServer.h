// The language server: JSON-RPC requests and notifications of the language
// server protocol in, answers and published diagnostics out. It keeps the
// open documents (synchronised by changes of ranges) and the analysis of
// each one's latest version; every answer comes from that analysis. It
// writes no file; the only one it reads is the configuration file
// tsn2midi.cfg beside a score, as the converter run there would.
//
// A request that fails (a bug, exhausted memory) gets an error answer; the
// session goes on. Requests before "initialize" and after "shutdown" are
// refused as the protocol says, malformed messages get its parse error.
#pragma once

#include "tools/tsn-ls/ScoreAnalysis.h"
#include "tools/tsn-ls/TextDocument.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct JsonValue;
class JsonWriter;

class LanguageServer {
public:
    // Serves the messages of in until "exit" or the end of the input;
    // returns the exit status (0 after a "shutdown", 1 otherwise).
    int run(std::FILE* in, std::FILE* out);

    // Handles one message (its JSON body) and returns the messages to send,
    // in order.
    std::vector<std::string> handle(const std::string& body);
    // Answers a message that could not be read (bad framing).
    std::vector<std::string> refuse(const std::string& why);

    bool exited() const { return exited_; }
    int exitStatus() const { return shutdown_ ? 0 : 1; }

private:
    struct Document {
        TextDocument text;
        int64_t version = 0;
        std::unique_ptr<ScoreAnalysis> analysis;
        // The options of the configuration file beside it.
        std::vector<std::string> options;
    };

    void dispatch(const std::string& method, const JsonValue* id, const JsonValue& params);
    void respond(const JsonValue& id, const std::string& result);
    void fail(const JsonValue* id, int code, const std::string& message);
    void notify(const std::string& method, const std::string& params);

    std::string initialize(const JsonValue& params);
    void open(const JsonValue& params);
    void change(const JsonValue& params);
    void close(const JsonValue& params);
    void publish(const std::string& uri, Document& document);

    // The document a request names, or nullptr (the answer is then given).
    Document* documentOf(const JsonValue& params);
    std::size_t offsetOf(const Document& d, const JsonValue& params) const;

    std::string hover(const Document& d, std::size_t offset) const;
    std::string completion(const Document& d, std::size_t offset) const;
    std::string motifLocations(const std::string& uri, const Document& d, std::size_t offset,
                               bool definitionOnly, bool withDeclaration) const;
    std::string rename(const std::string& uri, const Document& d, std::size_t offset,
                       const std::string& newName) const;
    std::string symbols(const Document& d) const;
    std::string folding(const Document& d) const;
    std::string formatting(const Document& d, const JsonValue& params, bool range) const;

    void writeRange(JsonWriter& w, const Document& d, std::size_t begin, std::size_t end) const;

    std::map<std::string, Document> documents_;
    std::vector<std::string> outbox_;
    bool snippets_ = false; // the client inserts snippets
    bool initialized_ = false;
    bool shutdown_ = false;
    bool exited_ = false;
};
