/*
 * Serves a score editor over JSON-RPC, in the Language Server Protocol. The run loop reads one
 * message at a time and handle parses it and passes it to dispatch; answers and notifications
 * gather in outbox_ and are written in that order. Opening or changing a document updates its
 * text, then publish analyses it anew and sends the diagnostics. The const request methods read
 * that stored analysis and return their result as JSON text, which dispatch wraps into an answer.
 * Inside, places are byte offsets; offsetOf and writeRange convert them from and to the protocol's
 * positions. A client must send initialize first, and after shutdown only exit has an effect.
 */
#include "tools/tsn-ls/LanguageServer.h"

#include "embed/Json.h"
#include "expand/TagTable.h"
#include "format/Formatter.h"
#include "format/MusicCheck.h"
#include "reader/NoteNames.h"
#include "reader/ScoreCharacters.h"
#include "theory/ChordSymbol.h"
#include "theory/DrumNames.h"
#include "tools/tsn-ls/RpcStream.h"
#include "tools/tsn-ls/ScoreFolder.h"
#include "tools/tsn-ls/TagHelp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <set>
#include <stdexcept>

namespace {

// The protocol's error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
// Given to a request that comes before initialize.
constexpr int kServerNotInitialized = -32002;
// For a well-formed request that cannot be carried out on this score, such as a rename away from
// any motif; dispatch maps std::domain_error to it, while unusable parameters give kInvalidParams.
constexpr int kRequestFailed = -32803;

// How deep document symbols nest.
constexpr std::size_t kMaxSymbolDepth = 16;

// Thrown by a handler for parameters it cannot use.
struct BadParams : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Returns a reference into v, so the result lives only as long as the message it was parsed from.
// An absent member throws BadParams, which handle turns into an error answer, so callers need no
// check of their own.
const JsonValue& member(const JsonValue& v, const char* name) {
    const JsonValue* m = v.member(name);
    if (!m) {
        throw BadParams(std::string("missing \"") + name + "\"");
    }
    return *m;
}

const std::string& stringMember(const JsonValue& v, const char* name) {
    const JsonValue& m = member(v, name);
    if (m.kind != JsonValue::Kind::string) {
        throw BadParams(std::string("\"") + name + "\" is not a string");
    }
    return m.text;
}

// Reads a number meant for a 32-bit unsigned field. A negative one gives -1 whatever its size, and
// one above 4294967295 gives INT64_MAX, so the cast below only sees values that fit: 1e300 would
// be undefined behaviour there.
int64_t numberMember(const JsonValue& v, const char* name) {
    const JsonValue& m = member(v, name);
    if (m.kind != JsonValue::Kind::number) {
        throw BadParams(std::string("\"") + name + "\" is not a number");
    }
    const double value = std::strtod(m.text.c_str(), nullptr);
    // Written as a negated comparison so that a NaN, which fails every comparison, is caught here
    // too and does not reach the cast.
    if (!(value >= 0) || value > 4294967295.0) {
        return value < 0 ? -1 : INT64_MAX;
    }
    return static_cast<int64_t>(value);
}

// Both numbers are read before either is checked, so a missing member is reported ahead of a
// negative one.
TextPosition positionOf(const JsonValue& v) {
    TextPosition p;
    const int64_t line = numberMember(v, "line");
    const int64_t character = numberMember(v, "character");
    if (line < 0 || character < 0) {
        throw BadParams("a negative position");
    }
    // A line or character too large for the field becomes UINT32_MAX and does not wrap round to a
    // small, wrong place: INT64_MAX from numberMember ends up here.
    p.line = static_cast<uint32_t>(std::min<int64_t>(line, UINT32_MAX));
    p.character = static_cast<uint32_t>(std::min<int64_t>(character, UINT32_MAX));
    return p;
}

// Writes a length as text: 3 and 8 give "3/8", 2 and 1 give "2". The fraction is not reduced, and
// a zero in either place reads as no length at all.
std::string fraction(uint64_t numerator, uint64_t denominator) {
    if (denominator == 0 || numerator == 0) {
        return "none (it takes no time)";
    }
    return denominator == 1 ? std::to_string(numerator)
                            : std::to_string(numerator) + "/" + std::to_string(denominator);
}

// Beats come from a division and may miss a whole number by a rounding error. The small addition
// before floor lifts 2.9999999999 to 3, and the test after it also takes 3.0000001 as 3; 2.5 stays
// "2.5". Other beats keep three significant digits.
std::string beatText(double beat) {
    char text[32];
    const double whole = std::floor(beat + 1e-9);
    if (beat - whole < 1e-6) {
        std::snprintf(text, sizeof text, "%.0f", whole);
    } else {
        std::snprintf(text, sizeof text, "%.3g", beat);
    }
    return text;
}

// The pitch of a MIDI key in the notation's names (c1 is middle C) and in
// scientific pitch notation (C4).
std::string notationName(int key) {
    static const char* const names[12] = {"c",   "cis", "d",   "dis", "e",   "f",
                                          "fis", "g",   "gis", "a",   "ais", "h"};
    // Key 69 is 5 * 12 + 9, so it is "a" with 5 - 4 = 1, "a1"; scientificName gives the same key 5
    // - 1 = 4, "A4". The key must not be negative, since the remainder indexes the table.
    return names[key % 12] + std::to_string(key / 12 - 4);
}

std::string scientificName(int key) {
    static const char* const names[12] = {"C",  "C♯", "D",  "D♯", "E",  "F",
                                          "F♯", "G",  "G♯", "A",  "A♯", "B"};
    return names[key % 12] + std::to_string(key / 12 - 1);
}

// Widens the reader's set of tag characters by '$' for completion, which walks back over these
// characters to find where a half-written tag begins.
bool isTagChar(char c) {
    return score_chars::isTagChar(c) || c == '$';
}

// Offered by completion in every score, beside the dynamics the score itself and its options name.
const char* const kUsualDynamics[] = {"ppp", "pp", "p", "mp", "mf", "f", "ff", "fff"};

// The use of a motif whose name (or tag) holds offset, or nullptr.
const ScoreAnalysis::MotifUse* motifAt(const ScoreAnalysis& a, std::size_t offset) {
    // Both ends of a span count as inside, so a cursor directly behind the name still finds it.
    // When several uses match, the last one in motifs() wins.
    const ScoreAnalysis::MotifUse* at = nullptr;
    for (const ScoreAnalysis::MotifUse& m : a.motifs()) {
        const ScoreToken& tagToken = a.tokens()[a.tags()[m.tag].token];
        if ((offset >= m.nameSpan.begin && offset <= m.nameSpan.end) ||
            (offset >= tagToken.begin && offset <= tagToken.end)) {
            at = &m;
        }
    }
    return at;
}

} // namespace

