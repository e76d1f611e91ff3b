// Fuzz target: the bytes are a program of changes to one track (appends of
// channel messages and texts with any delay, events handed out as objects,
// erases, new delays and velocities, copies of the track's own events,
// copies of the whole track), run on a MidiTrackChunk and on a plain list of
// what each event must be. After every step the track must read as the
// list; a delay no file can hold must be refused with ID 10 and leave the
// track as it was; in the end the track must write, read back and write
// again to the same bytes, holding the same events.
#include "base/Exception.h"
#include "io/MemoryFileIO.h"
#include "midi/MidiTrackChunk.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

[[noreturn]] void bug(const char* what, std::size_t index = 0) {
    std::fprintf(stderr, "fuzz: %s (event %zu)\n", what, index);
    std::abort();
}

// What one event must be.
struct Expected {
    uint32_t delay;
    unsigned char status; // a channel status byte, or 0xFF for a text
    unsigned char data1;
    unsigned char data2;
    std::string text;
};

class Program {
public:
    Program(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Mostly small delays, sometimes any 32-bit value: the ones no file can
    // hold among them.
    uint32_t delay() {
        const uint8_t kind = byte();
        if (kind < 0xC0) {
            return kind;
        }
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v = v << 8 | byte();
        }
        return kind < 0xE0 ? v & MidiDelay::maximum : v;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

bool isKey(unsigned char status) {
    const unsigned char kind = status & 0xF0;
    return kind == 0x80 || kind == 0x90 || kind == 0xA0;
}

void check(const MidiTrackChunk& track, const std::vector<Expected>& list) {
    if (track.size() != list.size()) {
        bug("the track has another number of events", track.size());
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        const TrackEvent e = track.event(i);
        const Expected& x = list[i];
        if (e.delay != x.delay) {
            bug("a delay changed", i);
        }
        if (x.status == 0xFF) {
            const MidiMetaEvent* meta = e.meta();
            if (meta == nullptr || x.text != meta->content().c_str()) {
                bug("a text changed", i);
            }
            continue;
        }
        if (e.status != x.status || e.data1 != x.data1 ||
            (TrackEvent::hasSecondDataByte(x.status) && e.data2 != x.data2)) {
            bug("a channel message changed", i);
        }
    }
}

std::vector<unsigned char> written(const MidiTrackChunk& track) {
    MemoryFileIO file;
    file << track;
    return file.bytes();
}

// Room for a dozen blocks of records.
constexpr std::size_t kMaxEvents = 100000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Program program(data, size);
    MidiTrackChunk track;
    std::vector<Expected> list;
    // Enough steps for a track of several blocks (8192 records each).
    for (int step = 0; step < 40000 && !program.done(); ++step) {
        const uint8_t op = program.byte();
        const std::size_t index = list.empty() ? 0 : program.byte() * 131u % list.size();
        switch (op % 9) {
        case 0:
        case 1: { // a channel message, as its bytes
            const unsigned char status = static_cast<unsigned char>(0x80 + program.byte() % 0x70);
            const Expected x{program.delay(), status,
                             static_cast<unsigned char>(program.byte() & 0x7F),
                             static_cast<unsigned char>(program.byte() & 0x7F), std::string()};
            // Runs of them, to fill blocks quickly.
            const int count = op & 0x80 ? 1 + program.byte() * 4 : 1;
            for (int n = 0; n < count && list.size() < kMaxEvents; ++n) {
                try {
                    track.push_back(TrackEvent{x.delay, x.status, x.data1, x.data2, nullptr});
                } catch (const Exception& e) {
                    if (e.id() != 10 || x.delay <= MidiDelay::maximum) {
                        bug("a channel message was refused", list.size());
                    }
                    break;
                }
                if (x.delay > MidiDelay::maximum) {
                    bug("a delay no file holds was taken", list.size());
                }
                list.push_back(x);
            }
            break;
        }
        case 2: { // a text, held as its object
            MidiMetaEvent text;
            text.setType(MidiMetaEvent::typeText);
            const std::string content(1 + program.byte() % 8, static_cast<char>('a' + op % 26));
            text.setContent(MString(content.c_str()));
            TrackEvent e = TrackEvent::of(text);
            e.delay = program.delay();
            try {
                track.push_back(e);
            } catch (const Exception& failure) {
                if (failure.id() != 10 || e.delay <= MidiDelay::maximum) {
                    bug("a text was refused", list.size());
                }
                break;
            }
            list.push_back(Expected{e.delay, 0xFF, 0, 0, content});
            break;
        }
        case 3: // an event handed out as an object, changed through it
            if (!list.empty()) {
                MidiMessage& m = track[index];
                const uint32_t d = program.delay() & MidiDelay::maximum;
                m.setDelay(MidiDelay(d));
                list[index].delay = d;
            }
            break;
        case 4:
            if (!list.empty()) {
                track.erase(index);
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
            }
            break;
        case 5:
            if (!list.empty()) {
                const uint32_t d = program.delay() & MidiDelay::maximum;
                track.setDelay(index, MidiDelay(d));
                list[index].delay = d;
            }
            break;
        case 6:
            if (!list.empty()) {
                const unsigned char v = program.byte();
                try {
                    track.setDynamic(index, v);
                } catch (const Exception& e) {
                    if (e.id() != 13 || v <= 127 || !isKey(list[index].status)) {
                        bug("a velocity was refused", index);
                    }
                    break;
                }
                if (list[index].status != 0xFF && isKey(list[index].status)) {
                    if (v > 127) {
                        bug("a velocity above 127 was taken", index);
                    }
                    list[index].data2 = v;
                }
            }
            break;
        case 7:
            if (!list.empty()) {
                const uint32_t d = program.delay() & MidiDelay::maximum;
                track.appendCopy(track, index, MidiDelay(d));
                Expected x = list[index];
                x.delay = d;
                list.push_back(x);
            }
            break;
        case 8: { // the whole track copied, and the copy moved back
            MidiTrackChunk copy = track;
            check(copy, list);
            track = std::move(copy);
            break;
        }
        }
        // Every step while the track is short; now and then once it is long.
        if (list.size() < 2000 || step % 64 == 0) {
            check(track, list);
        }
    }
    check(track, list);
    try {
        const std::vector<unsigned char> once = written(track);
        MemoryFileIO file(once);
        MidiTrackChunk back;
        file >> back;
        check(back, list);
        if (written(back) != once) {
            bug("the track read back writes other bytes");
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "fuzz: writing or reading the track fails with ID %lu\n", e.id());
        std::abort();
    }
    return 0;
}
