// A track chunk in a file: "MTrk", its length and its events, written from
// a MidiTrackChunk and read into one, or read an event at a time.
#include "midi/MidiTrackChunk.h"

#include "base/Exception.h"
#include "midi/DataBytes.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

const unsigned char trackTag[4] = {'M', 'T', 'r', 'k'};

bool endsWithEndOfTrack(const MidiTrackChunk& t) {
    return !t.empty() && t.event(t.size() - 1).isMeta(MidiMetaEvent::typeEndOfTrack);
}

// The events of a chunk are read through this view of the file. It keeps the
// file position itself, from the bytes it takes out of the file, so the end of
// the chunk can be tested after every event without asking the file (whose
// position query costs a system call). It mirrors the file's one byte of
// look-ahead: a peeked byte has been taken from the file, so the position is
// the one behind it, as the file itself reports it.
class CountingFileIO : public FileIO {
public:
    explicit CountingFileIO(FileIO& file) : file_(file), position_(file.tell()) {}

    FileIO& open(const MString& name, const OpenMode mode) override {
        file_.open(name, mode);
        return restart();
    }
    FileIO& close() override {
        file_.close();
        return *this;
    }

    FileIO& operator<<(const unsigned char v) override { return forward(file_ << v, 1); }
    FileIO& operator<<(const char v) override { return forward(file_ << v, 1); }
    FileIO& operator<<(const uint16_t v) override { return forward(file_ << v, 2); }
    FileIO& operator<<(const int16_t v) override { return forward(file_ << v, 2); }
    FileIO& operator<<(const uint32_t v) override { return forward(file_ << v, 4); }
    FileIO& operator<<(const int32_t v) override { return forward(file_ << v, 4); }
    FileIO& operator<<(const MString& s) override { return forward(file_ << s, s.length() + 1); }

    FileIO& operator>>(unsigned char& v) override {
        return take(1, [&] { file_ >> v; });
    }
    FileIO& operator>>(char& v) override {
        return take(1, [&] { file_ >> v; });
    }
    FileIO& operator>>(uint16_t& v) override {
        return take(2, [&] { file_ >> v; });
    }
    FileIO& operator>>(int16_t& v) override {
        return take(2, [&] { file_ >> v; });
    }
    FileIO& operator>>(uint32_t& v) override {
        return take(4, [&] { file_ >> v; });
    }
    FileIO& operator>>(int32_t& v) override {
        return take(4, [&] { file_ >> v; });
    }
    FileIO& operator>>(MString& s) override {
        return take(s.length(), [&] { file_ >> s; });
    }

    int peek() override {
        const int b = file_.peek();
        if (!lookAhead_) {
            lookAhead_ = true;
            ++position_;
        }
        return b;
    }
    int seek(const int32_t position) override {
        const int result = file_.seek(position);
        restart();
        return result;
    }
    int32_t tell() override { return static_cast<int32_t>(position_); }

private:
    FileIO& restart() {
        lookAhead_ = false;
        position_ = file_.tell();
        return *this;
    }
    FileIO& forward(FileIO&, uint64_t bytes) {
        position_ += bytes;
        return *this;
    }
    // A read of n bytes, the first of them possibly the pending look-ahead
    // byte, which is already counted. The count follows only a read that
    // succeeded; after a failure the chunk is abandoned anyway.
    template <typename Read> FileIO& take(uint64_t n, Read read) {
        read();
        if (n > 0 && lookAhead_) {
            lookAhead_ = false;
            --n;
        }
        position_ += n;
        return *this;
    }

    FileIO& file_;
    int64_t position_;
    bool lookAhead_ = false;
};

// The events of a chunk are written through this view of the file. Single
// bytes, which is how messages write themselves, are collected and handed to
// the file in large pieces with one write each; every other operation first
// hands on what has been collected and then goes to the file itself, so the
// file receives the same bytes in the same order.
class CollectingFileIO : public FileIO {
public:
    // The piece is not cleared: only the bytes collected are ever written.
    explicit CollectingFileIO(FileIO& file) : file_(file), bytes_(new unsigned char[kPieceSize]) {}

    FileIO& open(const MString& name, const OpenMode mode) override {
        flush();
        file_.open(name, mode);
        return *this;
    }
    FileIO& close() override {
        flush();
        file_.close();
        return *this;
    }

    FileIO& operator<<(const unsigned char v) override {
        if (count_ == kPieceSize) {
            return afterFlush(v);
        }
        bytes_[count_++] = v;
        return *this;
    }
    FileIO& operator<<(const char v) override { return *this << static_cast<unsigned char>(v); }
    FileIO& operator<<(const uint16_t v) override {
        return pass([&] { file_ << v; });
    }
    FileIO& operator<<(const int16_t v) override {
        return pass([&] { file_ << v; });
    }
    FileIO& operator<<(const uint32_t v) override {
        return pass([&] { file_ << v; });
    }
    FileIO& operator<<(const int32_t v) override {
        return pass([&] { file_ << v; });
    }
    FileIO& operator<<(const MString& s) override {
        return pass([&] { file_ << s; });
    }
    FileIO& writeBytes(const unsigned char* bytes, std::size_t count) override {
        return pass([&] { file_.writeBytes(bytes, count); });
    }