// Runs until an exit message sets exited_ or the input ends. A message that cannot be read is
// answered with an error and the loop goes on; only a failed write stops it early, with status 1,
// because no later answer could arrive either.
int LanguageServer::run(std::FILE* in, std::FILE* out) {
    RpcStream stream(in, out);
    std::string body;
    std::string error;
    while (!exited_) {
        const RpcStream::Read read = stream.read(body, error);
        if (read == RpcStream::Read::end) {
            break;
        }
        const std::vector<std::string> answers =
            read == RpcStream::Read::message ? handle(body) : refuse(error);
        for (const std::string& answer : answers) {
            if (!stream.write(answer)) {
                return 1;
            }
        }
    }
    return exitStatus();
}

// Answers input that never became a message. No id is known, so the error carries a null id, as
// JSON-RPC asks.
std::vector<std::string> LanguageServer::refuse(const std::string& why) {
    outbox_.clear();
    fail(nullptr, kParseError, why);
    return std::move(outbox_);
}

// Turns one message into the messages to send back, possibly none. Exceptions from the handlers
// end here, so a failing request costs one error answer and the server keeps running.
std::vector<std::string> LanguageServer::handle(const std::string& body) {
    // The vector was moved out at the end of the last call, and a moved-from vector has no
    // promised content, so it is cleared before use.
    outbox_.clear();
    JsonValue message;
    std::string error;
    if (!parseJson(body, message, error)) {
        fail(nullptr, kParseError, "the message is " + error);
        return std::move(outbox_);
    }
    // A message that is not an object, such as an array of messages, leaves both id and method
    // null and ends as an invalid request below.
    const JsonValue* id = message.kind == JsonValue::Kind::object ? message.member("id") : nullptr;
    // An id of another kind, an explicit null included, is refused before dispatch; the error then
    // carries a null id because this one cannot be echoed.
    if (id && id->kind != JsonValue::Kind::number && id->kind != JsonValue::Kind::string) {
        fail(nullptr, kInvalidRequest, "the id is neither a number nor a string");
        return std::move(outbox_);
    }
    const JsonValue* method =
        message.kind == JsonValue::Kind::object ? message.member("method") : nullptr;
    if (!method || method->kind != JsonValue::Kind::string) {
        // An answer to a request of ours (the server sends none) or no
        // message of the protocol.
        if (!id || (!message.member("result") && !message.member("error"))) {
            fail(id, kInvalidRequest, "a message without a method");
        }
        return std::move(outbox_);
    }
    // Stands in for absent params, so that handlers can look up members without a null check and
    // report the first missing one by name.
    static const JsonValue kNoParams = [] {
        JsonValue v;
        v.kind = JsonValue::Kind::object;
        return v;
    }();
    const JsonValue* params = message.member("params");
    // The order of the handlers matters: BadParams and std::bad_alloc both derive from
    // std::exception and would be reported as plain internal errors if that one came first.
    try {
        dispatch(method->text, id, params ? *params : kNoParams);
    } catch (const BadParams& e) {
        fail(id, kInvalidParams, std::string("invalid params: ") + e.what());
    } catch (const std::bad_alloc&) {
        fail(id, kInternalError, "out of memory");
    } catch (const std::exception& e) {
        fail(id, kInternalError, std::string("internal error: ") + e.what());
    } catch (...) {
        fail(id, kInternalError, "internal error");
    }
    return std::move(outbox_);
}

// The result is JSON text already, so it is joined to the writer's still open object by hand, and
// the closing brace is added here. It must be one complete JSON value, "null" included.
void LanguageServer::respond(const JsonValue& id, const std::string& result) {
    JsonWriter w;
    w.beginObject().key("jsonrpc").value("2.0").key("id").value(id);
    outbox_.push_back(w.text() + ",\"result\":" + result + "}");
}

// Adds an error answer to the outbox. A null id means either a notification or a message whose id
// could not be read; the two codes excepted below cover the second case and go out with a null id.
void LanguageServer::fail(const JsonValue* id, int code, const std::string& message) {
    // A notification gets no answer, also when it fails.
    if (!id && code != kParseError && code != kInvalidRequest) {
        return;
    }
    JsonWriter w;
    w.beginObject().key("jsonrpc").value("2.0").key("id");
    if (id) {
        w.value(*id);
    } else {
        w.null();
    }
    w.key("error").beginObject().key("code").value(code).key("message").value(validUtf8(message));
    w.endObject().endObject();
    outbox_.push_back(w.text());
}

// Like respond, takes params as finished JSON text and closes the object by hand. There is no id,
// so the client sends no answer.
void LanguageServer::notify(const std::string& method, const std::string& params) {
    JsonWriter w;
    w.beginObject().key("jsonrpc").value("2.0").key("method").value(method);
    outbox_.push_back(w.text() + ",\"params\":" + params + "}");
}

