#include "midi/MidiTrackChunk.h"

#include "base/Exception.h"
#include "midi/DataBytes.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <typeinfo>
#include <utility>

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

MidiTrackChunk::MidiTrackChunk(const MidiTrackChunk& other) {
    *this = other;
}

MidiTrackChunk& MidiTrackChunk::operator=(const MidiTrackChunk& other) {
    if (this == &other) {
        return *this;
    }
    MidiTrackChunk copies;
    for (size_t i = 0; i < other.size_; ++i) {
        copies.appendCopy(other, i, other.delayOf(i));
    }
    takeEventsOf(copies);
    runningStatus_ = other.runningStatus_;
    endOfTracksDropped_ = other.endOfTracksDropped_;
    return *this;
}

MidiTrackChunk::MidiTrackChunk(MidiTrackChunk&& other) noexcept {
    *this = std::move(other);
}

MidiTrackChunk& MidiTrackChunk::operator=(MidiTrackChunk&& other) noexcept {
    if (this != &other) {
        takeEventsOf(other);
        runningStatus_ = other.runningStatus_;
        endOfTracksDropped_ = other.endOfTracksDropped_;
    }
    return *this;
}

void MidiTrackChunk::takeEventsOf(MidiTrackChunk& other) noexcept {
    blocks_ = std::move(other.blocks_);
    capacity_ = other.capacity_;
    size_ = other.size_;
    objects_ = std::move(other.objects_);
    uses_ = std::move(other.uses_);
    lastObject_ = other.lastObject_;
    other.clear();
}

void MidiTrackChunk::growFirstBlock(size_t capacity) {
    std::unique_ptr<Record[]> grown(new Record[capacity]);
    if (blocks_.empty()) {
        blocks_.push_back(std::move(grown));
    } else {
        std::copy(blocks_[0].get(), blocks_[0].get() + size_, grown.get());
        blocks_[0] = std::move(grown);
    }
    capacity_ = capacity;
}

void MidiTrackChunk::reserve(size_t n) {
    if (size_ < kBlockSize && n > capacity_) {
        growFirstBlock(std::min(n, kBlockSize));
    }
    blocks_.reserve((n + kBlockSize - 1) >> kBlockBits);
}

void MidiTrackChunk::makeRoom() {
    if (size_ < kBlockSize) {
        // The first block doubles up to the size of the others; later
        // blocks are allocated whole and never move.
        growFirstBlock(capacity_ == 0 ? 16 : std::min(2 * capacity_, kBlockSize));
        return;
    }
    std::unique_ptr<Record[]> next(new Record[kBlockSize]);
    blocks_.push_back(std::move(next));
    capacity_ += kBlockSize;
}

void MidiTrackChunk::refuseDelay(uint32_t delay) {
    (void)MidiDelay(delay); // throws ID 10, as for every delay of a file
    throw Exception(ErrorId::TooLarge);
}

uint32_t MidiTrackChunk::keepObject(std::unique_ptr<MidiMessage> m) {
    const size_t slot = objects_.size();
    if (slot >= UINT32_MAX) {
        throw std::bad_alloc(); // more events than a track of a file can hold
    }
    uses_.push_back(1);
    try {
        objects_.push_back(std::move(m));
    } catch (...) {
        uses_.pop_back();
        throw;
    }
    return static_cast<uint32_t>(slot);
}

namespace {

// Whether a and b are the same event but for their delays: the same kind of
// object with the same bytes. Only meta events are compared, the events a
// score repeats (texts, marks, tempos).
bool sameEvent(const MidiMessage& a, const MidiMessage& b) {
    const MidiMetaEvent* x = asMidiMetaEvent(a);
    const MidiMetaEvent* y = asMidiMetaEvent(b);
    return x != nullptr && y != nullptr && typeid(a) == typeid(b) && x->type() == y->type() &&
           x->bytes() == y->bytes();
}

} // namespace

void MidiTrackChunk::pushShared(uint32_t slot, uint32_t delay) {
    pushRecord(Record{kObject | kShared | delay, slot});
    ++uses_[slot];
}

