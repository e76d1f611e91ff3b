#include "reader/Reader.h"

#include "reader/ReaderState.h"

#include <cstdio>
#include <memory>

uint32_t TokenTexts::store(const char* text, std::size_t length) {
    uint32_t slot;
    if (free_.empty()) {
        slot = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    } else {
        slot = free_.back();
        free_.pop_back();
    }
    slots_[slot].assign(text, length);
    return slot;
}

void TokenTexts::reset() {
    // A long string may have grown a slot; do not keep such memory around.
    if (slots_.size() > 256) {
        slots_.clear();
    }
    free_.clear();
    for (uint32_t slot = static_cast<uint32_t>(slots_.size()); slot > 0; --slot) {
        free_.push_back(slot - 1);
    }
}

void ReaderState::reset(TranslatorInterface* translator) {
    scanner.reset();
    scanner.resetCounters();
    texts.reset();
    score.reset(translator);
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

} // namespace

int parseFile(const char* fileName, TranslatorInterface& translator) {
    ReaderState& state = readerState();
    state.reset(&translator);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName, "r"));
    if (!file) {
        reportError("Could not open file");
        return -1;
    }
    ScannerResetter resetter;
    state.scanner.loadFile(file.get());
    file.reset();
    return runParser();
}

int parseText(const char* text, std::size_t length, TranslatorInterface& translator) {
    ReaderState& state = readerState();
    state.reset(&translator);
    ScannerResetter resetter;
    state.scanner.loadText(text, length);
    return runParser();
}

void reportError(const char* message) {
    readerState().scanner.report(message);
}

char argumentKind(int n) {
    const TagArgument* a = readerState().score.argument(n);
    return a ? a->kind : '-';
}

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

const char* argumentString(int n) {
    const TagArgument* a = readerState().score.argument(n);
    return a && a->kind == 's' ? a->text.c_str() : nullptr;
}