// Picks the handler by method name. The tests for exit, initialization and shutdown come first, so
// the handlers below run only between initialize and shutdown. A new request needs its name in the
// shared condition, a branch that fills result, and its capability in initialize.
void LanguageServer::dispatch(const std::string& method, const JsonValue* id,
                              const JsonValue& params) {
    // Tested before the state checks, so that exit ends the loop in run also before initialize and
    // after shutdown.
    if (method == "exit") {
        exited_ = true;
        return;
    }
    if (!initialized_) {
        if (method == "initialize" && id) {
            initialized_ = true;
            respond(*id, initialize(params));
        } else {
            // For a notification id is null, and fail then stays silent: it is dropped without an
            // answer.
            fail(id, kServerNotInitialized, "the server is not initialized");
        }
        return;
    }
    if (shutdown_) {
        fail(id, kInvalidRequest, "the server is shut down");
        return;
    }
    if (method == "initialize") {
        fail(id, kInvalidRequest, "the server is initialized already");
    } else if (method == "shutdown") {
        shutdown_ = true;
        // No document is needed any more, since every later message but exit is turned away above.
        documents_.clear();
        if (id) {
            respond(*id, "null");
        }
    } else if (method == "textDocument/didOpen") {
        open(params);
    } else if (method == "textDocument/didChange") {
        change(params);
    } else if (method == "textDocument/didClose") {
        close(params);
    } else if (!id) {
        // Other notifications ($/cancelRequest, initialized, didSave, ...)
        // need nothing.
    } else if (method == "textDocument/hover" || method == "textDocument/completion" ||
               method == "textDocument/definition" || method == "textDocument/references" ||
               method == "textDocument/documentSymbol" || method == "textDocument/foldingRange" ||
               method == "textDocument/formatting" || method == "textDocument/rangeFormatting" ||
               method == "textDocument/rename") {
        // The pointer leads into documents_. It stays valid through the request because the
        // handlers called below are const and neither add nor erase documents.
        Document* d = documentOf(params);
        if (!d) {
            fail(id, kInvalidParams, "the document is not open");
            return;
        }
        const std::string& uri = stringMember(member(params, "textDocument"), "uri");
        std::string result;
        if (method == "textDocument/hover") {
            result = hover(*d, offsetOf(*d, params));
        } else if (method == "textDocument/completion") {
            result = completion(*d, offsetOf(*d, params));
        } else if (method == "textDocument/definition") {
            // The two flags ask for definitions only, and for definitions to be included; with the
            // second one false, the list would be empty.
            result = motifLocations(uri, *d, offsetOf(*d, params), true, true);
        } else if (method == "textDocument/references") {
            const JsonValue* context = params.member("context");
            const JsonValue* declaration =
                context ? context->member("includeDeclaration") : nullptr;
            // A client that leaves out the context or its flag gets the definitions too.
            result = motifLocations(uri, *d, offsetOf(*d, params), false,
                                    !declaration || declaration->flag);
        } else if (method == "textDocument/documentSymbol") {
            result = symbols(*d);
        } else if (method == "textDocument/foldingRange") {
            result = folding(*d);
        } else if (method == "textDocument/rename") {
            // std::domain_error is a logic_error and BadParams a runtime_error, so a missing
            // newName or position passes this catch and reaches handle, which reports it as
            // invalid params.
            try {
                result = rename(uri, *d, offsetOf(*d, params), stringMember(params, "newName"));
            } catch (const std::domain_error& e) {
                fail(id, kRequestFailed, e.what());
                return;
            }
        } else {
            try {
                result = formatting(*d, params, method == "textDocument/rangeFormatting");
            } catch (const std::domain_error& e) {
                fail(id, kRequestFailed, e.what());
                return;
            }
        }
        respond(*id, result);
    } else {
        fail(id, kMethodNotFound, "unknown method " + method);
    }
}

// Notes whether the client can expand snippets and returns the fixed list of capabilities. Each
// provider named there has its branch in dispatch, and the two must stay in step, since clients
// send only what is announced.
std::string LanguageServer::initialize(const JsonValue& params) {
    const JsonValue* v = &params;
    for (const char* name :
         {"capabilities", "textDocument", "completion", "completionItem", "snippetSupport"}) {
        // Walks one level deeper for each name; once a level is missing, v stays null and snippets
        // are off.
        v = v ? v->member(name) : nullptr;
    }
    snippets_ = v && v->kind == JsonValue::Kind::boolean && v->flag;
    // In the protocol, change 2 means that edits may come as ranges, which change applies one by
    // one. The trigger characters are the backslash and the double quote, the two that lead
    // completion to tags and to text arguments.
    return R"({"capabilities":{"positionEncoding":"utf-16",)"
           R"("textDocumentSync":{"openClose":true,"change":2},)"
           R"("hoverProvider":true,)"
           R"("completionProvider":{"triggerCharacters":["\\","\""]},)"
           R"("definitionProvider":true,"referencesProvider":true,"renameProvider":true,)"
           R"("documentSymbolProvider":true,"foldingRangeProvider":true,)"
           R"("documentFormattingProvider":true,"documentRangeFormattingProvider":true},)"
           R"("serverInfo":{"name":"tsn-ls","version":")" TSN_LS_VERSION R"("}})";
}

// Null for a document that is not open; a request without a document URI throws BadParams instead.
LanguageServer::Document* LanguageServer::documentOf(const JsonValue& params) {
    const std::string& uri = stringMember(member(params, "textDocument"), "uri");
    const auto found = documents_.find(uri);
    return found == documents_.end() ? nullptr : &found->second;
}

std::size_t LanguageServer::offsetOf(const Document& d, const JsonValue& params) const {
    return d.text.offsetAt(positionOf(member(params, "position")));
}

// Opening a URI that is open already reuses its entry and replaces the text. A version that is
// absent or no number counts as 0.
void LanguageServer::open(const JsonValue& params) {
    const JsonValue& item = member(params, "textDocument");
    const std::string& uri = stringMember(item, "uri");
    Document& d = documents_[uri];
    d.text.setText(stringMember(item, "text"));
    const JsonValue* version = item.member("version");
    d.version =
        version && version->kind == JsonValue::Kind::number ? numberMember(item, "version") : 0;
    publish(uri, d);
}

void LanguageServer::change(const JsonValue& params) {
    const JsonValue& item = member(params, "textDocument");
    const std::string& uri = stringMember(item, "uri");
    const auto found = documents_.find(uri);
    // A change to a document that was never opened is dropped, as there is no text to apply it to.
    if (found == documents_.end()) {
        return;
    }
    Document& d = found->second;
    const JsonValue& changes = member(params, "contentChanges");
    // The order must be kept: each range refers to the text as the changes before it left it. An
    // entry without a range replaces the whole text. The score is analysed once, after the last
    // change, and not per entry.
    for (const JsonValue& c : changes.items) {
        const std::string& text = stringMember(c, "text");
        if (const JsonValue* range = c.member("range")) {
            d.text.replace(positionOf(member(*range, "start")), positionOf(member(*range, "end")),
                           text);
        } else {
            d.text.setText(text);
        }
    }
    const JsonValue* version = item.member("version");
    // Without a number the last known version stays, and the diagnostics go out under it.
    if (version && version->kind == JsonValue::Kind::number) {
        d.version = numberMember(item, "version");
    }
    publish(uri, d);
}

void LanguageServer::close(const JsonValue& params) {
    const std::string& uri = stringMember(member(params, "textDocument"), "uri");
    // Nothing is sent for a document that was not open.
    if (documents_.erase(uri) > 0) {
        // What was shown for it goes away with it.
        JsonWriter w;
        w.beginObject()
            .key("uri")
            .value(uri)
            .key("diagnostics")
            .beginArray()
            .endArray()
            .endObject();
        notify("textDocument/publishDiagnostics", w.text());
    }
}

// Writes the bytes from begin up to, but not including, end as a protocol range. The offsets must
// belong to the current text of d; those of the analysis do, because publish builds it from that
// same text.
void LanguageServer::writeRange(JsonWriter& w, const Document& d, std::size_t begin,
                                std::size_t end) const {
    const TextPosition from = d.text.positionAt(begin);
    const TextPosition to = d.text.positionAt(end);
    w.beginObject();
    w.key("start").beginObject().key("line").value(uint64_t(from.line));
    w.key("character").value(uint64_t(from.character)).endObject();
    w.key("end").beginObject().key("line").value(uint64_t(to.line));
    w.key("character").value(uint64_t(to.character)).endObject();
    w.endObject();
}