void MidiTrackChunk::pushObject(std::unique_ptr<MidiMessage> m) {
    const uint32_t delay = m->delay().value();
    if (lastObject_ != kNone && sameEvent(*objects_[lastObject_], *m)) {
        pushShared(lastObject_, delay);
        return;
    }
    const uint32_t slot = keepObject(std::move(m));
    try {
        pushRecord(Record{kObject | kShared | delay, slot});
    } catch (...) {
        objects_.pop_back();
        uses_.pop_back();
        throw;
    }
    lastObject_ = slot;
}

void MidiTrackChunk::releaseObject(uint32_t slot) {
    if (--uses_[slot] > 0) {
        return;
    }
    // The objects after it move down one place.
    objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(slot));
    uses_.erase(uses_.begin() + static_cast<std::ptrdiff_t>(slot));
    for (size_t i = 0; i < size_; ++i) {
        Record& r = record(i);
        if ((r.delay & kObject) && r.word > slot) {
            --r.word;
        }
    }
    if (lastObject_ == slot) {
        lastObject_ = kNone;
    } else if (lastObject_ != kNone && lastObject_ > slot) {
        --lastObject_;
    }
}

void MidiTrackChunk::push_back(MidiMessage* m) {
    push_back(std::unique_ptr<MidiMessage>(m));
}

void MidiTrackChunk::push_back(std::unique_ptr<MidiMessage> m) {
    if (TrackEvent::isChannelStatus(m->status())) {
        pushEvent(TrackEvent::of(*m));
        return;
    }
    pushObject(std::move(m));
}

void MidiTrackChunk::pushCopyOf(const MidiMessage& m, MidiDelay delay) {
    std::unique_ptr<MidiMessage> copy(m.copy());
    copy->setDelay(delay);
    push_back(std::move(copy));
}

void MidiTrackChunk::appendCopy(const MidiTrackChunk& from, size_t index, MidiDelay delay) {
    // Read before appending: from may be this track.
    const Record r = from.record(index);
    if (!(r.delay & kObject)) {
        pushRecord(Record{delay.value(), r.word});
        return;
    }
    if (&from == this && (r.delay & kShared)) {
        // An object that never changes serves the copy too.
        pushShared(r.word, delay.value());
        return;
    }
    pushCopyOf(*from.objects_[r.word], delay);
}

void MidiTrackChunk::setDynamic(size_t index, unsigned char dynamic) {
    Record& r = record(index);
    if (r.delay & kObject) {
        if (auto* key = dynamic_cast<MidiKeyMessage*>(objects_[r.word].get())) {
            key->setDynamic(dynamic);
        }
        return;
    }
    const unsigned char kind = static_cast<unsigned char>(r.word & 0xF0);
    if (kind != 0x80 && kind != 0x90 && kind != 0xA0) {
        return; // no velocity, as for such an event held as its object
    }
    midibytes::checkData(dynamic, ErrorId::Velocity);
    r.word = (r.word & 0xFFFFu) | uint32_t(dynamic) << 16;
}

MidiMessage& MidiTrackChunk::objectAt(size_t index) {
    Record& r = record(index);
    if (!(r.delay & kObject)) {
        r = Record{kObject, keepObject(event(index).toMessage())};
    } else if (r.delay & kShared) {
        // Handed out, the object may be changed: it becomes the event's own,
        // with the event's delay.
        const uint32_t delay = r.delay & MidiDelay::maximum;
        uint32_t slot = r.word;
        if (uses_[slot] > 1) {
            std::unique_ptr<MidiMessage> own(objects_[slot]->copy());
            slot = keepObject(std::move(own));
            --uses_[r.word];
        }
        if (lastObject_ == slot) {
            lastObject_ = kNone;
        }
        objects_[slot]->setDelay(MidiDelay(delay));
        r = Record{kObject, slot};
    }
    return *objects_[r.word];
}

