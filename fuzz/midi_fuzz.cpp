// Fuzz target: arbitrary bytes read as a MIDI file. Whatever reads without
// an Exception is written, read again and written again: the two written
// byte strings must be equal, and the second read must succeed. The reader
// drops only the end-of-track event that closes a chunk, so a file that ends
// a track with several of them loses one more on every pass; those left at
// the end of a track are taken off before the first write.
#include "base/Exception.h"
#include "io/ByteFileIO.h"
#include "midi/Midi.h"
#include "support/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <new>

using fuzzsupport::bug;

namespace {

// Reads path into a new Midi; false after an Exception.
bool readMidi(const std::string& path, Midi& m) {
    try {
        MotorolaFileIO in(MString(path.c_str()), FileIO::read);
        in >> m;
        return true;
    } catch (const Exception&) {
        return false;
    }
}

std::vector<uint8_t> writeMidi(const Midi& m, const std::string& path) {
    {
        MotorolaFileIO out(MString(path.c_str()), FileIO::write);
        out << m;
    }
    return fuzzsupport::readBytes(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const std::string input = fuzzsupport::scratchFile("input.mid");
    static const std::string first = fuzzsupport::scratchFile("first.mid");
    static const std::string second = fuzzsupport::scratchFile("second.mid");
    fuzzsupport::writeBytes(input, data, size);

    fuzzsupport::MemoryBudget budget(fuzzsupport::kMemoryBudget, fuzzsupport::kAllocationBudget);
    try {
        Midi original;
        if (!readMidi(input, original))
            return 0;
        for (auto& track : original) {
            while (!track->empty() && isMidiMetaEvent(track->back(), MidiMetaEvent::typeEndOfTrack))
                track->erase(track->end() - 1);
        }
        const std::vector<uint8_t> once = writeMidi(original, first);
        Midi again;
        if (!readMidi(first, again))
            bug("a file written from what was read cannot be read");
        const std::vector<uint8_t> twice = writeMidi(again, second);
        if (once != twice)
            bug("writing what was read back from a written file changes its bytes");
    } catch (const Exception& e) {
        std::fprintf(stderr, "fuzz: writing fails with ID %lu\n", e.id());
        std::abort();
    } catch (const std::bad_alloc&) {
        if (!budget.exhausted())
            bug("std::bad_alloc without running out of the memory budget");
    }
    return 0;
}
