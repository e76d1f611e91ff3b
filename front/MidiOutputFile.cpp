#include "front/MidiOutputFile.h"

#include "io/ByteFileIO.h"
#include "io/MemoryFileIO.h"
#include "io/OutputFile.h"

namespace {

// Files of up to this many events are built in memory and go out in one
// write; larger ones are written in place, going back to fill in each
// track's length, so that memory never holds the file beside its tracks.
constexpr std::size_t kEventsBuiltInMemory = 16384;

bool builtInMemory(const Midi& midi) {
    std::size_t events = 0;
    for (std::size_t t = 0; t < midi.size(); ++t) {
        events += midi[t].size();
        if (events > kEventsBuiltInMemory) {
            return false;
        }
    }
    return true;
}

} // namespace

void writeMidiFile(const Midi& midi, const MString& outputName) {
    OutputFile output(outputName.c_str());
    // A pipe or a device cannot go back to fill in the track lengths: the
    // file is built in memory, where every length is known before its bytes
    // go out.
    if (!output.seekable() || builtInMemory(midi)) {
        MemoryFileIO built;
        built << midi;
        output.write(built.bytes().data(), built.bytes().size());
        return;
    }
    {
        MotorolaFileIO file;
        file.writeInto(output.file());
        file << midi;
        file.close();
    }
    // ID 2 when the disk could not take every byte.
    output.commit();
}
