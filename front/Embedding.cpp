#include "front/Embedding.h"

#include "base/Exception.h"
#include "base/Fatal.h"
#include "front/Options.h"
#include "front/ScoreFile.h"
#include "front/Tsn2midi.h"
#include "io/MemoryFileIO.h"
#include "io/Platform.h"
#include "reader/Diagnostics.h"
#include "reader/Reader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Where a line of the log began in the score.
struct LogLine {
    size_t offset; // in the log text
    int32_t line;
    int32_t column;
};

// The log stream in memory: text as a text file receives it. Each line
// notes where the reader stood in the score when it began, which is just
// after the text the message is about.
class MemoryLog : public FileIO {
public:
    MemoryLog(std::string& text, std::vector<LogLine>& lines) : text_(text), lines_(lines) {}

    MemoryLog& open(const MString&, const OpenMode) override { return *this; }
    MemoryLog& close() override { return *this; }

    MemoryLog& operator<<(const unsigned char c) override {
        if (text_.empty() || text_.back() == '\n') {
            LogLine line{text_.size(), 0, 0};
            currentPosition(line.line, line.column);
            lines_.push_back(line);
        }
        text_ += static_cast<char>(c);
        return *this;
    }
    MemoryLog& operator<<(const char c) override { return *this << static_cast<unsigned char>(c); }
    MemoryLog& operator<<(const uint16_t v) override { return *this << MString(v); }
    MemoryLog& operator<<(const int16_t v) override { return *this << MString(v); }
    MemoryLog& operator<<(const uint32_t v) override {
        return *this << MString(static_cast<unsigned long>(v));
    }
    MemoryLog& operator<<(const int32_t v) override {
        return *this << MString(static_cast<long>(v));
    }
    MemoryLog& operator<<(const MString& s) override {
        for (const char* p = s.c_str(); *p != '\0'; ++p) {
            *this << *p;
        }
        return *this;
    }

    // The log is only written.
    MemoryLog& operator>>(unsigned char&) override { throw Exception(ErrorId::ReadError); }
    MemoryLog& operator>>(char&) override { throw Exception(ErrorId::ReadError); }
    MemoryLog& operator>>(uint16_t&) override { throw Exception(ErrorId::ReadError); }
    MemoryLog& operator>>(int16_t&) override { throw Exception(ErrorId::ReadError); }
    MemoryLog& operator>>(uint32_t&) override { throw Exception(ErrorId::ReadError); }
    MemoryLog& operator>>(int32_t&) override { throw Exception(ErrorId::ReadError); }
    MemoryLog& operator>>(MString&) override { throw Exception(ErrorId::ReadError); }
    int peek() override { throw Exception(ErrorId::ReadError); }
    int seek(const int32_t) override { throw Exception(ErrorId::CannotSeek); }
    int32_t tell() override { throw Exception(ErrorId::CannotTell); }

private:
    std::string& text_;
    std::vector<LogLine>& lines_;
};

// The lines of a text, without their line ends.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool isIndented(const std::string& line) {
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

std::string withoutIndentation(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : line.substr(first);
}