// Analyses the text and sends all its diagnostics, an empty list when there are none, which clears
// the old ones in the editor. It must run after each change of the text: hover, completion and the
// other requests read d.analysis and would otherwise use offsets of the former text.
void LanguageServer::publish(const std::string& uri, Document& d) {
    // Asked for at each publish and kept in the document, because formatting compares the music
    // under the same options and completion looks in them for named dynamics.
    d.options = folderOptions(uri);
    d.analysis = std::make_unique<ScoreAnalysis>(d.text.text(), d.options);
    JsonWriter w;
    w.beginObject().key("uri").value(uri).key("version").value(d.version);
    w.key("diagnostics").beginArray();
    for (const ScoreAnalysis::Message& m : d.analysis->messages()) {
        const Diagnostic& diagnostic = *m.diagnostic;
        w.beginObject().key("range");
        writeRange(w, d, m.span.begin, m.span.end);
        // The protocol's severities: 1 is an error, 2 a warning and 3 an information.
        w.key("severity")
            .value(diagnostic.severity == Diagnostic::Severity::error     ? 1
                   : diagnostic.severity == Diagnostic::Severity::warning ? 2
                                                                          : 3);
        w.key("source").value("tsn2midi");
        std::string text = diagnostic.message;
        if (!diagnostic.hint.empty()) {
            text += "\n" + diagnostic.hint;
        }
        w.key("message").value(validUtf8(text));
        // Related places lie in the same score, so each location repeats this document's URI.
        if (!m.related.empty()) {
            w.key("relatedInformation").beginArray();
            for (const ScoreAnalysis::Message::Related& r : m.related) {
                w.beginObject().key("location").beginObject().key("uri").value(uri).key("range");
                writeRange(w, d, r.span.begin, r.span.end);
                w.endObject().key("message").value(validUtf8(r.text)).endObject();
            }
            w.endArray();
        }
        w.endObject();
    }
    w.endArray().endObject();
    notify("textDocument/publishDiagnostics", w.text());
}

namespace {

// The chord whose brace is the token, or nullptr.
const ScoreAnalysis::Block* chordAt(const ScoreAnalysis& a, std::size_t token) {
    // SIZE_MAX stands for no token and has to be tested first, before it is used as an index.
    if (token == SIZE_MAX || (a.tokens()[token].kind != ScoreToken::Kind::open &&
                              a.tokens()[token].kind != ScoreToken::Kind::close)) {
        return nullptr;
    }
    const ScoreToken& t = a.tokens()[token];
    for (const ScoreAnalysis::Block& b : a.blocks()) {
        // Brackets of other blocks are tokens of the same kinds, so the brace is matched by its
        // place. The end counts only for a closed chord, as an unclosed one has no closing brace
        // at its span's end.
        if (b.kind == ScoreAnalysis::Block::Kind::chord &&
            (b.span.begin == t.begin || (b.closed && b.span.end == t.end))) {
            return &b;
        }
    }
    return nullptr;
}

// A chord symbol: its tones as the symbol names them, and the keys its
// first chord sounds (in the pattern of its \chords range).
std::string chordSymbolHover(const ScoreAnalysis& a, const ScoreToken& token) {
    static constexpr const char* kPitchNames[12] = {"C",  "C#", "D",  "Eb", "E",  "F",
                                                    "F#", "G",  "Ab", "A",  "Bb", "B"};
    const std::string quoted = a.text().substr(token.begin, token.end - token.begin);
    // Strips the two quotes. The size test keeps the subtraction from wrapping round when the
    // token is a single quote character.
    const std::string symbol =
        quoted.size() >= 2 ? quoted.substr(1, quoted.size() - 2) : std::string();
    const ChordSymbolReading reading = readChordSymbol(symbol);
    std::string text = "**`" + quoted + "`** chord symbol";
    if (reading.chord.noChord) {
        return text + ": no chord, silence";
    }
    if (!reading.problem.empty()) {
        // A symbol that is only partly understood still goes on to the tones below, since the
        // reading holds a chord to show.
        text += " not understood (" + reading.problem + "): played as its root's major triad";
    }
    text += "\n\ntones:";
    for (int interval : reading.chord.intervals) {
        // Intervals are semitones above the root and may pass the octave, hence the remainder:
        // with root 7 (G) and interval 10 the sum is 17, which gives 5, "F".
        text += std::string(" ") + kPitchNames[(reading.chord.root + interval) % 12];
    }
    if (reading.chord.bass != reading.chord.root) {
        text += std::string(" over ") + kPitchNames[reading.chord.bass];
    }
    const std::vector<ScoreAnalysis::PlayedNote> notes = a.notesFrom(token.begin);
    if (notes.empty()) {
        return text + "\n\nsounds nothing here (chord symbols play inside `\\chords( ... )`)";
    }
    text += "\n\nfirst sounds:";
    std::string keys;
    for (const ScoreAnalysis::PlayedNote& n : notes) {
        // Only the notes that start together with the first one are listed; later notes of a
        // pattern that spreads the chord out are left out.
        if (n.note.onTick == notes.front().note.onTick) {
            text += " " + scientificName(n.note.key);
            keys += " " + std::to_string(n.note.key);
        }
    }
    return text + " (MIDI keys" + keys + ")";
}

} // namespace