    FileIO& operator>>(unsigned char& v) override {
        return pass([&] { file_ >> v; });
    }
    FileIO& operator>>(char& v) override {
        return pass([&] { file_ >> v; });
    }
    FileIO& operator>>(uint16_t& v) override {
        return pass([&] { file_ >> v; });
    }
    FileIO& operator>>(int16_t& v) override {
        return pass([&] { file_ >> v; });
    }
    FileIO& operator>>(uint32_t& v) override {
        return pass([&] { file_ >> v; });
    }
    FileIO& operator>>(int32_t& v) override {
        return pass([&] { file_ >> v; });
    }
    FileIO& operator>>(MString& s) override {
        return pass([&] { file_ >> s; });
    }

    int peek() override {
        flush();
        return file_.peek();
    }
    int seek(const int32_t position) override {
        flush();
        return file_.seek(position);
    }
    int32_t tell() override {
        flush();
        return file_.tell();
    }

    // Room for n more bytes (at most a piece) at the end of the piece, for
    // the tight loop that writes a track's channel messages; commit counts
    // the bytes written there, up to end.
    unsigned char* room(const std::size_t n) {
        if (kPieceSize - count_ < n) {
            flush();
        }
        return bytes_.get() + count_;
    }
    void commit(const unsigned char* end) { count_ = static_cast<std::size_t>(end - bytes_.get()); }

    // Hands the collected bytes to the file.
    void flush() {
        // Emptied first: after a failed write the bytes are not offered
        // again.
        const std::size_t count = count_;
        count_ = 0;
        file_.writeBytes(bytes_.get(), count);
    }

private:
    static constexpr std::size_t kPieceSize = 65536;

    // The byte that finds the piece full, out of the way of the others.
    __attribute__((noinline)) FileIO& afterFlush(const unsigned char v) {
        flush();
        bytes_[count_++] = v;
        return *this;
    }

    template <typename Operation> FileIO& pass(Operation operation) {
        flush();
        operation();
        return *this;
    }

    FileIO& file_;
    std::unique_ptr<unsigned char[]> bytes_;
    std::size_t count_ = 0;
};

// The message for the next event on io, from its status byte or, when the
// next byte is a data byte, the running status.
MidiMessage* messageFor(IO& io, unsigned char& runningStatus) {
    if (io.peek() & 0x80) {
        runningStatus = midibytes::read(io);
    }
    const unsigned char r = runningStatus;
    if (std::unique_ptr<MidiChannelMessage> channelMessage = newChannelMessage(r)) {
        return channelMessage.release();
    }
    switch (r) {
    case 0xF0:
        return new MidiSystemExclusive;
    case 0xF1:
        return new MidiTimeCode;
    case 0xF2:
        return new MidiSongPositionPointer;
    case 0xF3:
        return new MidiSongSelect;
    case 0xF6:
        return new MidiTuneRequest;
    case 0xF7:
        return new MidiEndOfExclusive;
    case 0xF8:
        return new MidiTimingClock;
    case 0xFA:
        return new MidiStart;
    case 0xFB:
        return new MidiContinue;
    case 0xFC:
        return new MidiStop;
    case 0xFE:
        return new MidiActiveSensing;
    case 0xFF:
        return bestimmeMidiMetaEvent(io);
    default:
        // F4, F5, F9, FD (a running status below 80 cannot arise: only bytes
        // with bit 7 set are taken as status).
        throw Exception(ErrorId::UnknownStatus);
    }
}

} // namespace

MidiMessage* MidiTrackChunk::bestimmeMidiMessage(IO& io) {
    return messageFor(io, runningStatus_);
}

FileIO& operator<<(FileIO& file, const MidiTrackChunk& t) {
    for (unsigned char c : trackTag) {
        file << c;
    }
    const int32_t lengthPosition = file.tell();
    file << static_cast<uint32_t>(0);
    CollectingFileIO events(file);
    try {
        // A channel message's bytes go straight into the piece; an event
        // held as an object writes itself.
        for (size_t i = 0; i < t.size_; ++i) {
            const MidiTrackChunk::Record r = t.record(i);
            if (r.delay & MidiTrackChunk::kObject) {
                const MidiMessage& m = *t.objects_[r.word];
                events << MidiDelay(t.delayOf(i));
                m.fileOut(events);
                continue;
            }
            // At most 4 bytes of delta time, the status and two data bytes.
            const TrackEvent e = MidiTrackChunk::channelEvent(r);
            unsigned char* p = putVariableLength(events.room(7), e.delay);
            *p++ = e.status;
            *p++ = e.data1;
            if (TrackEvent::hasSecondDataByte(e.status)) {
                *p++ = e.data2;
            }
            events.commit(p);
        }
        if (!endsWithEndOfTrack(t)) {
            events << MidiDelay();
            MidiMetaEndOfTrack().fileOut(events);
        }
    } catch (...) {
        // The bytes of the events before the one that failed are in the
        // file, as if they had been written one by one.
        events.flush();
        throw;
    }
    events.flush();
    const int32_t endPosition = file.tell();
    file.seek(lengthPosition);
    file << static_cast<uint32_t>(static_cast<uint32_t>(endPosition) -
                                  static_cast<uint32_t>(lengthPosition) - 4u);
    file.seek(endPosition);
    return file;
}

