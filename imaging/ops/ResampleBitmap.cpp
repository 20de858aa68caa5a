#include "ResampleBitmap.h"

#include "OpsSupport.h"
#include "imaging/core/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pixmira {

namespace {

// sinc(v) = sin(p) / p with p = v * pi rounded to single precision.
double sinc(double v)
{
    if (v == 0.0)
        return 1.0;
    const float p = static_cast<float>(v * M_PI);
    return std::sin(static_cast<double>(p)) / static_cast<double>(p);
}

} // namespace

// x = |t| is single precision; each kernel's formula is evaluated in double
// from it and the result is rounded to single precision once.
float KernelWeight(ResampleKernel kernel, float t)
{
    const float xf = std::fabs(t);
    const double x = xf;
    double value = 0.0;
    switch (kernel) {
    case ResampleKernel::Box:
        // The signed argument is tested so that a centre half-way between two
        // source pixels takes exactly one of them.
        value = (t > -0.5f && t <= 0.5f) ? 1.0 : 0.0;
        break;
    case ResampleKernel::Triangle:
        value = x < 1.0 ? 1.0 - x : 0.0;
        break;
    case ResampleKernel::Hermite:
        value = x < 1.0 ? (2.0 * x - 3.0) * (x * x) + 1.0 : 0.0;
        break;
    case ResampleKernel::Bell:
        if (x < 0.5)
            value = 0.75 - x * x;
        else if (x < 1.5)
            value = 0.5 * ((x - 1.5) * (x - 1.5));
        break;
    case ResampleKernel::BSpline:
        if (x < 1.0)
            value = 0.5 * (x * x * x) - x * x + 2.0 / 3.0;
        else if (x < 2.0)
            value = (2.0 - x) * (2.0 - x) * (2.0 - x) / 6.0;
        break;
    case ResampleKernel::Lanczos3:
        value = x < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
        break;
    case ResampleKernel::Mitchell:
        if (x < 1.0)
            value = (7.0 * (x * x * x) - 12.0 * (x * x) + 16.0 / 3.0) / 6.0;
        else if (x < 2.0)
            value = (-7.0 / 3.0 * (x * x * x) + 12.0 * (x * x) - 20.0 * x + 32.0 / 3.0) / 6.0;
        break;
    }
    return static_cast<float>(value);
}

const KernelTableEntry* findKernel(std::string_view name)
{
    for (const KernelTableEntry& entry : KernelTable)
        if (name == entry.name)
            return &entry;
    return nullptr;
}

int MirrorIndex(int j, int n)
{
    if (j < 0)
        return -j;
    if (j >= n)
        return 2 * n - j - 1;
    return j;
}

