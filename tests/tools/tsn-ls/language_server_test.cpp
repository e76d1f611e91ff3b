// The server's answers, message by message, as a client sees them.
#include "embed/Json.h"
#include "format/Formatter.h"
#include "support/TestSupport.h"
#include "tools/tsn-ls/LanguageServer.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <string>
#include <vector>

namespace {

// Bad JSON fails the test at this point, but the value is still returned, so the caller goes on
// with whatever was read.
JsonValue parsed(const std::string& text) {
    JsonValue v;
    std::string error;
    EXPECT_TRUE(parseJson(text, v, error)) << error << ": " << text;
    return v;
}

const JsonValue& field(const JsonValue& v, const char* name) {
    // Stands in for a missing member, so that a chain of field() calls records a failure and goes
    // on instead of following a null pointer. Since a reference into v is returned otherwise, v
    // must outlive it: tests that keep such a reference first store the answer in a named
    // variable.
    static const JsonValue none;
    const JsonValue* m = v.member(name);
    EXPECT_TRUE(m) << "no " << name;
    return m ? *m : none;
}

int64_t number(const JsonValue& v, const char* name) {
    // Numbers are read from the text the parser kept. A field whose text is no number makes
    // std::stoll throw, so it cannot pass for 0.
    return std::stoll(field(v, name).text);
}

std::string quoted(const std::string& text) {
    // The writer adds the quotes and escapes what JSON requires, so scores with quotes,
    // backslashes and line feeds can be pasted into a message body.
    JsonWriter w;
    w.value(text);
    return w.text();
}

const char* const kUri = "file:///song.tsn";

// A client in miniature: it wraps method and params into JSON-RPC messages, hands them straight to
// the server object without any transport, and keeps what comes back in sent_ until a test asks
// for it. request() takes out its own answer and diagnostics() takes out the published lists, so
// neither disturbs the other.
class Session {
public:
    // With initialize false the server is left before its handshake, to see how it treats early
    // requests. With snippets false the handshake says that the client cannot expand snippets,
    // which changes the completion texts.
    explicit Session(bool initialize = true, bool snippets = true) {
        if (initialize) {
            request("initialize", std::string(R"({"capabilities":{"textDocument":{"completion":)") +
                                      R"({"completionItem":{"snippetSupport":)" +
                                      (snippets ? "true" : "false") + "}}}}}");
            notify("initialized", "{}");
        }
    }

    // The answer to a request (the notifications sent with it are kept).
    JsonValue request(const std::string& method, const std::string& params) {
        // Ids count up from 1, so within a session a request made here is not mistaken for an
        // earlier one.
        const std::string id = std::to_string(++id_);
        send(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":")" + method + R"(","params":)" +
             params + "}");
        // The server may send notifications along with the answer, so the answer is searched for
        // by its id rather than taken from the front.
        for (std::size_t i = 0; i < sent_.size(); ++i) {
            const JsonValue* got = sent_[i].member("id");
            if (got && got->text == id) {
                // Copied before the erase, which would destroy the element or move another into
                // its place.
                JsonValue answer = sent_[i];
                sent_.erase(sent_.begin() + static_cast<long>(i));
                return answer;
            }
        }
        // Reported without stopping; the empty value returned then fails the caller's own checks
        // as well.
        ADD_FAILURE() << "no answer to " << method;
        return JsonValue();
    }
    void notify(const std::string& method, const std::string& params) {
        send(R"({"jsonrpc":"2.0","method":")" + method + R"(","params":)" + params + "}");
    }
    void send(const std::string& body) {
        // One incoming message can produce several outgoing ones or none. They are parsed at once,
        // so a malformed answer fails in the test that caused it.
        for (const std::string& out : server_.handle(body)) {
            sent_.push_back(parsed(out));
        }
    }
    // The diagnostics last published for the document.
    JsonValue diagnostics() {
        // Takes every published list out of sent_ and returns the params of the newest. A second
        // call without a new publication in between returns an empty value, so a test cannot read
        // an old list as a fresh one.
        JsonValue last;
        for (auto i = sent_.begin(); i != sent_.end();) {
            const JsonValue* method = i->member("method");
            if (method && method->text == "textDocument/publishDiagnostics") {
                last = field(*i, "params");
                // erase returns the element after the one removed; stepping on as well would skip
                // it.
                i = sent_.erase(i);
            } else {
                ++i;
            }
        }
        return last;
    }
    void open(const std::string& text) {
        notify("textDocument/didOpen", std::string(R"({"textDocument":{"uri":")") + kUri +
                                           R"(","languageId":"tsn","version":1,"text":)" +
                                           quoted(text) + "}}");
    }
    // Lines and characters count from 0, and characters are UTF-16 units, as the protocol has it.
    // The document is the one opened under kUri.
    JsonValue at(const std::string& method, int line, int character) {
        return request(method, std::string(R"({"textDocument":{"uri":")") + kUri +
                                   R"("},"position":{"line":)" + std::to_string(line) +
                                   R"(,"character":)" + std::to_string(character) + "}}");
    }
    // Handed out by reference so that tests can clear it and count the messages a single step
    // brings.
    std::vector<JsonValue>& sent() { return sent_; }
    LanguageServer& server() { return server_; }

