/*
 * Prints messages with their hints and limits how many of each kind appear. Each report looks up
 * its count by stream and kind, then either prints and notifies the listener or only adds to the
 * suppressed total. reportSuppressed turns those totals into closing lines and empties the list.
 */
#include "reader/Diagnostics.h"

#include <cstdio>

std::string placeText(ScorePlace place) {
    return "line " + std::to_string(place.line) + ", char " + std::to_string(place.column);
}

void Diagnostics::resetCounts() {
    counts_.clear();
}

void Diagnostics::write(MessageStream stream, const std::string& text) {
    if (stream == MessageStream::Output) {
        std::fputs(text.c_str(), output_);
    } else if (logWriter_) {
        logWriter_(text);
    }
}

bool Diagnostics::report(const MessageRecord& d) {
    // A handful of kinds at most: a short list beats a map.
    Count* count = nullptr;
    for (Count& c : counts_) {
        if (c.stream == d.stream && c.kind == d.kind) {
            count = &c;
            break;
        }
    }
    if (!count) {
        count = &counts_.emplace_back();
        count->stream = d.stream;
        count->kind = d.kind;
    }
    // The 100th message of a kind is still shown; the 101st is the first to be only counted, and
    // it does not reach the listener either.
    if (count->shown >= kShownPerKind) {
        ++count->suppressed;
        return false;
    }
    ++count->shown;
    write(d.stream, d.message);
    if (!d.hint.empty()) {
        write(d.stream, "  " + d.hint + "\n");
    }
    if (listener_) {
        listener_(d);
    }
    return true;
}

void Diagnostics::reportSuppressed() {
    // The list is emptied before anything is written, so a writer that throws leaves no counts
    // behind to be reported again.
    std::vector<Count> counts;
    counts.swap(counts_);
    for (const Count& c : counts) {
        if (c.suppressed > 0) {
            write(c.stream, "\n" + std::to_string(c.suppressed) + " more messages \"" + c.kind +
                                "\" were not shown\n");
        }
    }
}

Diagnostics& diagnostics() {
    static Diagnostics instance;
    return instance;
}