namespace {

// Reflects until the index lies inside 0 .. n - 1. Every reflection brings a
// far index closer, so this ends after a few steps even for tiny pictures.
int foldIndex(long long j, int n)
{
    // The repeatedly reflected picture repeats every 2n - 1 pixels (the edge
    // pixel is repeated at the end but not at the start); far indices of
    // huge supports drop whole periods first, so they take no long loop and
    // never overflow.
    if (j < -static_cast<long long>(n) || j >= 2LL * n)
        j %= 2LL * n - 1;
    int k = static_cast<int>(j);
    while (k < 0 || k >= n)
        k = MirrorIndex(k, n);
    return k;
}

// The weight lists of one direction, padded to a common length so that the
// passes run without branching: entry e of sample i is index[i * taps + e]
// and weight[i * taps + e]. Padding entries carry weight 0 and a valid index;
// adding 0 to a sum that started at +0 leaves it bit-for-bit unchanged, so the
// sums equal those over the unpadded lists.
struct WeightTable {
    int samples = 0;
    int taps = 0;
    std::vector<int32_t> index;
    std::vector<float> weight;
};

WeightTable buildWeights(int destSize, int sourceSize, ResampleKernel kernel, float support)
{
    WeightTable table;
    table.samples = destSize;
    if (destSize <= 0)
        return table;

    // The first and last destination samples fall on the first and last
    // source samples. A single destination sample from a larger source would
    // make the scale 0; it is placed on the middle of the source instead and
    // filtered with the scale of the whole length.
    float scale;
    bool single = false;
    if (sourceSize == 1) {
        scale = static_cast<float>(destSize) / static_cast<float>(sourceSize);
    } else if (destSize == 1) {
        scale = 1.0f / static_cast<float>(sourceSize);
        single = true;
    } else {
        scale = static_cast<float>(destSize - 1) / static_cast<float>(sourceSize - 1);
    }

    std::vector<std::vector<std::pair<int32_t, float>>> lists(static_cast<size_t>(destSize));
    const bool reducing = scale < 1.0f;
    const float width = reducing ? support / scale : support;
    const float fscale = 1.0f / scale;
    for (int i = 0; i < destSize; ++i) {
        const float centre = single ? static_cast<float>(sourceSize - 1) / 2.0f : static_cast<float>(i) / scale;
        const long long first = static_cast<long long>(std::floor(centre - width));
        const long long last = static_cast<long long>(std::ceil(centre + width));
        auto& list = lists[static_cast<size_t>(i)];
        for (long long j = first; j <= last; ++j) {
            const float distance = centre - static_cast<float>(j);
            const float weight =
                reducing ? KernelWeight(kernel, distance / fscale) / fscale : KernelWeight(kernel, distance);
            if (weight != 0.0f)
                list.emplace_back(foldIndex(j, sourceSize), weight);
        }
        table.taps = std::max(table.taps, static_cast<int>(list.size()));
    }
    table.taps = std::max(table.taps, 1);

    const size_t n = static_cast<size_t>(destSize) * static_cast<size_t>(table.taps);
    table.index.assign(n, 0);
    table.weight.assign(n, 0.0f);
    for (int i = 0; i < destSize; ++i) {
        const auto& list = lists[static_cast<size_t>(i)];
        const size_t base = static_cast<size_t>(i) * static_cast<size_t>(table.taps);
        for (size_t e = 0; e < list.size(); ++e) {
            table.index[base + e] = list[e].first;
            table.weight[base + e] = list[e].second;
        }
        // Padding reads a pixel the sample already uses (or pixel 0).
        const int32_t pad = list.empty() ? 0 : list.back().first;
        for (size_t e = list.size(); e < static_cast<size_t>(table.taps); ++e)
            table.index[base + e] = pad;
    }
    return table;
}

// The pass bodies are written once and compiled into every instruction-set
// path below; each path runs the same float operations in the same order, so
// the paths give the same bits.
#define PIXMIRA_PASS_BODY static inline __attribute__((always_inline))

// Single-precision vectors as wide as one register of each path: four lanes
// for SSE2, eight for AVX2, sixteen for AVX-512. Generic vectors wider than
// the target's registers are split through memory, which costs more than the
// sums; written as vectors so that the sums stay in registers across the
// weights.
typedef float Float4 __attribute__((vector_size(16)));
typedef float Float8 __attribute__((vector_size(32)));
typedef float Float16 __attribute__((vector_size(64)));

template <typename Vector> PIXMIRA_PASS_BODY Vector load(const float* p)
{
    Vector v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename Vector> PIXMIRA_PASS_BODY void store(float* p, Vector v)
{
    std::memcpy(p, &v, sizeof v);
}

// Clamps sums to 0..255 and rounds them to the nearest integer, ties to even:
// adding 2^23 leaves no fraction bits in single precision, so the addition
// itself rounds (in the default round-to-nearest-even mode). The result is
// the byte value, still as a float.
template <typename Vector> PIXMIRA_PASS_BODY Vector roundToByte(Vector sum)
{
    const Vector zero = {};
    const Vector top = zero + 255.0f;
    const Vector shift = zero + 8388608.0f;
    sum = sum < zero ? zero : sum;
    sum = sum > top ? top : sum;
    return (sum + shift) - shift;
}

// Source rows are resampled horizontally in strips of kStrip rows: the strip
// is first converted to floats and transposed so that the kStrip pixels of one source column lie next
// to each other, then every destination column is one run of multiply-adds
// over kStrip * 3 contiguous values per weight. Pixel values are held as
// floats between the passes (the intermediate values are the rounded bytes,
// exactly), so that the inner loops only load, multiply and add.
constexpr int kStrip = 8;
constexpr int kStripValues = kStrip * kBytesPerPixel;
// Converts rounded values (0..255, integral) back to bytes.
PIXMIRA_PASS_BODY void floatsToBytesBody(const float* in, int count, uint8_t* out)
{
    for (int k = 0; k < count; ++k)
        out[k] = static_cast<uint8_t>(static_cast<int>(in[k]));
}

// Puts the pixels of a strip's rows, as floats, into
// tile[x * kStripValues + r * 3 + c], column by column, so that the tile is
// written front to back. A pixel is read as four bytes and written as four
// floats; the fourth lands on the slot written next (the next row, or the
// next column's first row). The last pixel of a row is read as three bytes,
// so that no read goes past the row.
typedef uint8_t Byte4 __attribute__((vector_size(4)));

PIXMIRA_PASS_BODY void stripToTileBody(const uint8_t* const* rows, int count, int width, float* tile)
{
    for (int x = 0; x + 1 < width; ++x) {
        float* dst = tile + static_cast<ptrdiff_t>(x) * kStripValues;
        for (int r = 0; r < count; ++r) {
            int32_t bytes;
            std::memcpy(&bytes, rows[r] + x * kBytesPerPixel, sizeof bytes);
#if defined(__SSE2__)
            // The compilers turn a generic byte-to-float conversion into
            // four scalar ones.
            const __m128i zero = _mm_setzero_si128();
            const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero);
            _mm_storeu_ps(dst + r * kBytesPerPixel, _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero)));
#else
            Byte4 vector;
            std::memcpy(&vector, &bytes, sizeof vector);
            const Float4 values = __builtin_convertvector(vector, Float4);
            std::memcpy(dst + r * kBytesPerPixel, &values, sizeof values);
#endif
        }
    }
    float* dst = tile + static_cast<ptrdiff_t>(width - 1) * kStripValues;
    for (int r = 0; r < count; ++r)
        for (int c = 0; c < kBytesPerPixel; ++c)
            dst[r * kBytesPerPixel + c] = static_cast<float>(rows[r][(width - 1) * kBytesPerPixel + c]);
}