void addHintLine(Diagnostic& diagnostic, const std::string& line) {
    if (!diagnostic.hint.empty()) {
        diagnostic.hint += '\n';
    }
    diagnostic.hint += withoutIndentation(line);
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// " at line L, char C" or "(line L, char C)" at the end of text: the place,
// and text without it.
bool cutPlace(std::string& text, const char* opening, const char* closing, Diagnostic& d) {
    const size_t at = text.rfind(opening);
    if (at == std::string::npos) {
        return false;
    }
    long line = 0;
    long column = 0;
    char rest[4] = {};
    const std::string format = std::string(opening) + "%ld, char %ld%3s";
    const int got = std::sscanf(text.c_str() + at, format.c_str(), &line, &column, rest);
    if (got < 2 || std::strcmp(rest, closing) != 0) {
        return false;
    }
    d.line = static_cast<int32_t>(line);
    d.column = static_cast<int32_t>(column);
    text.erase(at);
    return true;
}

// The text at fault of a record: its fault, or else its place.
SourceSpan faultText(const MessageRecord& record) {
    const ScorePlace& at = record.fault.line > 0 ? record.fault : record.place;
    return SourceSpan{at.begin, at.end};
}

// The diagnostics of the printed text: the reader's "ERROR: ... (line L,
// char C)" messages (records: the reader's, in the order they were printed),
// the failure after "Error while processing" (cause: what the reader handed
// on when it happened) and the option messages, each with the indented lines
// after it as its hint.
void addPrintedDiagnostics(const std::string& printed, const std::vector<MessageRecord>& records,
                           const FailureCause& cause, std::vector<Diagnostic>& diagnostics) {
    Diagnostic* last = nullptr;
    bool failureFollows = false;
    size_t record = 0;
    for (const std::string& line : splitLines(printed)) {
        if (failureFollows && isIndented(line)) {
            failureFollows = false;
            Diagnostic d;
            d.message = withoutIndentation(line);
            if (cutPlace(d.message, " at line ", "", d) && cause.kind != CauseKind::none) {
                d.source = SourceSpan{cause.place.begin, cause.place.end};
            }
            diagnostics.push_back(d);
            last = &diagnostics.back();
            continue;
        }
        failureFollows = false;
        if (startsWith(line, "ERROR: ")) {
            Diagnostic d;
            d.message = line.substr(7);
            // A record's message begins with the blank line before it.
            if (record < records.size() && records[record].message == "\n" + line + "\n") {
                d.source = faultText(records[record]);
                ++record;
            }
            cutPlace(d.message, " (line ", ")", d);
            diagnostics.push_back(d);
            last = &diagnostics.back();
        } else if (startsWith(line, "Error while processing")) {
            failureFollows = true;
            last = nullptr;
        } else if (startsWith(line, "unknown option: ") || startsWith(line, "ignored option")) {
            Diagnostic d;
            d.severity = Diagnostic::Severity::warning;
            d.message = line;
            diagnostics.push_back(d);
            last = &diagnostics.back();
        } else if (last != nullptr && isIndented(line)) {
            addHintLine(*last, line);
        } else {
            last = nullptr;
        }
    }
}

// Every line of the log is a warning, but the message of a tag whose
// argument ends the conversion an error; indented lines are the hint of the
// one before. A message reported with its place in the score (records, in the
// order they were written) stands there; any other line where the reader
// had got to when it was written.
void addLogDiagnostics(const std::string& log, const std::vector<LogLine>& places,
                       const std::vector<MessageRecord>& records,
                       std::vector<Diagnostic>& diagnostics) {
    Diagnostic* last = nullptr;
    // "at line L, char C: " that begins the hint of the last message with
    // a record: the entry shows the place once.
    std::string lastPlace;
    size_t place = 0;
    size_t offset = 0;
    size_t record = 0;
    for (const std::string& line : splitLines(log)) {
        while (place + 1 < places.size() && places[place + 1].offset <= offset) {
            ++place;
        }
        if (last != nullptr && isIndented(line)) {
            const std::string hint = withoutIndentation(line);
            const bool placed =
                last->hint.empty() && !lastPlace.empty() && startsWith(hint, lastPlace.c_str());
            addHintLine(*last, placed ? hint.substr(lastPlace.size()) : hint);
        } else if (!line.empty()) {
            lastPlace.clear();
            Diagnostic d;
            d.severity = Diagnostic::Severity::warning;
            d.message = line;
            if (place < places.size()) {
                d.line = places[place].line;
                d.column = places[place].column;
            }
            if (record < records.size() &&
                records[record].message.compare(0, std::string::npos, line + "\n") == 0) {
                // The place as the message prints it, which the entry shows
                // in its stead (the text keeps none).
                if (records[record].place.line > 0) {
                    cutPlace(d.message, " (line ", ")", d);
                    lastPlace = "at " + placeText(records[record].place) + ": ";
                    d.line = records[record].place.line;
                    d.column = records[record].place.column;
                }
                d.source = faultText(records[record]);
                // The argument that ends the conversion (ID 1111).
                if (records[record].kind == "tag argument") {
                    d.severity = Diagnostic::Severity::error;
                }
                ++record;
            }
            diagnostics.push_back(d);
            last = &diagnostics.back();
        }
        offset += line.size() + 1;
    }
}

// Keeps the messages of the log and of the printed text with their places
// while it lives.
class MessageRecords {
public:
    MessageRecords(std::vector<MessageRecord>& printed, std::vector<MessageRecord>& log) {
        diagnostics().setListener([&printed, &log](const MessageRecord& r) {
            (r.stream == MessageStream::Log ? log : printed).push_back(r);
        });
    }
    ~MessageRecords() { diagnostics().setListener(nullptr); }
    MessageRecords(const MessageRecords&) = delete;
    MessageRecords& operator=(const MessageRecords&) = delete;
};

bool namesFile(const std::string& option) {
    return option.size() >= 2 && option[0] != '%' &&
           (option[1] == 'l' || option[1] == 'L' || option[1] == 'c' || option[1] == 'C');
}

} // namespace