// Builds a Markdown text for the piece under the cursor and the range it applies to, or "null"
// when there is nothing to say. The branches go by precedence: a tag, a chord's brace, a chord
// symbol, a sounding note, and last a word that makes no sound. Each branch has to set begin and
// end along with the text.
std::string LanguageServer::hover(const Document& d, std::size_t offset) const {
    const ScoreAnalysis& a = *d.analysis;
    std::string text;
    std::size_t begin = 0;
    std::size_t end = 0;
    // The piece under the place: a place just after a piece is on the blank
    // or bracket that follows it.
    std::size_t token = a.tokenAt(offset);
    token = token != SIZE_MAX && offset < a.tokens()[token].end ? token : SIZE_MAX;
    const ScoreToken* t = token != SIZE_MAX ? &a.tokens()[token] : nullptr;
    if (const ScoreAnalysis::TagUse* tag = a.tagAt(offset)) {
        const std::string name = a.tagName(*tag);
        const ScoreToken& nameToken = a.tokens()[tag->token];
        begin = nameToken.begin;
        end = nameToken.end;
        if (const TagHelp* help = tagHelp(name)) {
            text = "**`" + name + "`**";
            for (const std::string& other : help->names) {
                if (other != name) {
                    text += ", `" + other + "`";
                }
            }
            text += " — " + help->what + "\n\narguments: " + help->arguments + " · " + help->sort;
        } else if (tagInfo(name).has(kRoleLayout)) {
            text = "**`" + name +
                   "`** belongs to the printed page: accepted with a warning, it "
                   "changes nothing in the MIDI file";
        } else {
            text = "**`" + name + "`** is no tag: it is warned about and ignored";
        }
        // What it does here.
        const Tag kind = tagInfo(name).tag;
        // Gives the argument at i if it exists and is a number, otherwise null, so the cases below
        // need only one test.
        const auto number = [&](std::size_t i) -> const ScoreToken* {
            if (i >= tag->arguments.size()) {
                return nullptr;
            }
            const ScoreToken& arg = a.tokens()[tag->arguments[i]];
            return arg.kind == ScoreToken::Kind::number ? &arg : nullptr;
        };
        const std::string& score = a.text();
        if (kind == Tag::Intensity) {
            if (const ScoreToken* r = number(1)) {
                const std::string value = score.substr(r->begin, r->end - r->begin);
                const double v = std::strtod(value.c_str(), nullptr);
                // Only a value written with a point and between 0 and 1 is explained. The cast
                // cuts off the fraction: 0.8 gives 127 * 0.8 = 101.6, shown as velocity 101.
                if (value.find('.') != std::string::npos && v >= 0 && v <= 1) {
                    text += "\n\nhere: intensity " + value + ", velocity " +
                            std::to_string(static_cast<int>(127 * v));
                }
            }
        } else if (kind == Tag::Tempo && tag->arguments.size() >= 2) {
            // "x/y=n": n beats of x/y a minute.
            const std::string beat = a.stringValue(tag->arguments[1]);
            // A text of "1/4=120" reads as "120 beats of 1/4 a minute"; without an equals sign the
            // line is left out.
            const std::size_t equals = beat.find('=');
            if (equals != std::string::npos) {
                text += "\n\nhere: " + beat.substr(equals + 1) + " beats of " +
                        beat.substr(0, equals) + " a minute";
            }
        } else if ((kind == Tag::Transpose || kind == Tag::Octave) && number(0)) {
            const ScoreToken& n = *number(0);
            // The text runs on after the number, and strtol stops at the first character that is
            // not a digit.
            long value = std::strtol(score.c_str() + n.begin, nullptr, 10);
            // The sign is a piece of its own.
            const std::size_t index = tag->arguments[0];
            // Looks at the token before the argument in the whole token list, since the argument
            // itself holds only the digits. With a minus there, 1 becomes -1 and reads as "1
            // octave down".
            if (index > 0 && a.tokens()[index - 1].kind == ScoreToken::Kind::symbol &&
                score[a.tokens()[index - 1].begin] == '-') {
                value = -value;
            }
            const char* unit = kind == Tag::Transpose ? " semitone" : " octave";
            text += "\n\nhere: " + std::to_string(value < 0 ? -value : value) + unit +
                    (value == 1 || value == -1 ? "" : "s") + (value < 0 ? " down" : " up") +
                    (tag->range != SIZE_MAX ? ", for its range" : ", from here on");
        } else if (kind == Tag::Motif || kind == Tag::Play) {
            for (const ScoreAnalysis::MotifUse& m : a.motifs()) {
                if (&a.tags()[m.tag] == tag && kind == Tag::Play) {
                    // A definition counts only if it stands before this use in the text, so a
                    // motif defined further down is reported as not defined.
                    const bool defined = std::any_of(a.motifs().begin(), a.motifs().end(),
                                                     [&](const ScoreAnalysis::MotifUse& o) {
                                                         return o.definition && o.name == m.name &&
                                                                o.nameSpan.begin < m.nameSpan.begin;
                                                     });
                    text += defined ? "\n\nhere: plays the motif \"" + m.name + "\""
                                    : "\n\nhere: no motif \"" + m.name + "\" is defined before it";
                }
            }
        }
        // A tag has no time of its own, so the place shown is that of the first note after its
        // name within the same sequence. With no note left there, the line is omitted.
        if (const ScoreAnalysis::Block* sequence = a.sequenceAt(nameToken.begin)) {
            const std::vector<ScoreAnalysis::PlayedNote> after =
                a.notesIn(nameToken.end, sequence->span.end, 1);
            if (!after.empty()) {
                const ScoreAnalysis::BarBeat place = a.barBeat(after[0].note.onTick);
                text +=
                    "\n\nat bar " + std::to_string(place.bar) + ", beat " + beatText(place.beat);
            }
        }
        if (tag->range != SIZE_MAX) {
            const TextSpan range = a.blocks()[tag->range].span;
            // Counts played notes, not written ones.
            const std::size_t notes = a.notesIn(range.begin, range.end, SIZE_MAX).size();
            text +=
                "\n\nits range plays " + std::to_string(notes) + " note" + (notes == 1 ? "" : "s");
        }
    } else if (const ScoreAnalysis::Block* chord = chordAt(a, token)) {
        // On a chord's brace: the keys it sounds.
        begin = chord->span.begin;
        end = chord->span.end;
        const std::vector<ScoreAnalysis::PlayedNote> notes =
            a.notesIn(chord->span.begin, chord->span.end, SIZE_MAX);
        text = "**chord** of " + std::to_string(notes.size()) + " note" +
               (notes.size() == 1 ? "" : "s");
        if (!notes.empty()) {
            text += ":";
            for (const ScoreAnalysis::PlayedNote& n : notes) {
                text += " " + scientificName(n.note.key);
            }
            const ScoreAnalysis::BarBeat place = a.barBeat(notes[0].note.onTick);
            text += "\n\nbar " + std::to_string(place.bar) + ", beat " + beatText(place.beat);
        }
    } else if (t && t->kind == ScoreToken::Kind::string && t->inSequence && !t->inArguments) {
        text = chordSymbolHover(a, *t);
        begin = t->begin;
        end = t->end;
    } else if (const ScoreAnalysis::PlayedNote* n = a.noteAt(offset)) {
        begin = n->span.begin;
        end = n->span.end;
        const int key = n->note.key;
        const std::string written = a.text().substr(begin, end - begin);
        text = "**`" + written + "`** sounds ";
        // Channels count from 0 here, so 9 is the drum channel that users know as 10. A key
        // without a drum name falls through to its pitch name.
        if (n->note.channel == 9 && drumOfKey(key)) {
            text += "**" + std::string(drumOfKey(key)->title) + "** (`" +
                    std::string(drumOfKey(key)->shortName) + "`, MIDI key " + std::to_string(key) +
                    ", drum channel 10)";
        } else {
            text += "**" + scientificName(key) + "** (`" + notationName(key) + "`, MIDI key " +
                    std::to_string(key) + ")";
        }
        const ScoreAnalysis::BarBeat place = a.barBeat(n->note.onTick);
        text += "\n\nbar " + std::to_string(place.bar) + ", beat " + beatText(place.beat);
        const std::size_t word = a.tokenAt(begin);
        const ScoreAnalysis::Length length = a.writtenLength(word);
        // A denominator of 0 marks a word without a written length.
        if (length.denominator > 0) {
            text += " · length " + fraction(length.numerator, length.denominator);
        }
        const uint64_t division = a.conversion().midi.division();
        // The sounding time can differ from the written length shown before it, so both are given.
        // With a division of 480, 720 ticks are 1.5 quarters.
        const uint64_t ticks = n->note.offTick - n->note.onTick;
        text += " · sounds " + std::to_string(ticks) + " ticks";
        if (division > 0) {
            char quarters[32];
            std::snprintf(quarters, sizeof quarters, " (%.3g quarters)",
                          double(ticks) / double(division));
            text += quarters;
        }
        text += " · velocity " + std::to_string(n->note.velocity);
        if (n->plays > 1) {
            text += "\n\nplayed " + std::to_string(n->plays) + " times (repeats or motifs)";
        }
    } else if (t && t->kind == ScoreToken::Kind::word && t->inSequence && !t->inArguments) {
        begin = t->begin;
        end = t->end;
        const ScoreAnalysis::Length length = a.writtenLength(token);
        const std::string word = a.text().substr(t->begin, t->end - t->begin);
        text = word == "_" ? "**rest**" : "**`" + word + "`** makes no sound here";
        if (length.denominator > 0) {
            text += " · length " + fraction(length.numerator, length.denominator);
        }
    }
    if (text.empty()) {
        return "null";
    }
    JsonWriter w;
    w.beginObject().key("contents").beginObject().key("kind").value("markdown");
    w.key("value").value(validUtf8(text)).endObject().key("range");
    writeRange(w, d, begin, end);
    w.endObject();
    return w.text();
}