MidiMessage& MidiTrackChunk::at(size_t index) {
    if (index >= size_) {
        throw std::out_of_range("MidiTrackChunk::at");
    }
    return objectAt(index);
}

MidiTrackChunk::iterator MidiTrackChunk::erase(const_iterator position) {
    erase(position.index());
    return const_iterator(this, position.index());
}

void MidiTrackChunk::erase(size_t index) {
    const Record gone = record(index);
    for (size_t i = index; i + 1 < size_; ++i) {
        record(i) = record(i + 1);
    }
    --size_;
    if (blocks_.size() > 1 && (size_ >> kBlockBits) < blocks_.size() - 1) {
        blocks_.pop_back();
        capacity_ -= kBlockSize;
    }
    if (gone.delay & kObject) {
        releaseObject(gone.word);
    }
}

void MidiTrackChunk::clear() noexcept {
    blocks_.clear();
    capacity_ = 0;
    size_ = 0;
    objects_.clear();
    uses_.clear();
    lastObject_ = kNone;
}

MidiTrackChunk& MidiTrackChunk::operator|=(const MidiTrackChunk& other) {
    if (other.empty()) {
        return *this;
    }
    if (empty()) {
        *this = other;
        return *this;
    }
    // The result is built beside this track, which is touched only once it
    // is complete.
    MidiTrackChunk result;
    // Each delay in the result is the distance to the previous result event:
    // the event taken first keeps its delay and the other side's pending
    // event is brought closer by it.
    size_t i = 0;
    size_t j = 0;
    uint32_t da = delayOf(0);
    uint32_t db = other.delayOf(0);
    while (i < size_ && j < other.size_) {
        if (da > db) {
            result.appendCopy(other, j, MidiDelay(db));
            da -= db;
            if (++j < other.size_) {
                db = other.delayOf(j);
            }
        } else {
            result.appendCopy(*this, i, MidiDelay(da));
            db -= da;
            if (++i < size_) {
                da = delayOf(i);
            }
        }
    }
    for (; i < size_; ++i) {
        result.appendCopy(*this, i, MidiDelay(da));
        da = i + 1 < size_ ? delayOf(i + 1) : 0;
    }
    for (; j < other.size_; ++j) {
        result.appendCopy(other, j, MidiDelay(db));
        db = j + 1 < other.size_ ? other.delayOf(j + 1) : 0;
    }
    takeEventsOf(result);
    return *this;
}

MidiMessage* MidiTrackChunk::bestimmeMidiMessage(IO& io) {
    return messageFor(io, runningStatus_);
}

uint32_t MidiTrackChunk::length() const {
    uint32_t total = 0;
    for (size_t i = 0; i < size_; ++i) {
        total += delayOf(i);
    }
    return total;
}

uint32_t MidiTrackChunk::length(const uint16_t division) const {
    if (division == 0) {
        return 0;
    }
    // Microseconds per tick; 500000 per quarter note until the first tempo
    // event. A tempo event takes effect for the events after it.
    uint32_t perTick = 500000u / division;
    uint32_t total = 0;
    for (const TrackEvent e : *this) {
        // 64-bit product: a long delay at a slow tempo must not wrap.
        total += static_cast<uint32_t>(static_cast<uint64_t>(e.delay) * perTick / 1000u);
        const MidiMetaEvent* meta = e.meta();
        if (meta != nullptr && meta->type() == MidiMetaEvent::typeSetTempo) {
            MidiMetaSetTempo tempo;
            tempo.setContent(*meta);
            perTick = tempo.tempo() / division;
        }
    }
    return total;
}

MString MidiTrackChunk::firstText(unsigned char type) const {
    for (const TrackEvent e : *this) {
        if (e.isMeta(type)) {
            return e.meta()->content();
        }
    }
    return MString();
}

MString MidiTrackChunk::titel() const {
    return firstText(MidiMetaEvent::typeTrackName);
}

MString MidiTrackChunk::copyright() const {
    return firstText(MidiMetaEvent::typeCopyright);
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
