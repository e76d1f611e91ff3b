/*
 * Replaces the global operator new and delete so that heap use can be capped, and gives a process
 * its own scratch directory with helpers to write and read files. The operators end in allocate()
 * and release(), which do their accounting only while budgetOpen is set. MemoryBudget is a handle
 * on those file-level variables: its constructor resets the counts and opens the budget, its
 * destructor closes it. As the state is shared, only one budget can be open at a time.
 */
#include "support/FuzzSupport.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <new>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The budget's state. Plain values, because operator new reads them.
bool budgetOpen = false;
// Set at the first refusal and cleared only when a budget opens, so it still tells of a failure
// whose bad_alloc was caught along the way.
bool budgetExhausted = false;
std::size_t budgetLimit = 0;
std::size_t budgetAllocations = 0;
// Signed, because freeing blocks from before the opening can take it below zero.
long long budgetUsed = 0;        // net bytes since the budget opened (frees of older blocks count)
std::size_t allocationsMade = 0; // since the budget opened

void* allocate(std::size_t size) {
    // malloc(0) may return null, which would be mistaken below for a lack of memory.
    if (size == 0)
        size = 1;
    if (budgetOpen) {
        // A vector that doubles may ask for twice what it holds.
        if (size > 4 * budgetLimit) {
            std::fprintf(stderr, "fuzz: one allocation of %zu bytes, far beyond the budget\n",
                         size);
            std::abort();
        }
        // The check uses the requested size. With a limit of 64 MiB and 60 MiB in use, a request
        // of 5 MiB throws here, while one above 256 MiB has already aborted. allocationsMade
        // counts calls and does not fall on a free, so a loop that allocates and frees runs out
        // too.
        if (budgetUsed + static_cast<long long>(size) > static_cast<long long>(budgetLimit) ||
            allocationsMade >= budgetAllocations) {
            budgetExhausted = true;
            throw std::bad_alloc();
        }
        ++allocationsMade;
    }
    void* p = std::malloc(size);
    if (!p)
        throw std::bad_alloc();
    // Charged by the block's real size, the same measure release() takes off, so a block taken and
    // freed under one budget nets to zero.
    if (budgetOpen)
        budgetUsed += static_cast<long long>(malloc_usable_size(p));
    return p;
}

void release(void* p) noexcept {
    if (!p)
        return;
    if (budgetOpen)
        budgetUsed -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}

struct Scratch {
    static constexpr const char* kPrefix = "tsn-fuzz-";
    std::string path;

    // A process that crashed (the fuzzer's way of reporting) leaves its
    // directory behind; those of processes that are gone are removed.
    static void removeAbandoned(const fs::path& base) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(base, error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(kPrefix, 0) != 0)
                continue;
            // A name with no number after the prefix gives 0 and is left alone.
            const long pid = std::strtol(name.c_str() + std::strlen(kPrefix), nullptr, 10);
            // Signal 0 sends nothing and only asks whether the process exists. Just ESRCH means it
            // is gone; a process of another user fails with EPERM, and its directory stays.
            if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
                fs::remove_all(entry.path(), error);
        }
    }

    Scratch() {
        const char* shm = "/dev/shm";
        const char* tmp = std::getenv("TMPDIR");
        std::error_code error;
        const fs::path base = fs::is_directory(shm, error) ? fs::path(shm)
                              : tmp && *tmp                ? fs::path(tmp)
                                                           : fs::path("/tmp");
        removeAbandoned(base);
        path = (base / (kPrefix + std::to_string(::getpid()))).string();
        fs::create_directories(path, error);
    }
    ~Scratch() {
        std::error_code error;
        fs::remove_all(path, error);
    }
};

} // namespace

// The replaced global allocation functions; the aligned forms are not used
// by this program and keep their own implementation.
void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
// The nothrow forms turn a spent budget into a null pointer; the abort for a huge request still
// applies.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}

namespace fuzzsupport {

void bug(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

const std::string& scratchDirectory() {
    // Built on the first call and destroyed at normal exit. abort() skips that destructor, which
    // is why the constructor clears up after dead processes.
    static Scratch scratch;
    return scratch.path;
}

std::string scratchFile(const std::string& name) {
    return scratchDirectory() + "/" + name;
}

void writeBytes(const std::string& path, const uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        std::abort();
    }
    // With size 0 data is not touched and may be null; the file is left empty.
    if (size > 0 && std::fwrite(data, 1, size, file) != size) {
        std::perror(path.c_str());
        std::abort();
    }
    std::fclose(file);
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    uint8_t piece[65536];
    std::size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0)
        bytes.insert(bytes.end(), piece, piece + got);
    std::fclose(file);
    return bytes;
}

MemoryBudget::MemoryBudget(std::size_t limitBytes, std::size_t limitAllocations) {
    budgetLimit = limitBytes;
    budgetAllocations = limitAllocations;
    budgetUsed = 0;
    allocationsMade = 0;
    budgetExhausted = false;
    // Opened last, once the counts are fresh.
    budgetOpen = true;
}

MemoryBudget::~MemoryBudget() {
    budgetOpen = false;
}

bool MemoryBudget::exhausted() const {
    return budgetExhausted;
}

} // namespace fuzzsupport