private:
    LanguageServer server_;
    std::vector<JsonValue> sent_;
    int id_ = 0;
};

int errorCode(const JsonValue& answer) {
    const JsonValue* error = answer.member("error");
    // 0 stands for an answer without an error, a code the protocol's errors do not use.
    return error ? static_cast<int>(number(*error, "code")) : 0;
}

// Every kind of bad message gets the protocol's answer, and the session goes
// on: the requests after it are answered.
TEST(LanguageServer, AnswersBadMessagesAndGoesOn) {
    Session early(false);
    // -32002 is the protocol's code for a server that has not been initialized.
    EXPECT_EQ(errorCode(early.request("textDocument/hover", "{}")), -32002);

    Session s;
    struct Case {
        const char* body;
        int code;
    };
    // -32700 is text that does not parse, -32600 JSON that is no valid request, -32601 an unknown
    // method and -32602 wrong params. The third row's id is an object, which JSON-RPC does not
    // allow. The sixth asks about a document that was not opened, and the last initializes a
    // second time.
    const Case cases[] = {
        {"{\"jsonrpc\":\"2.0\",\"id\":1,", -32700},
        {"[1,2]", -32600},
        {R"({"jsonrpc":"2.0","id":{"a":1},"method":"shutdown"})", -32600},
        {R"({"jsonrpc":"2.0","id":7,"method":"no/suchMethod"})", -32601},
        {R"({"jsonrpc":"2.0","id":8,"method":"textDocument/hover","params":{"textDocument":{}}})",
         -32602},
        {R"({"jsonrpc":"2.0","id":9,"method":"textDocument/hover","params":{"textDocument":{"uri":"x"},"position":{"line":0,"character":0}}})",
         -32602},
        {R"({"jsonrpc":"2.0","id":10,"method":"initialize","params":{}})", -32600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        s.sent().clear();
        // Sent raw, not through request(), because some bodies have no usable id by which an
        // answer could be found.
        s.send(c.body);
        ASSERT_EQ(s.sent().size(), 1u);
        EXPECT_EQ(errorCode(s.sent()[0]), c.code);
    }
    // A notification that fails, or one the server does not know, gets no answer.
    s.sent().clear();
    // The params lack both the uri and the changes. Without an id there is nothing to answer, so
    // even the failure stays silent.
    s.notify("textDocument/didChange", R"({"textDocument":{}})");
    s.notify("$/unknownNotification", "{}");
    EXPECT_TRUE(s.sent().empty());

    EXPECT_EQ(errorCode(s.request("shutdown", "null")), 0);
    // Once shutdown has been answered, further requests are refused as invalid, while the server
    // still waits for the exit notification.
    EXPECT_EQ(errorCode(s.request("textDocument/hover", "{}")), -32600);
    EXPECT_FALSE(s.server().exited());
    s.notify("exit", "null");
    EXPECT_TRUE(s.server().exited());
    // The status is 0 because shutdown came before exit; the protocol reserves 1 for an exit
    // without it.
    EXPECT_EQ(s.server().exitStatus(), 0);
}

TEST(LanguageServer, PublishesTheConvertersMessagesWithUtf16Ranges) {
    Session s;
    // The comment before the mistake holds characters of 2, 3 and 4 bytes.
    s.open("(* \xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E *) [ c \\tempp<\"x\"> d ]\n");
    const JsonValue d = s.diagnostics();
    // The list carries the version of the text it was made from, so a client can tell it from one
    // for an older text.
    EXPECT_EQ(number(d, "version"), 1);
    const std::vector<JsonValue>& list = field(d, "diagnostics").items;
    ASSERT_EQ(list.size(), 1u);
    const JsonValue& range = field(list[0], "range");
    // "(* é€𝄞 *) [ c " is 15 code units: the tag's name covers 15 to 21.
    EXPECT_EQ(number(field(range, "start"), "line"), 0);
    // In bytes the three special characters take 2 + 3 + 4 = 9 places, in UTF-16 units 1 + 1 + 2 =
    // 4. A byte column would therefore give 20 here instead of 15.
    EXPECT_EQ(number(field(range, "start"), "character"), 15);
    EXPECT_EQ(number(field(range, "end"), "character"), 21);
    // Severity 2 is a warning in the protocol; an error would be 1.
    EXPECT_EQ(number(list[0], "severity"), 2);
    EXPECT_NE(field(list[0], "message").text.find("\\tempo"), std::string::npos)
        << "the hint names the tag meant: " << field(list[0], "message").text;

    // An incremental change that mends it clears the list.
    s.notify("textDocument/didChange",
             std::string(R"({"textDocument":{"uri":")") + kUri +
                 R"(","version":2},"contentChanges":[{"range":{"start":{"line":0,"character":16},)"
                 R"("end":{"line":0,"character":21}},"text":"tempo"}]})");
    // The change replaced columns 16 to 21, the letters after the backslash at 15. An empty list
    // has to be published too, or the client would go on showing the old one.
    const JsonValue mended = s.diagnostics();
    EXPECT_EQ(number(mended, "version"), 2);
    EXPECT_TRUE(field(mended, "diagnostics").items.empty());
}

// Characters that mean nothing, side by side: each is underlined alone,
// and a character of several bytes is one message, not one for each byte.
TEST(LanguageServer, UnderlinesEachUnknownCharacterOnce) {
    struct Case {
        const char* score;
        std::vector<std::pair<int, int>> ranges; // UTF-16 columns on line 0
    };
    // In the second row the one character takes two UTF-16 units, hence 4 to 6. In the third, two
    // characters of 2 and 3 bytes take one unit each and stay two messages.
    const Case cases[] = {
        {"xy [ c ]\n", {{0, 1}, {1, 2}}},
        {"[ c \xF0\x9D\x84\x9E d ]\n", {{4, 6}}},
        {"[ c \xC3\xA9\xE2\x82\xAC d ]\n", {{4, 5}, {5, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        // A fresh session for each score, so no list from the row before can be read.
        Session s;
        s.open(c.score);
        std::vector<std::pair<int, int>> got;
        const JsonValue published = s.diagnostics();
        for (const JsonValue& d : field(published, "diagnostics").items) {
            const JsonValue& range = field(d, "range");
            got.emplace_back(static_cast<int>(number(field(range, "start"), "character")),
                             static_cast<int>(number(field(range, "end"), "character")));
        }
        // Compares the whole list, so an extra message, a missing one or another order fails as
        // well.
        EXPECT_EQ(got, c.ranges);
    }
}

#ifndef _WIN32
// A pipe called tsn2midi.cfg beside the score is no configuration file: the
// server does not wait for someone to write to it.
TEST(LanguageServer, APipeForTheConfigurationFileIsPassedOver) {
    testsupport::TempDir dir;
    // Opening a pipe for reading normally blocks until a writer appears, so a server that opened
    // it like a plain file would hang this test rather than fail it.
    ASSERT_EQ(mkfifo(dir.file("tsn2midi.cfg").c_str(), 0600), 0);
    Session s;
    s.notify("textDocument/didOpen", R"({"textDocument":{"uri":"file://)" + dir.file("song.tsn") +
                                         R"(","languageId":"tsn","version":1,"text":"[ c qq ]"}})");
    // The one message is about qq: it shows that the score was still checked after the pipe had
    // been passed over.
    EXPECT_EQ(field(s.diagnostics(), "diagnostics").items.size(), 1u);
}
#endif

// A hover tells of the piece under the place, and of nothing on the blank
// or bracket just after it (where "c" was said to make no sound).
TEST(LanguageServer, HoverTellsOfThePieceUnderThePlaceOnly) {
    Session s;
    s.open("[ c d/4 {e, g} \"C\" qq ]\n");
    struct Case {
        int character;
        const char* says; // nullptr: no hover
    };
    // The columns come in pairs around the pieces' ends: c stands at 2 and the blank at 3, d/4
    // covers 4 to 6 and ends before 7. The chord answers on both of its braces, 8 and 13, and the
    // chord symbol from its opening quote at 15.
    const Case cases[] = {
        {2, "sounds **C4**"},  {3, nullptr},           {4, "sounds **D4**"}, {7, nullptr},
        {8, "**chord** of 2"}, {13, "**chord** of 2"}, {14, nullptr},        {15, "chord symbol"},
        {18, nullptr},         {19, "makes no sound"}, {21, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.character);
        const JsonValue answer = s.at("textDocument/hover", 0, c.character);
        const JsonValue& result = field(answer, "result");
        if (!c.says) {
            // No hover is a null result, not an error and not an empty text.
            EXPECT_EQ(result.kind, JsonValue::Kind::null);
        } else {
            EXPECT_NE(field(field(result, "contents"), "value").text.find(c.says),
                      std::string::npos)
                << field(field(result, "contents"), "value").text;
        }
    }
}

TEST(LanguageServer, HoverTellsWhatANoteSoundsAndWhereAndWhatATagDoes) {
    Session s;
    s.open("[ \\meter<\"3/4\"> c1/4 d e | fis2/8. g/16 \\intens<\"f\", 0.9>( a ) ]\n");
    // Column 29 is the s of fis, so the place may be inside a note and not just at its start.
    const JsonValue note = s.at("textDocument/hover", 0, 29);
    const std::string text = field(field(field(note, "result"), "contents"), "value").text;
    for (const char* part : {"`fis2/8.`",
                             "F\xE2\x99\xAF"
                             "5",
                             "MIDI key 78", "bar 2, beat 1", "length 3/16"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    }
    const JsonValue& range = field(field(note, "result"), "range");
    // The range covers the whole note with its length, fis2/8., whichever of its characters was
    // pointed at. The key is 78: c1 is 60, c2 is 72, and f sharp lies six semitones above.
    EXPECT_EQ(number(field(range, "start"), "character"), 27);
    EXPECT_EQ(number(field(range, "end"), "character"), 34);

    // The second note of the bar carries the 3/16 over; g/16 starts at beat 1.75.
    const std::string g =
        field(field(field(s.at("textDocument/hover", 0, 36), "result"), "contents"), "value").text;
    // The dotted eighth before it lasts 3/16, which is 0.75 of a quarter beat, so this note starts
    // at 1 + 0.75.
    EXPECT_NE(g.find("beat 1.75"), std::string::npos) << g;
    EXPECT_NE(g.find("length 1/16"), std::string::npos) << g;

    const std::string tag =
        field(field(field(s.at("textDocument/hover", 0, 43), "result"), "contents"), "value").text;
    // The velocity is the tag's 0.9 times 127, 114.3, with the fraction cut off.
    for (const char* part :
         {"dynamic marking", "text[, decimal]", "velocity 114", "range plays 1 note"}) {
        EXPECT_NE(tag.find(part), std::string::npos) << part << " in " << tag;
    }
    EXPECT_EQ(field(s.at("textDocument/hover", 0, 1), "result").kind, JsonValue::Kind::null);

    // On a chord's brace: its keys.
    Session chord;
    chord.open("[ c1 {e, g, c2} d ]");
    const std::string keys =
        field(field(field(chord.at("textDocument/hover", 0, 5), "result"), "contents"), "value")
            .text;
    // e and g have no octave of their own and take it from the c1 before them, giving E4 and G4;
    // c2 then names the next octave, C5.
    EXPECT_NE(keys.find("chord** of 3 notes: E4 G4 C5"), std::string::npos) << keys;

    // What a tag does where it stands.
    struct Case {
        const char* score;
        const char* says;
    };
    // The places follow from the lengths before each tag: two quarter notes put the first at beat
    // 3, and c/1 fills the whole first bar of the third score. A tag with a range says "for its
    // range", one without says "from here on", and a \play of an unknown name explains why nothing
    // sounds.
    const Case tags[] = {
        {"[ c d \\tempo<\"Allegro\", \"1/4=132\"> e ]",
         "here: 132 beats of 1/4 a minute\n\nat bar 1, beat 3"},
        {"[ \\transpose<-2>( c d ) ]", "here: 2 semitones down, for its range\n\nat bar 1, beat 1"},
        {"[ c/1 \\oct<1> c ]", "here: 1 octave up, from here on\n\nat bar 2, beat 1"},
        {"[ \\play<\"x\"> c ]", "here: no motif \"x\" is defined before it"},
    };
    for (const Case& c : tags) {
        Session t;
        t.open(c.score);
        const std::string score = c.score;
        // One past the first backslash is the first letter of the tag's name, so a row can be
        // added without counting columns.
        const JsonValue hover =
            t.at("textDocument/hover", 0, static_cast<int>(score.find('\\')) + 1);
        const std::string says = field(field(field(hover, "result"), "contents"), "value").text;
        EXPECT_NE(says.find(c.says), std::string::npos) << c.score << ": " << says;
    }
}

// Expects the answer's result to be an object with an items list, not a bare array; a bare one
// would be reported by field().
std::vector<std::string> labels(const JsonValue& answer) {
    std::vector<std::string> result;
    for (const JsonValue& item : field(field(answer, "result"), "items").items) {
        result.push_back(field(item, "label").text);
    }
    return result;
}

bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(LanguageServer, CompletesTagsNotesDrumsDynamicsAndMotifs) {
    Session s;
    s.open("[ \\motif<\"riff\">( c d ) \\intens<\"sfz\", 0.9> \\cr \\play<\"\"> e ]\n"
           "[ \\drums b ]\n");
    // Column 47 is just behind \cr, where a cursor stands after typing it.
    const JsonValue tags = s.at("textDocument/completion", 0, 47);
    ASSERT_TRUE(has(labels(tags), "\\cresc"));
    for (const JsonValue& item : field(field(tags, "result"), "items").items) {
        if (field(item, "label").text == "\\cresc") {
            // This is snippet syntax: the doubled backslash stands for a single one in the text,
            // $1 and ${2:0.5} are the stops for the two values, the second filled in with 0.5, and
            // $0 is where the cursor ends up, inside the range.
            EXPECT_EQ(field(field(item, "textEdit"), "newText").text,
                      "\\\\cresc<\"$1\", ${2:0.5}>( $0 )");
            // The edit starts at the backslash, 44, so what was typed is replaced. Starting at the
            // cursor would leave \cr in front of the new tag.
            EXPECT_EQ(number(field(field(field(item, "textEdit"), "range"), "start"), "character"),
                      44);
        }
    }
    // Column 55 lies between the empty quotes of \play, where the motif defined earlier is the
    // single thing offered.
    EXPECT_EQ(labels(s.at("textDocument/completion", 0, 55)), std::vector<std::string>{"riff"});
    const std::vector<std::string> dynamics = labels(s.at("textDocument/completion", 0, 34));
    // The cursor stands after the s of "sfz", yet mf is offered as well: this list is not narrowed
    // to what was typed.
    EXPECT_TRUE(has(dynamics, "sfz") && has(dynamics, "mf")) << dynamics.size();
    const std::vector<std::string> notes = labels(s.at("textDocument/completion", 0, 59));
    // Column 59 is just behind the note e. Drum names such as bd belong to the inside of \drums,
    // as the second line shows, and must not turn up among ordinary notes.
    EXPECT_TRUE(has(notes, "fis") && has(notes, "_") && !has(notes, "bd"));
    EXPECT_TRUE(has(labels(s.at("textDocument/completion", 1, 11)), "bd"));

    // A client without snippets gets the plain name.
    Session plain(true, false);
    plain.open("[ \\cr ]");
    const JsonValue answer = plain.at("textDocument/completion", 0, 5);
    // Stops here on an empty list, as the loop below would otherwise pass without checking
    // anything.
    ASSERT_FALSE(field(field(answer, "result"), "items").items.empty());
    for (const JsonValue& item : field(field(answer, "result"), "items").items) {
        EXPECT_EQ(field(field(item, "textEdit"), "newText").text, field(item, "label").text);
    }
}

TEST(LanguageServer, FindsMotifsAndListsTheScoresParts) {
    Session s;
    s.open("{ [ \\title<\"Lead\"> \\motif<\"a\">( c d )\n"
           "    \\repeatBegin \\play<\"a\"> \\mark<\"B\"> \\repeatEnd ],\n"
           "  [ \\play<\"a\"> ] }\n");
    // Column 12 of the last line is just behind the a in \play<"a">; a cursor at the end of the
    // name counts as being on it.
    const JsonValue definition = s.at("textDocument/definition", 2, 12);
    ASSERT_EQ(field(definition, "result").items.size(), 1u);
    EXPECT_EQ(number(field(field(field(definition, "result").items[0], "range"), "start"), "line"),
              0);
    // 27 is the a itself, inside the quotes of \motif<"a">, not the start of the tag. An editor
    // then jumps to the name.
    EXPECT_EQ(
        number(field(field(field(definition, "result").items[0], "range"), "start"), "character"),
        27);
    // The three are the definition and its two uses, one in each sequence.
    EXPECT_EQ(field(s.at("textDocument/references", 0, 28), "result").items.size(), 3u);

    // Renaming changes the name at each use; only a motif's name can be
    // renamed, and only to a text the notation can hold.
    const auto rename = [&](int line, int character, const std::string& name) {
        return s.request("textDocument/rename", std::string(R"({"textDocument":{"uri":")") + kUri +
                                                    R"("},"position":{"line":)" +
                                                    std::to_string(line) + R"(,"character":)" +
                                                    std::to_string(character) + R"(},"newName":)" +
                                                    quoted(name) + "}");
    };
    const JsonValue renamed = rename(2, 12, "riff");
    const std::vector<JsonValue>& edits =
        field(field(field(renamed, "result"), "changes"), kUri).items;
    ASSERT_EQ(edits.size(), 3u);
    // Each range is one character wide, the bare name: the quotes around it stay and the new text
    // comes without any.
    for (const JsonValue& e : edits) {
        EXPECT_EQ(field(e, "newText").text, "riff");
        EXPECT_EQ(number(field(field(e, "range"), "end"), "character") -
                      number(field(field(e, "range"), "start"), "character"),
                  1);
    }
    // Column 36 is the parenthesis that closes the motif's range, not a name. -32803 is the
    // protocol's code for a request that was valid but could not be carried out.
    EXPECT_EQ(errorCode(rename(0, 36, "x")), -32803);
    // A quote would end the text early and break the score, so the name is refused before any edit
    // is made.
    EXPECT_EQ(errorCode(rename(2, 12, "a\"b")), -32803);

    const JsonValue symbols = s.request("textDocument/documentSymbol",
                                        std::string(R"({"textDocument":{"uri":")") + kUri + "\"}}");
    const std::vector<JsonValue>& top = field(symbols, "result").items;
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(field(top[0], "name").text, "segment");
    const std::vector<JsonValue>& sequences = field(top[0], "children").items;
    ASSERT_EQ(sequences.size(), 2u);
    // The number is the sequence's place in the segment; the text after it comes from the \title
    // tag inside.
    EXPECT_EQ(field(sequences[0], "name").text, "sequence 1: Lead");
    std::vector<std::string> inner;
    // The tree is flattened to two levels, with two blanks before the inner one, so that a single
    // comparison checks the order as well as the nesting: the mark lies inside the repeat. Uses of
    // the motif are not listed.
    for (const JsonValue& c : field(sequences[0], "children").items) {
        inner.push_back(field(c, "name").text);
        for (const JsonValue& cc : field(c, "children").items) {
            inner.push_back("  " + field(cc, "name").text);
        }
    }
    EXPECT_EQ(inner, (std::vector<std::string>{"motif \"a\"", "repeat", "  mark \"B\""}));

    const JsonValue folds = s.request("textDocument/foldingRange",
                                      std::string(R"({"textDocument":{"uri":")") + kUri + "\"}}");
    ASSERT_FALSE(field(folds, "result").items.empty());
    EXPECT_EQ(number(field(folds, "result").items[0], "startLine"), 0);
    // Lines count from 0 here too, so this fold takes in the first two lines of the score.
    EXPECT_EQ(number(field(folds, "result").items[0], "endLine"), 1);
}

// The edit the server sends turns the text into what tsnfmt prints.
TEST(LanguageServer, FormatsWithTheFormatter) {
    Session s;
    const std::string text = "% \xC3\xA9\n[c d   e|f]\n[ g ]\n";
    s.open(text);
    const JsonValue answer = s.request("textDocument/formatting",
                                       std::string(R"({"textDocument":{"uri":")") + kUri +
                                           R"("},"options":{"tabSize":4,"insertSpaces":true}})");
    const std::vector<JsonValue>& edits = field(answer, "result").items;
    ASSERT_EQ(edits.size(), 1u);
    const JsonValue& range = field(edits[0], "range");
    EXPECT_EQ(number(field(range, "start"), "line"), 1);
    EXPECT_EQ(number(field(range, "start"), "character"), 1);
    EXPECT_EQ(number(field(range, "end"), "line"), 1);
    const std::string newText = field(edits[0], "newText").text;
    // Taken from the answer, not fixed in advance: where the edit ends may vary as long as the
    // result is right.
    const std::size_t endColumn =
        static_cast<std::size_t>(number(field(range, "end"), "character"));
    const std::string line = "[c d   e|f]";
    // Applies the edit by hand to the one line it touches. That line is ASCII, so its UTF-16
    // columns can serve as byte offsets.
    EXPECT_EQ("[" + newText + line.substr(endColumn), "[ c d e | f ]");

    // A change without a range replaces the whole document. Text that is formatted already must
    // then give no edits at all, not one that changes nothing.
    s.notify("textDocument/didChange", std::string(R"({"textDocument":{"uri":")") + kUri +
                                           R"(","version":2},"contentChanges":[{"text":)" +
                                           quoted(formatScore(text)) + "}]}");
    const JsonValue again = s.request("textDocument/formatting",
                                      std::string(R"({"textDocument":{"uri":")") + kUri + "\"}}");
    EXPECT_TRUE(field(again, "result").items.empty());
}

// A score over the converter's limit gets one diagnostic saying so.
TEST(LanguageServer, AHugeDocumentGetsOneDiagnostic) {
    Session s;
    // One byte over 256 * 2^20, the smallest size that is refused.
    s.open(std::string((std::size_t(256) << 20) + 1, ' '));
    const JsonValue published = s.diagnostics();
    const std::vector<JsonValue>& list = field(published, "diagnostics").items;
    ASSERT_EQ(list.size(), 1u);
    // Compares the beginning alone, so what the message says after it may change.
    EXPECT_EQ(field(list[0], "message").text.rfind("Score file too large, not read", 0), 0u);
    // Its structure is not kept: the other requests answer without it.
    EXPECT_EQ(errorCode(s.request("textDocument/formatting",
                                  std::string(R"({"textDocument":{"uri":")") + kUri + "\"}}")),
              -32803);
    // Hover answers with an empty result, while formatting, which cannot do its work without the
    // structure, answers with an error.
    EXPECT_EQ(field(s.at("textDocument/hover", 0, 5), "result").kind, JsonValue::Kind::null);
}

} // namespace