// Decides from the raw text before the cursor which of three lists fits: names inside a text
// argument, tags after a backslash, or notes inside a sequence. It works on the text because a
// half-written tag may not form complete tokens. In other places the list is empty, which is a
// valid answer.
std::string LanguageServer::completion(const Document& d, std::size_t offset) const {
    const ScoreAnalysis& a = *d.analysis;
    const std::string& text = d.text.text();
    // Keeps the index arithmetic below inside the text.
    offset = std::min(offset, text.size());
    JsonWriter w;
    w.beginObject().key("isIncomplete").value(false).key("items").beginArray();
    // Each item replaces the bytes from the given start up to the cursor, so the part already
    // typed is not doubled. The format is 2 for a snippet with places to fill in and 1 for plain
    // text.
    const auto item = [&](const std::string& label, int kind, const std::string& detail,
                          const std::string& insert, bool snippet, std::size_t from) {
        w.beginObject().key("label").value(validUtf8(label)).key("kind").value(kind);
        if (!detail.empty()) {
            w.key("detail").value(validUtf8(detail));
        }
        w.key("insertTextFormat").value(snippet ? 2 : 1);
        w.key("textEdit").beginObject().key("range");
        writeRange(w, d, from, offset);
        w.key("newText").value(validUtf8(insert)).endObject();
        w.endObject();
    };
    // The word being written.
    std::size_t start = offset;
    while (start > 0 && isTagChar(text[start - 1])) {
        --start;
    }
    // At offset 0 the search looks at the first byte itself, and a line end there makes from 1,
    // beyond the offset. The tests of offset against from below then skip both searches, so offset
    // - 1 is not computed from 0.
    const std::size_t lineStart = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    const std::size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
    // Inside a text argument: the quote before the place, on this line, with
    // an odd count of quotes after the tag's "<".
    const std::size_t quote = offset > from ? text.rfind('"', offset - 1) : std::string::npos;
    std::size_t argOpen = offset > from ? text.rfind('<', offset - 1) : std::string::npos;
    bool inText = false;
    std::string tag;
    if (quote != std::string::npos && quote >= from && argOpen != std::string::npos &&
        argOpen >= from && argOpen < quote) {
        // An odd count means the last quote is still open. With <"mf before the cursor there is
        // one quote, so the cursor is in the text; with <"mf" there are two, and it is behind it.
        inText = std::count(text.begin() + argOpen, text.begin() + offset, '"') % 2 == 1;
        // Walks back from the "<" to the start of the name and takes it as a tag only if a
        // backslash stands in front; the backslash is kept in it, as tagInfo is given it.
        std::size_t nameStart = argOpen;
        while (nameStart > 0 && isTagChar(text[nameStart - 1])) {
            --nameStart;
        }
        if (nameStart > 0 && text[nameStart - 1] == '\\') {
            tag = text.substr(nameStart - 1, argOpen - nameStart + 1);
        }
        // Only the first argument names a motif or a dynamic.
        inText = inText && std::count(text.begin() + argOpen, text.begin() + quote, ',') == 0;
    }
    // Once the cursor is in a text argument no other list is tried, so a text of some other tag
    // gets no notes or tags offered.
    if (inText) {
        const Tag kind = tagInfo(tag).tag;
        // A set, so that a name used many times is offered once, and in sorted order.
        std::set<std::string> names;
        if (kind == Tag::Play || kind == Tag::Motif) {
            for (const ScoreAnalysis::MotifUse& m : a.motifs()) {
                if (m.definition) {
                    names.insert(m.name);
                }
            }
            for (const std::string& n : names) {
                item(n, 12, "motif", n, false, quote + 1);
            }
        } else if (kind == Tag::Intensity) {
            for (const ScoreAnalysis::TagUse& use : a.tags()) {
                if (tagInfo(a.tagName(use)).tag == Tag::Intensity && !use.arguments.empty() &&
                    a.tokens()[use.arguments[0]].kind == ScoreToken::Kind::string) {
                    names.insert(a.stringValue(use.arguments[0]));
                }
            }
            for (const char* usual : kUsualDynamics) {
                names.insert(usual);
            }
            // The dynamics the configuration file names: "-sdff,0.95".
            for (const std::string& option : d.options) {
                if (option.compare(0, 3, "-sd") == 0) {
                    // In "-sdff,0.95" the comma is at 5, so 5 - 3 = 2 characters give "ff".
                    // Without a comma the count becomes huge and substr takes the rest of the
                    // option.
                    names.insert(option.substr(3, option.find(',') - 3));
                }
            }
            // An option without a name, or an empty text in the score, would otherwise give an
            // item with no label.
            names.erase("");
            for (const std::string& n : names) {
                item(n, 21, "dynamic", n, false, quote + 1);
            }
        }
    } else if (start > 0 && text[start - 1] == '\\') {
        // A tag: every name of the tag table, with its arguments.
        forEachTagName([&](std::string_view name, const TagInfo& info) {
            const std::string n(name);
            const TagHelp* help = tagHelp(n);
            if (info.has(kRoleLayout)) {
                item(n, 14, "printed page only: changes nothing", n, false, start - 1);
            } else if (help && snippets_) {
                item(n, 14, help->what, tagSnippet(n, *help), true, start - 1);
            } else if (help) {
                item(n, 14, help->what, n, false, start - 1);
            } else {
                item(n, 14, "", n, false, start - 1);
            }
        });
    } else if (const ScoreAnalysis::Block* sequence = a.sequenceAt(offset)) {
        // Notes use another character set than tags, so the start of the word is found again.
        std::size_t word = offset;
        while (word > 0 && score_chars::isNameChar(text[word - 1])) {
            --word;
        }
        for (const char* letter : {"c", "d", "e", "f", "g", "a", "h", "b"}) {
            item(letter, 6, "note", letter, false, word);
        }
        item("_", 6, "rest", "_", false, word);
        for (const NoteName& n : kLongNoteNames) {
            item(n.name, 6, "note", n.name, false, word);
        }
        // In a drum part, the drums.
        bool drums = false;
        for (const ScoreAnalysis::TagUse& use : a.tags()) {
            const ScoreToken& t = a.tokens()[use.token];
            // Drums are offered once a drum tag stands in this sequence before the cursor; a tag
            // behind the cursor or in another sequence does not count.
            if (t.begin >= sequence->span.begin && t.end <= offset &&
                tagInfo(a.tagName(use)).tag == Tag::Drums) {
                drums = true;
            }
        }
        if (drums) {
            for (const DrumName* row = drumTableBegin(); row != drumTableEnd(); ++row) {
                const std::string name(row->shortName);
                item(name, 6, std::string(row->title) + " (key " + std::to_string(row->key) + ")",
                     name, false, word);
            }
        }
    }
    w.endArray().endObject();
    return w.text();
}

