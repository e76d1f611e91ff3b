// MessageStorage: where MIDI messages live.
//
// A large score makes millions of messages of a few bytes each, nearly all
// of which stay until the file is written. Taking each one from the general
// heap costs more than building the message, and the heap's bookkeeping
// doubles the memory of a note. Messages are therefore carved out of large
// blocks, in places of 16, 32, 48 or 64 bytes; the place of a deleted message
// is kept for the next message of its size. Larger messages take the heap.
// Blocks are kept for the next conversion, which reuses their places, until
// releaseUnusedBlocks gives them back.
//
// Builds with AddressSanitizer give every message an allocation of its own,
// so that the sanitizers watch each one (use after delete, leaks).
//
// One thread only: the program converts one score at a time.
#pragma once

#include <cstddef>

namespace messagestorage {

// A place for a message of size bytes, aligned for any message. Throws
// std::bad_alloc when no memory is left.
void* allocate(std::size_t size);
// Gives back a place that allocate(size) returned, with the same size.
void release(void* place, std::size_t size) noexcept;
// Whether messages share blocks in this build (false under the sanitizers).
bool sharesBlocks();
// When no message lives any more, gives every block back to the heap, so
// that a process that lives on after a huge conversion (the WebAssembly
// module, whose memory only grows) has that memory for anything else.
void releaseUnusedBlocks() noexcept;

} // namespace messagestorage
