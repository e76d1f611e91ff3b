/*
 * Drives a visitor through one file in a fixed order, header first and then each track's begin,
 * events and end, and turns read failures and lack of memory into a message and false.
 */
#include "tools/mididump/MidiScan.h"

#include "base/Exception.h"
#include "io/ByteFileIO.h"
#include "tools/mididump/EventText.h"

#include <new>

bool scanMidiFile(const char* name, MidiVisitor& v, const char* step, std::FILE* err) {
    try {
        MotorolaFileIO file(MString(name), FileIO::read);
        const MidiHeader h = readMidiHeader(file);
        v.header(h);
        for (size_t track = 0; track < h.tracks; ++track) {
            v.beginTrack(track);
            MidiTrackReader reader(file);
            while (const std::unique_ptr<MidiMessage> m = reader.next()) {
                v.event(*m);
            }
            // Asked for only once next() has returned null. A failure before this leaves the
            // visitor with a track begun but not ended.
            v.endTrack(track, reader.endOfTracksDropped());
        }
        return true;
    } catch (const Exception& e) {
        std::fprintf(err, "mididump: cannot read %s: %s (ID %lu)\n", name,
                     describeReadFailure(e.id()).c_str(), e.id());
    } catch (const std::bad_alloc&) {
        std::fprintf(err, "mididump: cannot %s %s: out of memory\n", step, name);
    }
    return false;
}
