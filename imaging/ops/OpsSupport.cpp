/*
 * Gives the image operations their common groundwork: argument checks, overlap tests, progress
 * percentages and pooled scratch memory. ResampleBitmap first runs both views through checkView
 * and viewsOverlap, then shares one ProgressReporter among its workers, each of which owns its
 * ScratchBuffers. The reporter's counters are plain members, which works because calls from
 * threads other than its creator return before touching them. The wide-vector switch is the one
 * piece of process-wide state here, hence atomic.
 */
#include "OpsSupport.h"

#include "imaging/core/BlockPool.h"
#include "imaging/core/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

namespace pixmira::ops {

// A total below 1 is raised to 1, since reach divides by it.
ProgressReporter::ProgressReporter(const Progress& progress, long long total)
    : progress_(progress), total_(std::max(1LL, total)), caller_(std::this_thread::get_id())
{
}

void ProgressReporter::reach(long long step)
{
    if (!onCallingThread())
        return;
    step = std::clamp(step, 0LL, total_);
    // Every step in between counts, so the percentages are exactly those that
    // reporting each step would give, without repeating a value.
    for (long long s = reached_ + 1; s <= step; ++s) {
        const int value = static_cast<int>(s * 100 / total_);
        // With a total of 1000, step 1 reports 0; step 2 gives 0 again, so s jumps to 1 * 1000 /
        // 100 - 1 = 9 and the loop resumes at 10, which reports 1. The division rounds down, so
        // the jump cannot pass the next new value.
        if (value > last_)
            percent(value);
        else
            s = std::max(s, (static_cast<long long>(last_) + 1) * total_ / 100 - 1); // skip to the next value
    }
    reached_ = std::max(reached_, step);
}

void ProgressReporter::percent(int value)
{
    if (!onCallingThread() || value <= last_)
        return;
    last_ = value;
    progress_.percent(value);
}

ScratchBuffer::ScratchBuffer(std::size_t bytes) : size_(bytes)
{
    if (bytes == 0)
        return;
    const MemoryBlock block = takeBlock(bytes);
    data_ = block.data;
    capacity_ = block.capacity;
}

ScratchBuffer::~ScratchBuffer()
{
    // The capacity goes back, not the requested size. Zero-byte and moved-from buffers arrive here
    // with null and 0.
    giveBlock({data_, capacity_});
}

ScratchBuffer::ScratchBuffer(ScratchBuffer&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_)
{
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
}

ScratchBuffer& ScratchBuffer::operator=(ScratchBuffer&& other) noexcept
{
    if (this != &other) {
        // Takes over the current block and returns it to the pool at the end of this scope.
        ScratchBuffer old(std::move(*this));
        data_ = other.data_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.data_ = nullptr;
        other.size_ = other.capacity_ = 0;
    }
    return *this;
}

namespace {
std::atomic<bool> wideAllowed{true};
} // namespace

void setWideVectorsAllowed(bool allowed)
{
    wideAllowed.store(allowed);
}
bool wideVectorsAllowed()
{
    return wideAllowed.load();
}

namespace {

// The address range [first, last) that a view's pixel bytes occupy.
std::pair<uintptr_t, uintptr_t> byteRange(ConstPixelView v)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(v.data);
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(v.width) * kBytesPerPixel;
    // Negative for bottom-up views, whose first row has the highest address: 3 rows with stride -8
    // give -16. Callers must exclude empty views.
    const std::ptrdiff_t span = (v.height - 1) * v.stride;
    if (span >= 0)
        return {start, start + static_cast<uintptr_t>(span + rowBytes)};
    return {start + static_cast<uintptr_t>(span), start + static_cast<uintptr_t>(rowBytes)};
}

} // namespace

bool viewsOverlap(ConstPixelView a, ConstPixelView b)
{
    if (a.empty() || b.empty())
        return false;
    const auto [a0, a1] = byteRange(a);
    const auto [b0, b1] = byteRange(b);
    // Gaps between rows count as occupied; ranges that merely touch do not overlap.
    return a0 < b1 && b0 < a1;
}

bool sameView(ConstPixelView a, ConstPixelView b)
{
    return a.data == b.data && a.width == b.width && a.height == b.height && a.stride == b.stride;
}

void checkView(ConstPixelView view, const char* what)
{
    if (view.width < 0 || view.height < 0)
        throw std::invalid_argument(std::string(what) + ": negative size");
    if (view.empty())
        return;
    if (!view.data)
        throw std::invalid_argument(std::string(what) + ": no pixel data");
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(view.width) * kBytesPerPixel;
    // A single row never uses its stride, so any value passes.
    if (view.height > 1 && std::abs(view.stride) < rowBytes)
        throw std::invalid_argument(std::string(what) + ": rows overlap");
}

} // namespace pixmira::ops