FileIO& operator>>(FileIO& file, MidiTrackChunk& t) {
    MidiTrackReader reader(file, t.runningStatus_);
    t.clear();
    t.endOfTracksDropped_ = 0;
    // The running status reached is kept also when an event fails, with the
    // events read before it.
    struct KeepStatus {
        MidiTrackChunk& t;
        const MidiTrackReader& reader;
        ~KeepStatus() { t.runningStatus_ = reader.runningStatus(); }
    } keep{t, reader};
    while (std::unique_ptr<MidiMessage> m = reader.next()) {
        t.push_back(std::move(m));
    }
    t.endOfTracksDropped_ = reader.endOfTracksDropped();
    return file;
}

struct MidiTrackReader::Chunk {
    explicit Chunk(FileIO& file) : events(file) {}
    CountingFileIO events;
    int64_t end = 0;
};

MidiTrackReader::MidiTrackReader(FileIO& file, unsigned char runningStatus)
    : runningStatus_(runningStatus) {
    unsigned char tag[4];
    file >> tag[0];
    if (tag[0] != 'M') {
        // One stray byte in front of a chunk is skipped.
        file >> tag[0];
    }
    file >> tag[1] >> tag[2] >> tag[3];
    for (int i = 0; i < 4; ++i) {
        if (tag[i] != trackTag[i]) {
            throw Exception(ErrorId::NoTrackHeader);
        }
    }
    uint32_t length = 0;
    file >> length;
    chunk_ = std::make_unique<Chunk>(file);
    // The end is computed without wrapping, so a length field larger than the
    // file reads on to the end of the file instead of ending the chunk early.
    chunk_->end = chunk_->events.tell() + static_cast<int64_t>(length);
}

MidiTrackReader::~MidiTrackReader() = default;

namespace {

// Reads a variable-length count and that many bytes into data, all before
// end; false, with the position anywhere, when they do not fit or cannot be
// read.
bool readCounted(FileIO& events, int64_t end, std::vector<unsigned char>& data) {
    try {
        uint32_t count = 0;
        unsigned char b = 0x80;
        for (int i = 0; i < 4 && (b & 0x80); ++i) {
            if (events.tell() >= end) {
                return false;
            }
            events >> b;
            count = count << 7 | (b & 0x7F);
        }
        if ((b & 0x80) || events.tell() + int64_t(count) > end) {
            return false;
        }
        // Grown as the bytes arrive: a count larger than the file costs
        // nothing before the file ends.
        data.clear();
        data.reserve(std::min<uint32_t>(count, 4096));
        for (uint32_t i = 0; i < count; ++i) {
            events >> b;
            data.push_back(b);
        }
        return true;
    } catch (const Exception&) {
        return false;
    }
}

// System exclusive after its status byte. A file stores it as F0 (or F7), a
// variable-length count and that many bytes, which is what the packet is
// when the count's bytes fit into the chunk. Older writers put F0, the
// message and F7 as on a line, without the count: when the count does not
// fit, the position is back after the status byte and null says to read
// the message that way.
std::unique_ptr<MidiMessage> readExclusive(FileIO& events, int64_t end, unsigned char status) {
    const int32_t start = events.tell();
    std::vector<unsigned char> data;
    if (!readCounted(events, end, data)) {
        events.seek(start);
        return nullptr;
    }
    if (status == 0xF7) {
        return std::make_unique<MidiExclusivePacket>(std::move(data));
    }
    auto message = std::make_unique<MidiSystemExclusive>();
    message->setPacket(std::move(data));
    return message;
}

} // namespace

std::unique_ptr<MidiMessage> MidiTrackReader::next() {
    // Every event consumes at least one byte (its delay), so the events end
    // at the chunk end or at the end of the file.
    CountingFileIO& events = chunk_->events;
    if (events.tell() >= chunk_->end) {
        return nullptr;
    }
    MidiDelay d;
    events >> d;
    // System exclusive follows the file's form only after its own status
    // byte, never in running status.
    const bool statusByte = events.peek() & 0x80;
    std::unique_ptr<MidiMessage> m(messageFor(events, runningStatus_));
    std::unique_ptr<MidiMessage> exclusive;
    if (statusByte && (m->status() == 0xF0 || m->status() == 0xF7)) {
        exclusive = readExclusive(events, chunk_->end, m->status());
    }
    if (exclusive) {
        m = std::move(exclusive);
    } else {
        m->fileIn(events);
    }
    m->setDelay(d);
    // Only the marker that closes the chunk goes; the writer puts it back.
    // Any other end-of-track event is an event of the file and stays, also a
    // second one right before the last: it marks where the track really ends
    // and carries the time up to there.
    if (events.tell() >= chunk_->end && isMidiMetaEvent(*m, MidiMetaEvent::typeEndOfTrack)) {
        ++endOfTracksDropped_;
        return nullptr;
    }
    return m;
}