// Lists the uses that share the name of the motif at the place. If there is none, a definition
// request gets "null" and a references request an empty list. A name defined more than once gives
// all its definitions.
std::string LanguageServer::motifLocations(const std::string& uri, const Document& d,
                                           std::size_t offset, bool definitionOnly,
                                           bool withDeclaration) const {
    const ScoreAnalysis& a = *d.analysis;
    const ScoreAnalysis::MotifUse* at = motifAt(a, offset);
    if (!at) {
        return definitionOnly ? "null" : "[]";
    }
    JsonWriter w;
    w.beginArray();
    for (const ScoreAnalysis::MotifUse& m : a.motifs()) {
        if (m.name != at->name || (definitionOnly && !m.definition) ||
            (!withDeclaration && m.definition)) {
            continue;
        }
        w.beginObject().key("uri").value(uri).key("range");
        writeRange(w, d, m.nameSpan.begin, m.nameSpan.end);
        w.endObject();
    }
    w.endArray();
    return w.text();
}

// Edits every use of the name, definitions and plays alike, because they are tied together only by
// having the same name. Refusals are thrown as std::domain_error, whose text dispatch sends to the
// client.
std::string LanguageServer::rename(const std::string& uri, const Document& d, std::size_t offset,
                                   const std::string& newName) const {
    const ScoreAnalysis& a = *d.analysis;
    const ScoreAnalysis::MotifUse* at = motifAt(a, offset);
    if (!at) {
        throw std::domain_error("only the name of a motif can be renamed");
    }
    // The name is a text argument: no double quote, no line end.
    if (newName.empty() || newName.find_first_of("\"\r\n") != std::string::npos) {
        throw std::domain_error("a motif's name is a text without double quotes or line ends");
    }
    JsonWriter w;
    w.beginObject().key("changes").beginObject().key(uri.c_str()).beginArray();
    for (const ScoreAnalysis::MotifUse& m : a.motifs()) {
        if (m.name == at->name) {
            w.beginObject().key("range");
            writeRange(w, d, m.nameSpan.begin, m.nameSpan.end);
            w.key("newText").value(validUtf8(newName)).endObject();
        }
    }
    w.endArray().endObject().endObject();
    return w.text();
}

