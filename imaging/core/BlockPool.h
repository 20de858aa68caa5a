#pragma once
// Memory for pictures and scratch rows, kept for reuse when given back. The
// first touch of fresh pages costs a page fault each, which for a
// 12-megapixel picture is a tenth of the time of decoding it; a block that
// was used before costs nothing of the kind.

#include <cstddef>
#include <cstdint>

namespace pixmira {

struct MemoryBlock {
    uint8_t* data = nullptr;
    std::size_t capacity = 0;
};

// A block of at least `bytes` (more than 0), aligned to 64 bytes, or to the
// huge page size for blocks of a huge page (2 MB) or more, which are also
// marked for huge pages: an idle block of the pool when one fits without
// wasting much, a new one otherwise. Throws std::bad_alloc.
MemoryBlock takeBlock(std::size_t bytes);

// Gives a block back to the pool, which keeps a few idle blocks up to a
// bound on their total size and frees the rest. Nothing happens for an
// empty block.
void giveBlock(MemoryBlock block);

} // namespace pixmira
