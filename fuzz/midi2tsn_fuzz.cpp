// Fuzz target: arbitrary bytes read as a MIDI file and turned into a score
// by midi2tsn, the score converted again by tsn2midi. midi2tsn must either
// say why the bytes are no score or write one that reads without a syntax
// error; when the conversion back succeeds for a piece that midi2tsn wrote
// exactly and without a warning, it must play as many notes as the file.
#include "front/Embedding.h"
#include "midi/NotePairing.h"
#include "support/FuzzSupport.h"
#include "tools/midi2tsn/Midi2tsn.h"

#include "base/Exception.h"
#include "io/MemoryFileIO.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kMemoryBudget = 256u << 20;
constexpr std::size_t kAllocationBudget = 2000000;

[[noreturn]] void bug(const char* what, const std::string& score) {
    std::fprintf(stderr, "fuzz: %s\n%s\n", what, score.c_str());
    std::abort();
}

size_t noteCount(const Midi& m) {
    size_t n = 0;
    for (size_t t = 0; t < m.size(); ++t)
        n += trackNotes(m[t], t).size();
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::MemoryBudget budget(kMemoryBudget, kAllocationBudget);
    try {
        const Midi2tsnResult score = midiBytesToTsn(data, size, Midi2tsnOptions());
        if (!score.ok) {
            if (score.error.empty())
                bug("a failure without a reason", score.tsn);
            return 0;
        }
        const EmbeddedConversion back = convertText(score.tsn, {});
        for (const Diagnostic& d : back.diagnostics)
            if (d.message.find("parse error") != std::string::npos ||
                d.message.find("Unknown") != std::string::npos)
                bug(("the score does not read: " + d.message).c_str(), score.tsn);
        if (back.status != 0 || !score.stats.exact || !score.warnings.empty())
            return 0;
        Midi original;
        MemoryFileIO file(std::vector<unsigned char>(data, data + size));
        file >> original;
        if (original.division() != 0 && 2880 % original.division() == 0 &&
            noteCount(original) != noteCount(back.midi))
            bug("the score plays another number of notes", score.tsn);
    } catch (const Exception& e) {
        std::fprintf(stderr, "fuzz: ID %lu escapes\n", e.id());
        std::abort();
    } catch (const std::bad_alloc&) {
        if (!budget.exhausted())
            std::abort();
    }
    return 0;
}
