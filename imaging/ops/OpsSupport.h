#pragma once
// Internal helpers shared by the image operations: progress in rising
// percentages from the calling thread, reusable scratch memory, and the
// attribute that compiles a hot loop for AVX2 besides the baseline.

#include "imaging/core/ParallelRows.h"
#include "imaging/core/PixelView.h"
#include "imaging/core/Progress.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

// Hot loops are compiled twice, for AVX2 and for the baseline x86-64, and the
// right one is chosen when the program loads. AVX2 without FMA: multiply and
// add stay separately rounded, as the arithmetic requires.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) &&               \
    !defined(__SANITIZE_THREAD__)
#define PIXMIRA_SIMD_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PIXMIRA_SIMD_CLONES
#endif

namespace pixmira::ops {

// Reports progress over `total` steps as percentages (step * 100 / total,
// rounded down), each value once and in rising order. Only the thread that
// created it reports; calls from other threads are ignored, so row bodies
// running on helper threads may call it freely.
class ProgressReporter {
public:
    ProgressReporter(const Progress& progress, long long total);
    // Reports that steps 1 .. `step` of the total have started: the
    // percentage of every step not reported yet, without repeating a value.
    void reach(long long step);
    // Reports a percentage directly (already rounded by the caller).
    void percent(int value);
    bool onCallingThread() const { return std::this_thread::get_id() == caller_; }

private:
    const Progress& progress_;
    long long total_;
    int last_ = -1;
    long long reached_ = 0;
    std::thread::id caller_;
};

// Delivers finished() when it goes out of scope, also when an operation
// fails after it started.
class FinishGuard {
public:
    explicit FinishGuard(const Progress& progress) : progress_(progress) {}
    ~FinishGuard() { progress_.finished(); }
    FinishGuard(const FinishGuard&) = delete;
    FinishGuard& operator=(const FinishGuard&) = delete;

private:
    const Progress& progress_;
};

// A block of scratch memory, aligned to 64 bytes, taken from a small
// process-wide pool and given back when the buffer is destroyed. Reusing the
// blocks avoids paying the first touch of fresh pages on every operation.
class ScratchBuffer {
public:
    ScratchBuffer() = default;
    explicit ScratchBuffer(std::size_t bytes);
    ~ScratchBuffer();
    ScratchBuffer(ScratchBuffer&& other) noexcept;
    ScratchBuffer& operator=(ScratchBuffer&& other) noexcept;
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;

    uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    template <typename T> T* as() const { return reinterpret_cast<T*>(data_); }

private:
    uint8_t* data_ = nullptr;
    std::size_t size_ = 0;     // requested
    std::size_t capacity_ = 0; // allocated
};

// The chunk runners of the picture core, under the names the operations use.
using pixmira::forEachChunk;
using pixmira::forEachRowChunk;

// Whether operations may use code paths for AVX-512 processors where they
// have them (on by default). Tests switch it off to check the other paths on
// the same machine; the results are identical either way.
void setWideVectorsAllowed(bool allowed);
bool wideVectorsAllowed();

// True when the pixel bytes of the two views share any memory.
bool viewsOverlap(ConstPixelView a, ConstPixelView b);
// True when both views address exactly the same pixels.
bool sameView(ConstPixelView a, ConstPixelView b);

// Throws std::invalid_argument with `what` unless the view is usable: a
// non-negative size, a data pointer when it has pixels, and a stride that
// holds a row (positive or negative).
void checkView(ConstPixelView view, const char* what);

} // namespace pixmira::ops
