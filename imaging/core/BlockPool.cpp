#include "BlockPool.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <vector>

// Under AddressSanitizer every block is freed when given back, so that a
// use after free is caught rather than hidden by reuse.
#if defined(__SANITIZE_ADDRESS__)
#define PIXMIRA_POOL_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PIXMIRA_POOL_BLOCKS 0
#endif
#endif
#ifndef PIXMIRA_POOL_BLOCKS
#define PIXMIRA_POOL_BLOCKS 1
#endif

namespace pixmira {

namespace {

constexpr std::size_t kHugePage = 2u * 1024 * 1024;
// A handful of blocks covers what runs at the same time: a picture, its
// undo copy, a result being made and one scratch block per worker thread.
constexpr std::size_t kIdleBlocks = 16;
// Idle memory is bounded: the previous picture of a few tens of megabytes
// is kept, a giant one is not.
constexpr std::size_t kIdleBytes = 192u * 1024 * 1024;

struct Pool {
    std::mutex lock;
    std::vector<MemoryBlock> idle;
    std::size_t idleBytes = 0;

    ~Pool()
    {
        for (const MemoryBlock& b : idle)
            std::free(b.data);
    }
};

Pool& pool()
{
    static Pool instance;
    return instance;
}

MemoryBlock allocateBlock(std::size_t bytes)
{
    const bool large = bytes >= kHugePage;
    const std::size_t alignment = large ? kHugePage : 64;
    const std::size_t capacity = (bytes + alignment - 1) / alignment * alignment;
    void* p = std::aligned_alloc(alignment, capacity);
    if (!p)
        throw std::bad_alloc();
    if (large)
        madvise(p, capacity, MADV_HUGEPAGE);
    return {static_cast<uint8_t*>(p), capacity};
}

} // namespace

MemoryBlock takeBlock(std::size_t bytes)
{
    if (PIXMIRA_POOL_BLOCKS) {
        Pool& p = pool();
        std::lock_guard guard(p.lock);
        // The smallest idle block that is large enough, unless it is more
        // than four times larger than needed.
        auto best = p.idle.end();
        for (auto it = p.idle.begin(); it != p.idle.end(); ++it)
            if (it->capacity >= bytes && it->capacity / 4 <= bytes &&
                (best == p.idle.end() || it->capacity < best->capacity))
                best = it;
        if (best != p.idle.end()) {
            const MemoryBlock found = *best;
            p.idle.erase(best);
            p.idleBytes -= found.capacity;
            return found;
        }
    }
    return allocateBlock(bytes);
}

void giveBlock(MemoryBlock block)
{
    if (!block.data)
        return;
    if (!PIXMIRA_POOL_BLOCKS || block.capacity > kIdleBytes) {
        std::free(block.data);
        return;
    }
    Pool& p = pool();
    std::lock_guard guard(p.lock);
    p.idle.push_back(block);
    p.idleBytes += block.capacity;
    // Over the bound on bytes the largest idle blocks go, over the bound on
    // blocks the smallest: large blocks are the expensive ones to make.
    const auto byCapacity = [](const MemoryBlock& a, const MemoryBlock& b) { return a.capacity < b.capacity; };
    while (p.idleBytes > kIdleBytes || p.idle.size() > kIdleBlocks) {
        const auto victim = p.idleBytes > kIdleBytes ? std::max_element(p.idle.begin(), p.idle.end(), byCapacity)
                                                     : std::min_element(p.idle.begin(), p.idle.end(), byCapacity);
        p.idleBytes -= victim->capacity;
        std::free(victim->data);
        p.idle.erase(victim);
    }
}

} // namespace pixmira