// Every destination column of a strip: the sums over the column's weights,
// in list order, rounded, written to the strip's `count` intermediate rows.
template <typename Vector>
PIXMIRA_PASS_BODY void horizontalColumnsBody(const float* tile, const int32_t* index, const float* weight, int taps,
                                             int columns, int count, float* const* rows)
{
    constexpr int kLanes = sizeof(Vector) / sizeof(float);
    static_assert(kStripValues % kLanes == 0);
    constexpr int kVectors = kStripValues / kLanes;
    float sums[kStripValues];
    for (int i = 0; i < columns; ++i) {
        Vector acc[kVectors] = {};
        for (int e = 0; e < taps; ++e) {
            const float* col = tile + static_cast<ptrdiff_t>(index[e]) * kStripValues;
            const Vector w = Vector{} + weight[e];
            for (int v = 0; v < kVectors; ++v)
                acc[v] = acc[v] + w * load<Vector>(col + v * kLanes);
        }
        for (int v = 0; v < kVectors; ++v)
            store(sums + v * kLanes, roundToByte(acc[v]));
        // Float by float: a load that straddles two of the vector stores
        // just made would wait for both to finish.
        for (int r = 0; r < count; ++r)
            for (int c = 0; c < kBytesPerPixel; ++c)
                rows[r][i * kBytesPerPixel + c] = sums[r * kBytesPerPixel + c];
        index += taps;
        weight += taps;
    }
}

// The vertical pass sums kChunk values of a row at a time.
constexpr int kChunk = 64;

// Values offset .. offset + count of one destination row (count a multiple
// of kChunk) into out[0 .. count): the sums over the row's weighted
// intermediate rows, in list order, rounded.
template <typename Vector>
PIXMIRA_PASS_BODY void verticalRowBody(const float* const* rows, int offset, const float* weight, int taps, int count,
                                       float* out)
{
    constexpr int kLanes = sizeof(Vector) / sizeof(float);
    constexpr int kVectors = kChunk / kLanes;
    for (int x = 0; x < count; x += kChunk) {
        Vector acc[kVectors] = {};
        for (int e = 0; e < taps; ++e) {
            const float* src = rows[e] + offset + x;
            const Vector w = Vector{} + weight[e];
            for (int v = 0; v < kVectors; ++v)
                acc[v] = acc[v] + w * load<Vector>(src + v * kLanes);
        }
        for (int v = 0; v < kVectors; ++v)
            store(out + x + v * kLanes, roundToByte(acc[v]));
    }
}

// The passes of one instruction-set path.
struct PassFunctions {
    void (*stripToTile)(const uint8_t* const* rows, int count, int width, float* tile);
    void (*floatsToBytes)(const float* in, int count, uint8_t* out);
    void (*horizontalColumns)(const float* tile, const int32_t* index, const float* weight, int taps, int columns,
                              int count, float* const* rows);
    void (*verticalRow)(const float* const* rows, int offset, const float* weight, int taps, int count, float* out);
};