TEST(LanguageServer, HoverOnAChordSymbolListsItsTonesAndTheKeysItSounds) {
    Session s;
    s.open("[ \\chords<\"block\">( \"C\"/2 \"F/A\" ) \"G7\"/4 ]\n");
    // Column 27 is the F of "F/A". The key 45 is the bass A below the chord, and 60, 65 and 69 are
    // its tones C, F and A.
    const std::string f =
        field(field(field(s.at("textDocument/hover", 0, 27), "result"), "contents"), "value").text;
    for (const char* part : {"`\"F/A\"`", "tones: F A C over A", "MIDI keys 45 60 65 69"}) {
        EXPECT_NE(f.find(part), std::string::npos) << part << " in " << f;
    }
    // Column 35 is in "G7", after the range of \chords has closed. The same kind of symbol sounds
    // nothing there, and the hover has to say so.
    const std::string outside =
        field(field(field(s.at("textDocument/hover", 0, 35), "result"), "contents"), "value").text;
    EXPECT_NE(outside.find("sounds nothing here"), std::string::npos) << outside;
}

// Segments nested a hundred deep: the outline stays within what a client's
// JSON reader takes (parsed() fails past 64 levels).
TEST(LanguageServer, DeeplyNestedBracketsGiveAnOutlineClientsCanRead) {
    Session s;
    // The outline need not show all hundred levels, but it must still parse: request() runs the
    // answer through parsed().
    s.open(std::string(100, '{') + "[ c ]" + std::string(100, '}'));
    const JsonValue symbols = s.request("textDocument/documentSymbol",
                                        std::string(R"({"textDocument":{"uri":")") + kUri + "\"}}");
    // The outermost segment is still the one entry at the top, however deep the nesting below it.
    EXPECT_EQ(field(symbols, "result").items.size(), 1u);
}