const char* severityName(Diagnostic::Severity severity) {
    switch (severity) {
    case Diagnostic::Severity::warning:
        return "warning";
    case Diagnostic::Severity::info:
        return "info";
    case Diagnostic::Severity::error:
        break;
    }
    return "error";
}

namespace {

EmbeddedConversion convertAndGather(const std::string& score,
                                    const std::vector<std::string>& options,
                                    const std::string& name, bool withSources) {
    EmbeddedConversion result;
    std::vector<LogLine> logPlaces;
    std::vector<MessageRecord> printedRecords;
    std::vector<MessageRecord> logRecords;
    const MessageRecords collecting(printedRecords, logRecords);
    std::string fatalMessage;
    // A failed conversion still tells the file it would have made.
    uint16_t division = ConversionSettings().ticksPerQuarterNote;
    uint16_t format = 1;
    {
        platform::MemoryStream printed;
        std::FILE* out = printed.file();
        try {
            ConversionSettings settings;
            OptionInterpreter interpreter(settings, out);
            for (const std::string& option : options) {
                if (namesFile(option)) {
                    std::fprintf(out, "ignored option (it names a file): %s\n", option.c_str());
                } else {
                    interpreter.addCommandLineOption(MString(option.c_str()));
                }
            }
            interpreter.interpretAll();
            checkSettings(settings);
            division = settings.ticksPerQuarterNote;
            format = settings.formatZero ? 0 : 1;
            const FileNames names = deriveFileNames(MString(name.c_str()));
            std::fprintf(out, "converting '%s' to '%s' ... \n", names.input.c_str(),
                         names.output.c_str());
            ScoreFile file(score);
            SourceMap sources;
            if (withSources) {
                file.setSourceMap(&sources);
            }
            result.status =
                convertScore(file, settings, std::make_unique<MemoryLog>(result.log, logPlaces),
                             out, [&result](Midi& midi) {
                                 MemoryFileIO bytes;
                                 bytes << midi;
                                 result.midiBytes = bytes.takeBytes();
                                 result.midi = std::move(midi);
                             });
            result.noteSources = sources.notes();
        } catch (const FatalError& e) {
            fatalMessage = e.message();
        } catch (const std::bad_alloc&) {
            fatalMessage = kOutOfMemory;
        }
        result.printed = printed.text();
    }
    if (!fatalMessage.empty()) {
        result.status = 1;
        result.midiBytes.clear();
        result.midi = Midi();
        result.noteSources.clear();
        result.log += fatalMessage + "\n";
    }
    if (result.midiBytes.empty()) {
        result.midi.setDivision(division);
        result.midi.setFormat(format);
    }
    addPrintedDiagnostics(result.printed, printedRecords,
                          fatalMessage.empty() ? lastFailureCause() : FailureCause(),
                          result.diagnostics);
    addLogDiagnostics(result.log, logPlaces, logRecords, result.diagnostics);
    if (!fatalMessage.empty()) {
        // The log's last line is the fatal message: an error, not a warning.
        result.diagnostics.back().severity = Diagnostic::Severity::error;
    }
    // In the order of the score; at the same place the printed message
    // comes first.
    std::stable_sort(result.diagnostics.begin(), result.diagnostics.end(),
                     [](const Diagnostic& a, const Diagnostic& b) {
                         return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
    return result;
}

} // namespace

// Memory may also run out while the results are gathered: the answer is then
// a failed conversion that says so, as when it runs out converting.
EmbeddedConversion convertText(const std::string& score, const std::vector<std::string>& options,
                               const std::string& name, bool withSources) {
    try {
        return convertAndGather(score, options, name, withSources);
    } catch (const std::bad_alloc&) {
        EmbeddedConversion failed;
        failed.status = 1;
        failed.log = std::string(kOutOfMemory) + "\n";
        return failed;
    }
}