#define PIXMIRA_DEFINE_PASSES(name, attributes, Vector)                                                                \
    attributes void stripToTile##name(const uint8_t* const* rows, int count, int width, float* tile)                   \
    {                                                                                                                  \
        stripToTileBody(rows, count, width, tile);                                                                     \
    }                                                                                                                  \
    attributes void floatsToBytes##name(const float* in, int count, uint8_t* out)                                      \
    {                                                                                                                  \
        floatsToBytesBody(in, count, out);                                                                             \
    }                                                                                                                  \
    attributes void horizontalColumns##name(const float* tile, const int32_t* index, const float* weight, int taps,    \
                                            int columns, int count, float* const* rows)                                \
    {                                                                                                                  \
        horizontalColumnsBody<Vector>(tile, index, weight, taps, columns, count, rows);                                \
    }                                                                                                                  \
    attributes void verticalRow##name(const float* const* rows, int offset, const float* weight, int taps, int count,  \
                                      float* out)                                                                      \
    {                                                                                                                  \
        verticalRowBody<Vector>(rows, offset, weight, taps, count, out);                                               \
    }

// The baseline path: SSE2, which every x86-64 processor has.
PIXMIRA_DEFINE_PASSES(Baseline, , Float4)
constexpr PassFunctions kBaselinePasses{stripToTileBaseline, floatsToBytesBaseline, horizontalColumnsBaseline,
                                        verticalRowBaseline};

#if defined(__x86_64__)
#define PIXMIRA_HAVE_VECTOR_PATHS 1
// AVX2 without FMA: the multiplications and additions stay separately
// rounded, as in the baseline.
PIXMIRA_DEFINE_PASSES(Avx2, __attribute__((target("avx2"))), Float8)
// The 16-lane vertical pass in one AVX-512 register; the other passes run
// on eight lanes and take the AVX2 code.
__attribute__((target("avx512f"))) void verticalRowAvx512(const float* const* rows, int offset, const float* weight,
                                                          int taps, int count, float* out)
{
    verticalRowBody<Float16>(rows, offset, weight, taps, count, out);
}
constexpr PassFunctions kAvx2Passes{stripToTileAvx2, floatsToBytesAvx2, horizontalColumnsAvx2, verticalRowAvx2};
constexpr PassFunctions kAvx512Passes{stripToTileAvx2, floatsToBytesAvx2, horizontalColumnsAvx2, verticalRowAvx512};
#endif

std::atomic<int> forcedPath{-1};

const PassFunctions& passesFor(ResamplePath path)
{
    switch (path) {
#ifdef PIXMIRA_HAVE_VECTOR_PATHS
    case ResamplePath::Avx2:
        return kAvx2Passes;
    case ResamplePath::Avx512:
        return kAvx512Passes;
#endif
    default:
        return kBaselinePasses;
    }
}

struct Plan {
    const PassFunctions* passes = &kBaselinePasses;
    ConstPixelView source;
    PixelView destination;
    WeightTable horizontal;
    WeightTable vertical;
    int rowValues = 0;    // destination width * 3
    int paddedValues = 0; // rowValues rounded up to kChunk
    int ringStrips = 0;   // strips of intermediate rows kept per worker
    int groupRows = 1;    // destination rows made together
};

// Values per column block of the vertical pass: a few kilobytes of each of
// the group's intermediate rows, which together stay in the first-level
// cache.
constexpr int kBlock = 4 * kChunk;

// Resamples destination rows. Intermediate rows are made on demand, a strip
// of kStrip source rows at a time, into a small ring that stays in cache; a
// worker recomputes the few strips its chunk shares with a chunk of another
// worker instead of waiting for it. One worker per thread.
class ResampleWorker {
public:
    explicit ResampleWorker(const Plan& plan)
        : plan_(plan), stripValues_(static_cast<size_t>(kStrip) * static_cast<size_t>(plan.paddedValues)),
          tile_(static_cast<size_t>(plan.source.width) * kStripValues * sizeof(float)),
          ring_(stripValues_ * static_cast<size_t>(plan.ringStrips) * sizeof(float)),
          ringTag_(static_cast<size_t>(plan.ringStrips), -1),
          rows_(static_cast<size_t>(plan.vertical.taps) * static_cast<size_t>(plan.groupRows))
    {
        std::memset(tile_.data(), 0, tile_.size());
        std::memset(ring_.data(), 0, ring_.size());
    }

