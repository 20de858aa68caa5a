#pragma once
// ResampleBitmap: changes the pixel size of a 24-bit picture by separable
// filtering, a horizontal pass into an intermediate picture of the
// destination's width and the source's height, then a vertical pass into the
// destination.
//
// The arithmetic is fixed: single-precision weights and sums, weights taken
// from the kernel as they come (not normalised to a sum of 1), the first and
// last destination samples placed exactly on the first and last source
// samples, samples beyond an edge reflected with MirrorIndex, and every sum
// turned into a byte by clamping to 0..255 and rounding to nearest with ties
// to even. The fast paths below keep every result bit-identical to that
// arithmetic.

#include "imaging/core/PixelView.h"
#include "imaging/core/Progress.h"

#include <array>
#include <optional>
#include <string_view>

namespace pixmira {

// The interpolation kernels of KernelTable.
enum class ResampleKernel {
    Box,
    Triangle,
    Hermite,
    Bell,
    BSpline,
    Lanczos3,
    Mitchell,
};

// The weight of `kernel` at the signed distance t (in source pixels after
// scaling) from the sample centre, rounded to single precision. Zero beyond
// the kernel's support.
float KernelWeight(ResampleKernel kernel, float t);

struct KernelTableEntry {
    const char* name; // "Box", "Triangle", ... as shown to the user
    ResampleKernel kernel;
    float support; // half-width beyond which the kernel is zero
};

// The seven kernels in their fixed order; the resize command uses "Lanczos3"
// with support 3.
inline constexpr std::array<KernelTableEntry, 7> KernelTable{{
    {"Box", ResampleKernel::Box, 0.5f},
    {"Triangle", ResampleKernel::Triangle, 1.0f},
    {"Hermite", ResampleKernel::Hermite, 1.0f},
    {"Bell", ResampleKernel::Bell, 1.5f},
    {"B-Spline", ResampleKernel::BSpline, 2.0f},
    {"Lanczos3", ResampleKernel::Lanczos3, 3.0f},
    {"Mitchell", ResampleKernel::Mitchell, 2.0f},
}};

// The KernelTable row with this exact name, or nullptr.
const KernelTableEntry* findKernel(std::string_view name);

// Reflects an index that lies up to one picture length outside 0 .. n - 1:
// -j for j < 0 (so -1 maps to 1, the edge pixel is not repeated), 2n - j - 1
// for j >= n (n maps to n - 1, the edge pixel is repeated), j otherwise.
// The result can still be outside the picture when n is smaller than the
// kernel's reach; ResampleBitmap reflects again until it is inside.
int MirrorIndex(int j, int n);

// The instruction-set paths of the resampler's passes. The processor's
// fastest one is chosen at run time; every path gives the same bits.
enum class ResamplePath {
    Baseline, // SSE2, every x86-64 processor
    Avx2,
    Avx512, // the vertical pass on AVX-512, the others on AVX2
};

// Whether this processor can run `path`.
bool resamplePathSupported(ResamplePath path);
// "SSE2", "AVX2", "AVX-512".
const char* resamplePathName(ResamplePath path);
// Runs every later resampling on `path` (tests and benchmarks compare the
// paths), or on the fastest one again for std::nullopt. Throws
// std::invalid_argument for a path this processor cannot run.
void setResamplePath(std::optional<ResamplePath> path);
// The path ResampleBitmap takes now: the forced one, else AVX-512 where the
// processor has it and wide vectors are allowed, else AVX2 where it has it,
// else the baseline.
ResamplePath activeResamplePath();

// Resamples `source` into `destination`, whose width and height are the target
// size. `support` is the kernel's half-width, normally KernelTable's value for
// the kernel. Source and destination must not overlap.
//
// Progress: percentages 0..100 in rising order from the calling thread
// (each value once), the last one 100, then finished(); finished() is also
// delivered when the operation fails after it has started.
//
// Throws std::runtime_error("Source bitmap too small") for a source without
// pixels (nothing is reported and the destination is untouched),
// std::invalid_argument for overlapping pictures, std::bad_alloc when memory
// runs out. Runs on imagingThreadCount() threads, the calling one among them.
//
// Small pictures: an index still outside the picture after MirrorIndex is
// reflected again until it is inside, so a source smaller than the kernel's
// reach repeats its mirror image. A destination of one column (or row) from a
// larger source takes a single sample at the middle of the source with the
// scale 1 / source width, so it holds the filtered mean of the whole width.
void ResampleBitmap(ConstPixelView source, PixelView destination, ResampleKernel kernel, float support,
                    const Progress& progress = {});

} // namespace pixmira
