#include "midi/MidiTrackChunk.h"

#include "base/Exception.h"
#include "midi/DataBytes.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <typeinfo>
#include <utility>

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