    // Destination rows first .. first + count - 1, whose source strips fit
    // in the ring together. The rows are made in column blocks, so that the
    // block of every intermediate row they read stays in the first-level
    // cache from one destination row to the next.
    void rows(int first, int count)
    {
        const int taps = plan_.vertical.taps;
        const int32_t* index = plan_.vertical.index.data() + static_cast<size_t>(first) * taps;
        const size_t entries = static_cast<size_t>(count) * taps;
        const int lo = *std::min_element(index, index + entries) / kStrip;
        const int hi = *std::max_element(index, index + entries) / kStrip;
        for (int s = lo; s <= hi; ++s)
            makeStrip(s);
        for (size_t e = 0; e < entries; ++e)
            rows_[e] = stripRow(index[e]);
        const float* weight = plan_.vertical.weight.data() + static_cast<size_t>(first) * taps;
        // Ring rows are padded to whole chunks, so the last block reads
        // padding and only its real values are stored.
        for (int x = 0; x < plan_.rowValues; x += kBlock) {
            const int values = std::min(kBlock, plan_.paddedValues - x);
            const int real = std::min(kBlock, plan_.rowValues - x);
            for (int r = 0; r < count; ++r) {
                const size_t at = static_cast<size_t>(r) * taps;
                plan_.passes->verticalRow(rows_.data() + at, x, weight + at, taps, values, block_);
                plan_.passes->floatsToBytes(block_, real, plan_.destination.row(first + r) + x);
            }
        }
    }

private:
    float* stripRow(int row) const
    {
        const size_t slot = static_cast<size_t>((row / kStrip) % plan_.ringStrips);
        return ring_.as<float>() + slot * stripValues_ + static_cast<size_t>(row % kStrip) * plan_.paddedValues;
    }

    void makeStrip(int strip)
    {
        const size_t slot = static_cast<size_t>(strip % plan_.ringStrips);
        if (ringTag_[slot] == strip)
            return;
        const ConstPixelView& src = plan_.source;
        const int first = strip * kStrip;
        const int count = std::min(kStrip, src.height - first);
        const uint8_t* rowsIn[kStrip];
        float* rowsOut[kStrip];
        float* base = ring_.as<float>() + slot * stripValues_;
        for (int r = 0; r < count; ++r) {
            rowsIn[r] = src.row(first + r);
            rowsOut[r] = base + static_cast<size_t>(r) * plan_.paddedValues;
        }
        plan_.passes->stripToTile(rowsIn, count, src.width, tile_.as<float>());
        plan_.passes->horizontalColumns(tile_.as<float>(), plan_.horizontal.index.data(),
                                        plan_.horizontal.weight.data(), plan_.horizontal.taps, plan_.horizontal.samples,
                                        count, rowsOut);
        ringTag_[slot] = strip;
    }

    const Plan& plan_;
    size_t stripValues_;
    ops::ScratchBuffer tile_;
    ops::ScratchBuffer ring_;
    std::vector<int> ringTag_;
    std::vector<const float*> rows_;
    alignas(64) float block_[kBlock];
};

} // namespace

bool resamplePathSupported(ResamplePath path)
{
    switch (path) {
    case ResamplePath::Baseline:
        return true;
#ifdef PIXMIRA_HAVE_VECTOR_PATHS
    case ResamplePath::Avx2:
        return __builtin_cpu_supports("avx2");
    case ResamplePath::Avx512:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f");
#endif
    default:
        return false;
    }
}

const char* resamplePathName(ResamplePath path)
{
    switch (path) {
    case ResamplePath::Baseline:
        return "SSE2";
    case ResamplePath::Avx2:
        return "AVX2";
    case ResamplePath::Avx512:
        return "AVX-512";
    }
    return "?";
}

void setResamplePath(std::optional<ResamplePath> path)
{
    if (path && !resamplePathSupported(*path))
        throw std::invalid_argument(std::string("ResampleBitmap: this processor cannot run the ") +
                                    resamplePathName(*path) + " path");
    forcedPath.store(path ? static_cast<int>(*path) : -1, std::memory_order_relaxed);
}

ResamplePath activeResamplePath()
{
    const int forced = forcedPath.load(std::memory_order_relaxed);
    if (forced >= 0)
        return static_cast<ResamplePath>(forced);
    if (ops::wideVectorsAllowed() && resamplePathSupported(ResamplePath::Avx512))
        return ResamplePath::Avx512;
    if (resamplePathSupported(ResamplePath::Avx2))
        return ResamplePath::Avx2;
    return ResamplePath::Baseline;
}

