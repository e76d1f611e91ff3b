#include "reader/Reader.h"

#include "io/Platform.h"
#include "reader/ReaderState.h"

#include <cstdio>
#include <memory>
#include <utility>

// Hands out a slot number instead of a pointer. A freed slot is reused before the list grows, and
// its vector keeps its capacity, so most texts need no new allocation.
uint32_t TokenTexts::store(const char* text, std::size_t length) {
    uint32_t slot;
    if (free_.empty()) {
        slot = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    } else {
        slot = free_.back();
        free_.pop_back();
    }
    std::vector<char>& place = slots_[slot];
    place.assign(text, text + length);
    // The terminator lets the slot be read as a C string; the stored size is therefore length + 1.
    place.push_back('\0');
    return slot;
}

void TokenTexts::reset() {
    // A long string may have grown a slot; do not keep such memory around.
    if (slots_.size() > 256) {
        slots_.clear();
    }
    free_.clear();
    // Pushed from the highest number down, so that the lowest is taken first: with three slots the
    // list is 2, 1, 0 and store takes 0 from the back.
    for (uint32_t slot = static_cast<uint32_t>(slots_.size()); slot > 0; --slot) {
        free_.push_back(slot - 1);
    }
}

void ReaderState::reset(TranslatorInterface* translator) {
    scanner.reset();
    scanner.resetCounters();
    token = Token();
    run.notes.clear();
    run.heldBack = false;
    syntaxHint.reset();
    texts.reset();
    diagnostics().resetCounts();
    score.reset(translator);
    failure = FailurePosition();
}

namespace {
ReaderState theState;
}

ReaderState& readerState() {
    return theState;
}

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Puts the scanner back into outside mode with an empty input when a parse
// ends, also when an exception ends it.
struct ScannerResetter {
    ~ScannerResetter() { readerState().scanner.reset(); }
};

// Runs the parser; an exception that ends it passes on unchanged, once the
// scanner's position at that moment has been kept for lastFailurePosition.
int runGuardedParser(ReaderState& state) {
    int result;
    try {
        result = runParser();
        // A log that fails here fails the conversion at the end of the score.
        diagnostics().reportSuppressed();
    } catch (...) {
        state.failure.valid = true;
        state.failure.line = state.scanner.line();
        state.failure.column = state.scanner.column();
        const ReaderCause& cause = state.score.cause();
        FailureCause& kept = state.failure.cause;
        kept.kind = cause.kind;
        kept.place = cause.place;
        kept.text =
            state.scanner.inputText(cause.place.begin, cause.place.end, FailureCause::kCauseText);
        try {
            diagnostics().reportSuppressed();
        } catch (...) {
            // The log that fails already ends the conversion.
        }
        throw;
    }
    if (result == kParseComplete && state.score.timeLost()) {
        result = kParseTimeLost;
    }
    return result;
}

} // namespace

// 256 x 1024 x 1024 bytes. The number is spelled out in the text of parseFile's error, so changing
// the limit stops the build until that text is changed too.
static_assert(Scanner::kMaxInputBytes == 268435456, "the message names the largest score");

namespace {

void reportTooLarge() {
    reportError("Score file too large, not read",
                "a score file may hold at most 268435456 bytes (256 MB): is this file really "
                "a score?");
}

} // namespace

int parseFile(const char* fileName, TranslatorInterface& translator) {
    ReaderState& state = readerState();
    state.reset(&translator);
    // The bytes as they are on every system: the scanner itself drops
    // carriage returns and ends the score at a Ctrl-Z.
    // A pipe would hold the run until someone writes to it.
    if (platform::fileKind(fileName) == platform::FileKind::pipe) {
        reportError("Could not open file", "the score is a pipe, not a file");
        return kParseNotRead;
    }
    std::unique_ptr<std::FILE, FileCloser> file(platform::openFile(fileName, "rb"));
    if (!file) {
        reportError("Could not open file");
        return kParseNotRead;
    }
    ScannerResetter resetter;
    if (!state.scanner.loadFile(file.get())) {
        reportTooLarge();
        return kParseNotRead;
    }
    file.reset();
    return runGuardedParser(state);
}