// A hint line that names a place becomes related information pointing there.
TEST(LanguageServer, HintsThatNameAPlacePointThere) {
    Session s;
    s.open("[ c1/4 c8 d e ]\n");
    const JsonValue published = s.diagnostics();
    std::vector<std::string> related;
    for (const JsonValue& d : field(published, "diagnostics").items) {
        // The member is optional, so it is looked up directly; field() would record a failure for
        // each message without a hint.
        if (const JsonValue* list = d.member("relatedInformation")) {
            for (const JsonValue& r : list->items) {
                const JsonValue& range = field(field(r, "location"), "range");
                // Joins columns and text into one string such as "7-9 the note 'c8", cut after 12
                // characters so that the rest of the hint's wording does not matter.
                related.push_back(std::to_string(number(field(range, "start"), "character")) + "-" +
                                  std::to_string(number(field(range, "end"), "character")) + " " +
                                  field(r, "message").text.substr(0, 12));
            }
        }
    }
    // The note c8 stands at columns 7 and 8, and the end is exclusive, hence 9.
    EXPECT_TRUE(has(related, "7-9 the note 'c8")) << ::testing::PrintToString(related);
}

// The text of a range of a one-line-per-range ASCII document.
std::string textOf(const std::string& document, const JsonValue& range) {
    // Columns are used as byte offsets, which holds for ASCII alone, and the end's line is not
    // looked at: a range over several lines would give a wrong piece.
    const int64_t line = number(field(range, "start"), "line");
    std::size_t start = 0;
    for (int64_t l = 0; l < line; ++l) {
        // Moves to the character after the next line feed, once for each line before the one
        // wanted.
        start = document.find('\n', start) + 1;
    }
    const int64_t from = number(field(range, "start"), "character");
    const int64_t to = number(field(range, "end"), "character");
    return document.substr(start + static_cast<std::size_t>(from),
                           static_cast<std::size_t>(to - from));
}