void ResampleBitmap(ConstPixelView source, PixelView destination, ResampleKernel kernel, float support,
                    const Progress& progress)
{
    ops::checkView(source, "ResampleBitmap source");
    ops::checkView(destination, "ResampleBitmap destination");
    if (source.width < 1 || source.height < 1)
        throw std::runtime_error("Source bitmap too small");
    if (!std::isfinite(support) || support <= 0.0f)
        throw std::invalid_argument("ResampleBitmap: the support must be a positive number");
    if (ops::viewsOverlap(source, destination))
        throw std::invalid_argument("ResampleBitmap: source and destination overlap");

    ops::FinishGuard finish(progress);
    const int dw = destination.width;
    const int dh = destination.height;
    // Steps as counted for progress: the column weights, the source rows, the
    // row weights and the destination columns.
    const long long total = 2LL * dw + source.height + dh;
    ops::ProgressReporter reporter(progress, total);
    if (destination.empty()) {
        reporter.reach(total);
        return;
    }

    Plan plan;
    plan.source = source;
    plan.destination = destination;
    plan.horizontal = buildWeights(dw, source.width, kernel, support);
    reporter.reach(dw);
    plan.vertical = buildWeights(dh, source.height, kernel, support);
    plan.rowValues = dw * kBytesPerPixel;
    plan.paddedValues = (plan.rowValues + kChunk - 1) / kChunk * kChunk;
    // Destination rows are made in groups of up to kGroup; a smaller group
    // where a group's source rows would span far more strips than one row's
    // (strong reductions), so that the ring stays small.
    constexpr int kGroup = 8;
    const int taps = plan.vertical.taps;
    std::vector<int> firstStrip(static_cast<size_t>(dh)), lastStrip(static_cast<size_t>(dh));
    for (int y = 0; y < dh; ++y) {
        const int32_t* index = plan.vertical.index.data() + static_cast<size_t>(y) * taps;
        firstStrip[static_cast<size_t>(y)] = *std::min_element(index, index + taps) / kStrip;
        lastStrip[static_cast<size_t>(y)] = *std::max_element(index, index + taps) / kStrip;
    }
    // The most strips that any `group` consecutive rows need together.
    const auto spanOf = [&](int group) {
        int span = 1;
        for (int y = 0; y < dh; ++y) {
            const auto end = firstStrip.begin() + std::min(dh, y + group);
            const int lo = *std::min_element(firstStrip.begin() + y, end);
            const int hi = *std::max_element(lastStrip.begin() + y, lastStrip.begin() + std::min(dh, y + group));
            span = std::max(span, hi - lo + 1);
        }
        return span;
    };
    const int rowSpan = spanOf(1);
    plan.groupRows = kGroup;
    int span = spanOf(plan.groupRows);
    while (plan.groupRows > 1 && span > 2 * rowSpan + 2) {
        plan.groupRows /= 2;
        span = spanOf(plan.groupRows);
    }
    plan.ringStrips = span + 1;
    plan.passes = &passesFor(activeResamplePath());

    // The fused passes account for the remaining steps; the last one is
    // reported after every worker has finished.
    const long long base = dw;
    const long long rest = total - dw;
    // Rows go out in chunks on demand, so that a worker that starts late
    // (the other core busy) holds nobody up. A chunk is large enough that
    // the strips it shares with the neighbouring chunk, which both compute,
    // stay a small part of its work. The calling thread reports the rows
    // finished so far.
    const int threads = std::max(1, imagingThreadCount());
    const int chunk = std::max({16, 4 * plan.vertical.taps, dh / (4 * threads)});
    const int chunks = (dh + chunk - 1) / chunk;
    std::atomic<int> finished{0};
    ops::forEachChunk(chunks, [&] {
        auto worker = std::make_shared<ResampleWorker>(plan);
        return [&, worker](int c) {
            const int end = std::min(dh, (c + 1) * chunk);
            for (int y = c * chunk; y < end; y += plan.groupRows) {
                const int count = std::min(plan.groupRows, end - y);
                worker->rows(y, count);
                const int done = finished.fetch_add(count, std::memory_order_relaxed) + count;
                if (reporter.onCallingThread())
                    reporter.reach(base + rest * done / dh - 1);
            }
        };
    });
    reporter.reach(total);
}

} // namespace pixmira
