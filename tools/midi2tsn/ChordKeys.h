// The keys of a chord, low to high: up to seven in place, more in an array
// of their own, so that a million one-note chords take no allocation each.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace midi2tsn {

// Stores bytes in a small buffer inside the object and moves them to a heap array once that is
// full. The capacity alone tells which of the two is in use, and data() chooses by it. The order
// is the caller's: nothing here sorts or drops duplicates.
class ChordKeys {
public:
    ChordKeys() = default;
    // The member initializers have run by now, so the assignment finds an empty list with no array
    // to delete.
    ChordKeys(const ChordKeys& o) { *this = o; }
    ChordKeys(ChordKeys&& o) noexcept { *this = std::move(o); }
    ~ChordKeys() { release(); }

    ChordKeys& operator=(const ChordKeys& o) {
        if (this != &o) {
            clear();
            for (unsigned char k : o)
                push_back(k);
        }
        return *this;
    }
    ChordKeys& operator=(ChordKeys&& o) noexcept {
        if (this != &o) {
            release();
            size_ = o.size_;
            capacity_ = o.capacity_;
            if (o.onHeap())
                heap_ = o.heap_;
            else
                std::memcpy(inline_, o.inline_, sizeof inline_);
            // With its capacity back at kInline, o no longer deletes the array that was taken
            // over.
            o.size_ = 0;
            o.capacity_ = kInline;
        }
        return *this;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    unsigned char* begin() { return data(); }
    unsigned char* end() { return data() + size_; }
    const unsigned char* begin() const { return data(); }
    const unsigned char* end() const { return data() + size_; }
    unsigned char operator[](size_t i) const { return data()[i]; }
    unsigned char back() const { return data()[size_ - 1]; }

    void push_back(unsigned char k) {
        if (size_ == capacity_) {
            const uint32_t grown = capacity_ * 2;
            auto* bigger = new unsigned char[grown];
            // Copied before release() frees the old array: the ninth key moves eight bytes into an
            // array of 16.
            std::memcpy(bigger, data(), size_);
            release();
            heap_ = bigger;
            capacity_ = grown;
        }
        data()[size_++] = k;
    }
    // Needs a pointer to a key, not end(), where the byte count would wrap round.
    void erase(unsigned char* at) {
        std::memmove(at, at + 1, size_t(end() - at - 1));
        --size_;
    }
    void clear() { size_ = 0; }

private:
    static constexpr uint32_t kInline = 8;
    bool onHeap() const { return capacity_ > kInline; }
    unsigned char* data() { return onHeap() ? heap_ : inline_; }
    const unsigned char* data() const { return onHeap() ? heap_ : inline_; }
    // Leaves size_ alone, since push_back() goes on using it.
    void release() {
        if (onHeap())
            delete[] heap_;
        capacity_ = kInline;
    }

    uint32_t size_ = 0;
    uint32_t capacity_ = kInline;
    union {
        unsigned char inline_[kInline];
        unsigned char* heap_;
    };
};

} // namespace midi2tsn
