// Fuzz target: a score converted twice, once with the shortcuts of plain
// notes (the scanner reading "c2/8", the "d" of "c d e" in one piece, the
// translator writing a note nothing shapes straight into the track) and
// once the long way (token by token, every note through every stage).
// The input is a seed of score_fuzz: two option bytes (byte 0 bit 0: format
// 0, bit 1: a division of 96, bit 2: no note sources), then the text of the
// score.
//
// Both ways must give the same status, printed text, log, MIDI bytes, note
// sources and diagnostics; a difference is a bug of a shortcut.
// A conversion that ran out of the memory budget is not compared (the two
// ways allocate differently).
#include "front/Embedding.h"
#include "support/FuzzSupport.h"
#include "translate/NaParse.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

struct Result {
    bool complete = false; // within the budget
    EmbeddedConversion conversion;
};

Result convert(const std::string& score, const std::vector<std::string>& options, bool shortcuts,
               bool withSources) {
    Result result;
    takePlainNoteShortcuts(shortcuts);
    {
        fuzzsupport::MemoryBudget budget(fuzzsupport::kMemoryBudget,
                                         fuzzsupport::kAllocationBudget);
        try {
            result.conversion = convertText(score, options, "score", withSources);
        } catch (const std::bad_alloc&) {
            // Gathering the results after a conversion may also find the
            // budget spent.
            if (!budget.exhausted()) {
                std::fprintf(stderr, "fuzz: std::bad_alloc without running out of the budget\n");
                std::abort();
            }
        }
        result.complete = !budget.exhausted();
    }
    takePlainNoteShortcuts(true);
    return result;
}

[[noreturn]] void differ(const char* what) {
    std::fprintf(stderr, "fuzz: the score converts differently the long way: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const uint8_t a = size >= 2 ? data[0] : 0;
    const std::size_t skip = size >= 2 ? 2 : 0;
    const std::string score(reinterpret_cast<const char*>(data) + skip, size - skip);
    std::vector<std::string> options;
    if (a & 1) {
        options.push_back("-0");
    }
    if (a & 2) {
        options.push_back("-st96");
    }

    // Without the note sources notes skip the layers that only pass them
    // on; with them each note's text is handed on.
    const bool withSources = (a & 4) == 0;
    const Result fast = convert(score, options, true, withSources);
    const Result slow = convert(score, options, false, withSources);
    if (!fast.complete || !slow.complete) {
        return 0;
    }
    const EmbeddedConversion& f = fast.conversion;
    const EmbeddedConversion& s = slow.conversion;
    if (f.status != s.status)
        differ("the exit status");
    if (f.printed != s.printed)
        differ("the printed text");
    if (f.log != s.log)
        differ("the log");
    if (f.midiBytes != s.midiBytes)
        differ("the MIDI file");
    if (f.noteSources != s.noteSources)
        differ("the note sources");
    if (f.diagnostics.size() != s.diagnostics.size())
        differ("the number of diagnostics");
    for (std::size_t i = 0; i < f.diagnostics.size(); ++i) {
        const Diagnostic& x = f.diagnostics[i];
        const Diagnostic& y = s.diagnostics[i];
        if (x.line != y.line || x.column != y.column || x.severity != y.severity ||
            x.message != y.message || x.hint != y.hint)
            differ("a diagnostic");
    }
    return 0;
}
