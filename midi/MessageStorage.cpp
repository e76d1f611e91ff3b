#include "midi/MessageStorage.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TSN_MESSAGES_ON_THE_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TSN_MESSAGES_ON_THE_HEAP 1
#endif
#endif

namespace messagestorage {

#ifdef TSN_MESSAGES_ON_THE_HEAP

void* allocate(std::size_t size) {
    return ::operator new(size);
}

void release(void* place, std::size_t) noexcept {
    ::operator delete(place);
}

bool sharesBlocks() {
    return false;
}

void releaseUnusedBlocks() noexcept {}

#else

namespace {

constexpr std::size_t kStep = 16; // every place is aligned to it
constexpr std::size_t kSizes = 4; // places of 16, 32, 48 and 64 bytes
constexpr std::size_t kBlockBytes = 64 * 1024;

// A place given back, linked to the one given back before it.
struct FreePlace {
    FreePlace* next;
};

// The first place of every block links it to the block before it, so that
// every block stays reachable from here.
struct Block {
    Block* previous;
};

// Plain values, set before any constructor runs and valid after every
// destructor: a message deleted at the end of the program still finds them.
struct Storage {
    FreePlace* free[kSizes];
    Block* newest;
    unsigned char* unused; // the part of the newest block not given out yet
    std::size_t unusedBytes;
    std::size_t live; // places given out and not given back
};

Storage storage;

} // namespace

void* allocate(std::size_t size) {
    if (size == 0 || size > kStep * kSizes) {
        return ::operator new(size);
    }
    const std::size_t index = (size - 1) / kStep;
    ++storage.live;
    if (FreePlace* place = storage.free[index]) {
        storage.free[index] = place->next;
        return place;
    }
    const std::size_t bytes = (index + 1) * kStep;
    if (storage.unusedBytes < bytes) {
        // What is left of the old block is too small for this message.
        unsigned char* block;
        try {
            block = static_cast<unsigned char*>(::operator new(kBlockBytes));
        } catch (...) {
            --storage.live;
            throw;
        }
        reinterpret_cast<Block*>(block)->previous = storage.newest;
        storage.newest = reinterpret_cast<Block*>(block);
        storage.unused = block + kStep;
        storage.unusedBytes = kBlockBytes - kStep;
    }
    void* place = storage.unused;
    storage.unused += bytes;
    storage.unusedBytes -= bytes;
    return place;
}

void release(void* place, std::size_t size) noexcept {
    if (place == nullptr) {
        return;
    }
    if (size == 0 || size > kStep * kSizes) {
        ::operator delete(place);
        return;
    }
    const std::size_t index = (size - 1) / kStep;
    --storage.live;
    auto* freed = static_cast<FreePlace*>(place);
    freed->next = storage.free[index];
    storage.free[index] = freed;
}

bool sharesBlocks() {
    return true;
}

void releaseUnusedBlocks() noexcept {
    if (storage.live != 0) {
        return;
    }
    while (Block* block = storage.newest) {
        storage.newest = block->previous;
        ::operator delete(block);
    }
    for (FreePlace*& list : storage.free) {
        list = nullptr;
    }
    storage.unused = nullptr;
    storage.unusedBytes = 0;
}

#endif

} // namespace messagestorage