// Builds the outline in three passes: it collects blocks and tags into a flat list, sorts this so
// that a container stands before its contents, and then writes it out with a stack of the symbols
// still open.
std::string LanguageServer::symbols(const Document& d) const {
    const ScoreAnalysis& a = *d.analysis;
    struct Symbol {
        std::string name;
        int kind;
        TextSpan span;
        TextSpan selection;
    };
    std::vector<Symbol> list;
    const auto tokenSpan = [&](std::size_t token) {
        return TextSpan{a.tokens()[token].begin, a.tokens()[token].end};
    };
    std::size_t sequences = 0;
    for (const ScoreAnalysis::Block& b : a.blocks()) {
        if (b.kind == ScoreAnalysis::Block::Kind::sequence) {
            std::string name = "sequence " + std::to_string(++sequences);
            // Its tags, in the order of the text.
            auto use = std::upper_bound(
                a.tags().begin(), a.tags().end(), b.openToken,
                [](std::size_t token, const ScoreAnalysis::TagUse& u) { return token < u.token; });
            for (; use != a.tags().end() && a.tokens()[use->token].end <= b.span.end; ++use) {
                if (tagInfo(a.tagName(*use)).tag == Tag::Title && !use->arguments.empty()) {
                    name += ": " + a.stringValue(use->arguments[0]);
                    break;
                }
            }
            list.push_back({name, 5, b.span, tokenSpan(b.openToken)});
        } else if (b.kind == ScoreAnalysis::Block::Kind::segment) {
            list.push_back({"segment", 3, b.span, tokenSpan(b.openToken)});
        }
    }
    // Indexes into list of the repeats not yet closed, innermost last. Pointers would not do, as
    // list grows, and the sort must wait until these indexes are no longer needed.
    std::vector<std::size_t> repeats;
    for (const ScoreAnalysis::TagUse& use : a.tags()) {
        const Tag kind = tagInfo(a.tagName(use)).tag;
        const TextSpan name = tokenSpan(use.token);
        TextSpan whole = name;
        if (use.range != SIZE_MAX) {
            whole.end = a.blocks()[use.range].span.end;
        } else if (!use.arguments.empty()) {
            // The last token ends before the closing bracket, so one more byte takes in a bracket
            // that follows directly. The line after this one keeps that byte within the text.
            whole.end = std::max<std::size_t>(whole.end, a.tokens()[use.arguments.back()].end + 1);
        }
        whole.end = std::min(whole.end, a.text().size());
        const std::string first = use.arguments.empty() ? "" : a.stringValue(use.arguments[0]);
        if (kind == Tag::Motif) {
            list.push_back({"motif \"" + first + "\"", 12, whole, name});
        } else if (kind == Tag::Mark) {
            list.push_back({"mark \"" + first + "\"", 24, whole, name});
        } else if (kind == Tag::RepeatBegin) {
            repeats.push_back(list.size());
            list.push_back({"repeat" + (first.empty() ? "" : " ×" + first), 18, whole, name});
        } else if (kind == Tag::RepeatEnd && !repeats.empty()) {
            // An end tag stretches the innermost open repeat to its own end. A repeat that is
            // never closed keeps just its tag as span.
            list[repeats.back()].span.end = whole.end;
            repeats.pop_back();
        }
    }
    // Of two symbols that begin together the longer comes first, so it becomes the parent. Equal
    // spans keep the order of the list.
    std::stable_sort(list.begin(), list.end(), [](const Symbol& x, const Symbol& y) {
        return x.span.begin != y.span.begin ? x.span.begin < y.span.begin : x.span.end > y.span.end;
    });
    // Nested by what holds what.
    JsonWriter w;
    w.beginArray();
    std::vector<std::size_t> open;
    for (const Symbol& s : list) {
        // Closes all symbols that end at or before the start of this one; what remains on top of
        // the stack holds it and becomes its parent.
        while (!open.empty() && s.span.begin >= list[open.back()].span.end) {
            w.endArray().endObject();
            open.pop_back();
        }
        // A symbol that overlaps the one around it without ending inside it
        // is cut at that one's end.
        TextSpan span = s.span;
        if (!open.empty()) {
            // A repeat from 10 to 50 inside a sequence from 0 to 40 is written as 10 to 40.
            span.end = std::min(span.end, list[open.back()].span.end);
        }
        w.beginObject().key("name").value(validUtf8(s.name)).key("kind").value(s.kind);
        w.key("range");
        writeRange(w, d, span.begin, span.end);
        w.key("selectionRange");
        // The protocol wants the selection inside the range, so it is cut along with it.
        writeRange(w, d, s.selection.begin, std::min(s.selection.end, span.end));
        w.key("children").beginArray();
        // Brackets nested past any real score stay one level deep, so the
        // answer nests no deeper than a client's reader allows.
        if (open.size() >= kMaxSymbolDepth) {
            w.endArray().endObject();
            continue;
        }
        open.push_back(static_cast<std::size_t>(&s - list.data()));
        // The cut end is stored back, because the loop and the cut above read the parent's end
        // from list.
        list[open.back()].span.end = span.end;
    }
    while (!open.empty()) {
        w.endArray().endObject();
        open.pop_back();
    }
    w.endArray();
    return w.text();
}

std::string LanguageServer::folding(const Document& d) const {
    const ScoreAnalysis& a = *d.analysis;
    JsonWriter w;
    w.beginArray();
    const auto fold = [&](std::size_t begin, std::size_t end, bool comment) {
        const uint32_t first = d.text.positionAt(begin).line;
        // The end is exclusive, so the last byte inside decides the line; a span ending with a
        // line break would otherwise reach into the next line.
        const uint32_t last = d.text.positionAt(end > begin ? end - 1 : end).line;
        // The line of a closing bracket stays in sight.
        const uint32_t shown = comment ? last : last - 1;
        if (last > first && shown > first) {
            w.beginObject()
                .key("startLine")
                .value(uint64_t(first))
                .key("endLine")
                .value(uint64_t(shown));
            if (comment) {
                w.key("kind").value("comment");
            }
            w.endObject();
        }
    };
    for (const ScoreAnalysis::Block& b : a.blocks()) {
        fold(b.span.begin, b.span.end, false);
    }
    for (const ScoreToken& t : a.tokens()) {
        if (t.kind == ScoreToken::Kind::comment) {
            fold(t.begin, t.end, true);
        }
    }
    w.endArray();
    return w.text();
}

// Returns the edits that format the score, at most one, or throws std::domain_error when it is
// left alone. Of params only the range is read; the client's own formatting options have no
// influence.
std::string LanguageServer::formatting(const Document& d, const JsonValue& params,
                                       bool range) const {
    const std::string& text = d.text.text();
    if (text.size() > ScoreAnalysis::kMaxStructureBytes) {
        throw std::domain_error("a score of " + std::to_string(text.size() >> 20) +
                                " MB is formatted by tsnfmt on the command line, not here");
    }
    std::string formatted;
    if (range) {
        const JsonValue& r = member(params, "range");
        const std::size_t begin = d.text.offsetAt(positionOf(member(r, "start")));
        const std::size_t end = d.text.offsetAt(positionOf(member(r, "end")));
        // Ordered by size, so a range sent back to front works as well.
        formatted = formatScoreRange(text, std::min(begin, end), std::max(begin, end));
    } else {
        formatted = formatScore(text);
    }
    if (formatted == text) {
        return "[]";
    }
    // Guards the score: both texts are compared as music under the document's options, and a
    // result that differs is refused, not sent as an edit.
    const MusicComparison same = compareMusic(text, formatted, d.options);
    if (!same.same) {
        throw std::domain_error("the score is left as it is: formatted, " + same.difference +
                                " (please report this score)");
    }
    // One edit from the first to the last byte that differ.
    std::size_t prefix = 0;
    while (prefix < text.size() && prefix < formatted.size() && text[prefix] == formatted[prefix]) {
        ++prefix;
    }
    std::size_t suffix = 0;
    // The bounds keep the common end from overlapping the common start. From "aa" to "aaa" the
    // prefix is 2, which leaves 0 bytes for the suffix, and the edit inserts one "a" at the end.
    while (suffix < text.size() - prefix && suffix < formatted.size() - prefix &&
           text[text.size() - 1 - suffix] == formatted[formatted.size() - 1 - suffix]) {
        ++suffix;
    }
    // Never inside a UTF-8 character.
    while (prefix > 0 && (static_cast<unsigned char>(text[prefix]) & 0xC0) == 0x80) {
        --prefix;
    }
    // The same at the other end: "é" (C3 A9) and "ĩ" (C4 A9) share the last byte, which must go
    // back into the edit. Both corrections only widen the edit, so prefix and suffix still do not
    // overlap.
    while (suffix > 0 && (static_cast<unsigned char>(text[text.size() - suffix]) & 0xC0) == 0x80) {
        --suffix;
    }
    JsonWriter w;
    w.beginArray().beginObject().key("range");
    writeRange(w, d, prefix, text.size() - suffix);
    w.key("newText").value(validUtf8(formatted.substr(prefix, formatted.size() - prefix - suffix)));
    w.endObject().endArray();
    return w.text();
}