// The places the messages print count one more on the lines after the first
// (the line feed counts itself); what an editor marks is the token at fault
// on every line, also where a hint names a place.
TEST(LanguageServer, EveryMistakeIsMarkedAtItsTokenOnTheFirstLineAndLater) {
    struct Case {
        std::string sequence; // one sequence on one line
        std::string marked;   // the first diagnostic's text
        std::string related;  // its related place, "" for none
    };
    // Where the hint concerns a token, as with a missing quote, both places are that token. Where
    // a value is at fault, the tag's name is marked and there is no related place. The unclosed
    // \slur is the one row where the two differ: the mark is on the bracket that comes too early,
    // the related place on the tag it leaves open.
    const std::vector<Case> cases = {
        {"[ c1/4 c8 d e ]", "c8", "c8"},
        {"[ c1/4 d es f ]", "es", "es"},
        {"[ \\key<e> f# ]", "e", "e"},
        {"[ \\play<riff> c ]", "riff", "riff"},
        {"[ \\tempo<Allegro, \"1/4=120\"> c ]", "Allegro", "Allegro"},
        {"[ \\transpose<\"5\">( c ) ]", "\\transpose", ""},
        {"[ \\intens<\"\", 1.5> c ]", "\\intens", ""},
        {"[ \\key<\"Bb\"> c ]", "\\key", ""},
        {"[ \\play<\"riff\"> c ]", "\\play", ""},
        {"[ C d ]", "C", ""},
        {"[ \\slur( c d e ]", "]", "\\slur"},
    };
    for (const Case& c : cases) {
        for (const std::string& before : {std::string(), std::string("[ c d ],\n  [ e f ],\n  ")}) {
            const std::string document = "{ " + before + c.sequence + " }\n";
            SCOPED_TRACE(document);
            Session s;
            s.open(document);
            const JsonValue published = s.diagnostics();
            const std::vector<JsonValue>& list = field(published, "diagnostics").items;
            // The first entry is read right below, so an empty list has to end the test here.
            ASSERT_FALSE(list.empty());
            EXPECT_EQ(textOf(document, field(list[0], "range")), c.marked);
            const JsonValue* related = list[0].member("relatedInformation");
            if (c.related.empty()) {
                // A message without a second place may leave the member out or send an empty list;
                // both mean the same to a client.
                EXPECT_TRUE(related == nullptr || related->items.empty());
            } else {
                // These stop the test, since the pointer and then the first item are used next.
                ASSERT_NE(related, nullptr);
                ASSERT_FALSE(related->items.empty());
                EXPECT_EQ(textOf(document, field(field(related->items[0], "location"), "range")),
                          c.related);
            }
        }
    }
}