int parseText(const char* text, std::size_t length, TranslatorInterface& translator) {
    ReaderState& state = readerState();
    state.reset(&translator);
    ScannerResetter resetter;
    // A text in memory is held to the limit of a file, so that a score an
    // editor or the page hands over is read as the same file would be.
    if (length > Scanner::kMaxInputBytes) {
        reportTooLarge();
        return kParseNotRead;
    }
    state.scanner.loadText(text, length);
    return runGuardedParser(state);
}

void reportError(const char* message, const char* hint, const ScorePlace& fault) {
    readerState().scanner.report(message, hint ? hint : "", fault);
}

ScorePlace notePlace() {
    return readerState().score.notePlace();
}

ScorePlace tagPlace() {
    return readerState().score.tagPlace();
}

void meterForBarChecks(int32_t beats, int32_t noteValue) {
    readerState().score.onMeter(beats, noteValue);
}

void meterInForce(int32_t& beats, int32_t& noteValue) {
    const Length meter = readerState().score.meter();
    beats = meter.den != 0 ? static_cast<int32_t>(meter.num) : 0;
    noteValue = static_cast<int32_t>(meter.den);
}

void timelessRangeForBarChecks(bool open) {
    readerState().score.onTimelessRange(open);
}

void musicInsertedForBarChecks(int32_t num, int32_t den) {
    readerState().score.onMusicInserted(num, den);
}

// Takes the place from the caller rather than from the scanner, so a message can refer to an
// earlier note or tag. It counts against the limit for its kind like any other message.
void reportLog(const char* kind, const std::string& message, const std::string& hint,
               ScorePlace place) {
    MessageRecord d;
    d.stream = MessageStream::Log;
    d.kind = kind;
    d.message = message;
    d.hint = hint;
    d.place = place;
    diagnostics().report(d);
}

SourceSpan noteSource() {
    return readerState().score.noteSource();
}

void readPlainNotesInOnePiece(bool onePiece) {
    readerState().scanner.readPlainNotes(onePiece);
}

bool noteInDrumPart() {
    return readerState().score.inDrumPart();
}

void setMessageStream(std::FILE* out) {
    diagnostics().setOutputStream(out);
}

void currentPosition(int32_t& line, int32_t& column) {
    const Scanner& scanner = readerState().scanner;
    line = scanner.line();
    column = scanner.column();
}

// Without a failure, line and column are left untouched, so look at them only when this returns
// true. The values last until the next parse resets the state.
bool lastFailurePosition(int32_t& line, int32_t& column) {
    const FailurePosition& failure = readerState().failure;
    if (failure.valid) {
        line = failure.line;
        column = failure.column;
    }
    return failure.valid;
}

FailureCause lastFailureCause() {
    const FailurePosition& failure = readerState().failure;
    return failure.valid ? failure.cause : FailureCause();
}

std::vector<TagArgument> currentArguments() {
    return readerState().score.arguments();
}

void replaceArguments(std::vector<TagArgument> arguments) {
    readerState().score.setArguments(std::move(arguments));
}

// '-' means that there is no argument n. The getters below return 0 or null in that case, and
// since 0 can also be a real value, this is the way to tell the two apart.
char argumentKind(int n) {
    const TagArgument* a = readerState().score.argument(n);
    return a ? a->kind : '-';
}

// The pointer leads into the argument's own string, so copy the text if it is needed after the
// arguments change.
const char* argumentName(int n) {
    const TagArgument* a = readerState().score.argument(n);
    return a ? a->name.c_str() : nullptr;
}

int32_t argumentInt(int n) {
    const TagArgument* a = readerState().score.argument(n);
    return a ? a->intValue : 0;
}

double argumentFloat(int n) {
    const TagArgument* a = readerState().score.argument(n);
    return a ? a->floatValue : 0.0;
}

const char* argumentUnit(int n) {
    const TagArgument* a = readerState().score.argument(n);
    return a ? a->unit.c_str() : nullptr;
}

std::string argumentDigits(int n) {
    const TagArgument* a = readerState().score.argument(n);
    // No number has more digits than fit a line of a message.
    constexpr std::size_t kMostDigits = 40;
    return a && a->kind == 'i'
               ? readerState().scanner.inputText(a->digits.begin, a->digits.end, kMostDigits)
               : std::string();
}

// Null also for an argument that exists but is not of kind 's', so a number is not mistaken for an
// empty string.
const char* argumentString(int n) {
    const TagArgument* a = readerState().score.argument(n);
    return a && a->kind == 's' ? a->text.c_str() : nullptr;
}
