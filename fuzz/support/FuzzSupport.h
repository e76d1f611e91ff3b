// Helpers shared by the fuzz targets: a scratch directory for the files a
// conversion reads and writes, and a memory budget that stands in for a
// machine running out of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzsupport {

// The budget most targets give one input (see MemoryBudget): a score or file
// a fuzzer makes in a few kilobytes justifies no more.
constexpr std::size_t kMemoryBudget = 64u << 20;
constexpr std::size_t kAllocationBudget = 500000;

// Reports a broken promise of the code under test and ends the run, so that
// the fuzzer keeps the input.
[[noreturn]] void bug(const char* what);

// A directory of this process (under /dev/shm when it exists, else under
// $TMPDIR or /tmp), made on first use and removed when the process ends.
const std::string& scratchDirectory();
// scratchDirectory() + "/" + name
std::string scratchFile(const std::string& name);

void writeBytes(const std::string& path, const uint8_t* data, std::size_t size);
// The whole file; an empty vector when it cannot be read.
std::vector<uint8_t> readBytes(const std::string& path);

// While a budget is open, the heap memory taken by operator new beyond what
// was in use when it opened may not exceed limitBytes, nor the number of
// allocations limitAllocations: the allocation that would cross a limit
// throws std::bad_alloc, as on a machine whose memory is exhausted. One
// request of more than four times the byte limit is no shortage but an
// attempt to allocate something the input cannot justify: it aborts.
//
// The budget keeps every input's cost within what a fuzzer can afford: a
// small score may legitimately ask for a track of millions of events (each
// one an allocation), which takes seconds under the sanitizers.
class MemoryBudget {
public:
    MemoryBudget(std::size_t limitBytes, std::size_t limitAllocations);
    ~MemoryBudget();
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // Whether an allocation failed for want of budget since it opened.
    bool exhausted() const;
};

} // namespace fuzzsupport
