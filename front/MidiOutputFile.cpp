#include "front/MidiOutputFile.h"

#include "io/ByteFileIO.h"
#include "io/MemoryFileIO.h"
#include "io/OutputFile.h"

void writeMidiFile(const Midi& midi, const MString& outputName) {
    OutputFile output(outputName.c_str());
    if (!output.seekable()) {
        // A pipe or a device cannot go back to fill in the track lengths:
        // the file is built in memory, where every length is known before
        // its bytes go out.
        MemoryFileIO built;
        built << midi;
        output.write(built.bytes().data(), built.bytes().size());
        return;
    }
    {
        MotorolaFileIO file(MString(output.writeName().c_str()), FileIO::write);
        file << midi;
        // ID 2 when the disk could not take every byte.
        file.close();
    }
    output.commit();
}
