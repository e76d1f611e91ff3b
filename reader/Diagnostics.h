// Diagnostics: every message that a conversion prints about the score passes
// through here, with the hint line that explains it, so that a message and
// its hint always travel together: printed on their stream, counted against
// the flood limit and handed to a listener (the web page collects them as
// records instead of reading the text back).
//
// A hint is one line right after its message on the same stream: two
// blanks, then plain words. Of each kind of message only the first
// kShownPerKind are shown; the rest are counted, and the end of the
// conversion says how many were left out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

enum class MessageStream {
    Output, // the reader's messages: standard output unless it is changed
    Log,    // the log stream: the translation's warnings
};

// A place in the score as the messages count it; line 0 means none. The
// place of a token also holds its text, [begin, end) as byte offsets into
// the score (carriage returns removed); begin == end: no token's text.
struct ScorePlace {
    int32_t line = 0;
    int32_t column = 0;
    uint32_t begin = 0;
    uint32_t end = 0;
};

// "line L, char C"
std::string placeText(ScorePlace place);

struct MessageRecord {
    MessageStream stream = MessageStream::Output;
    std::string kind;    // what is counted against the flood limit
    std::string message; // as printed, line ends included
    std::string hint;    // without its two blanks and line end; empty: none
    ScorePlace place;    // as printed
    // The token at fault, where it is known and is not the one at place (a
    // mistake the reader notices only after the next token): what the page
    // and the editors underline. Line 0: the token at place.
    ScorePlace fault;
};

class Diagnostics {
public:
    static constexpr unsigned long kShownPerKind = 100;

    using Writer = std::function<void(const std::string& text)>;
    using Listener = std::function<void(const MessageRecord&)>;

    // Where log-stream messages go (the translator's log); without a writer
    // they are dropped, as the translation drops its text without a log.
    void setLogWriter(Writer writer) { logWriter_ = std::move(writer); }
    // Where Output messages go (standard output at first).
    void setOutputStream(std::FILE* out) { output_ = out; }
    // Receives every diagnostic that is shown; an empty listener removes it.
    void setListener(Listener listener) { listener_ = std::move(listener); }

    // Forgets the counts of the previous conversion.
    void resetCounts();
    // Shows the message and its hint unless kShownPerKind of its kind have
    // been shown already. Returns whether it was shown.
    bool report(const MessageRecord& d);
    // For each kind that had messages left out, one line on its stream:
    // "\nN more messages "kind" were not shown\n". The counts start again.
    void reportSuppressed();

private:
    struct Count {
        MessageStream stream;
        std::string kind;
        unsigned long shown = 0;
        unsigned long suppressed = 0;
    };
    void write(MessageStream stream, const std::string& text);

    std::vector<Count> counts_;
    std::FILE* output_ = stdout;
    Writer logWriter_;
    Listener listener_;
};

// The one instance of the process; conversions run one after the other.
Diagnostics& diagnostics();
