#include "ResampleBitmap.h"

#include "OpsSupport.h"
#include "imaging/core/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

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
int foldIndex(int j, int n)
{
    while (j < 0 || j >= n)
        j = MirrorIndex(j, n);
    return j;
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
        const int first = static_cast<int>(std::floor(centre - width));
        const int last = static_cast<int>(std::ceil(centre + width));
        auto& list = lists[static_cast<size_t>(i)];
        list.reserve(static_cast<size_t>(last - first + 1));
        for (int j = first; j <= last; ++j) {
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

// Clamps a sum to 0..255 and rounds it to the nearest integer, ties to even:
// adding 2^23 leaves no fraction bits in single precision, so the addition
// itself rounds (in the default round-to-nearest-even mode).
inline uint8_t toByte(float sum)
{
    sum = sum < 0.0f ? 0.0f : sum;
    sum = sum > 255.0f ? 255.0f : sum;
    return static_cast<uint8_t>(static_cast<int>((sum + 8388608.0f) - 8388608.0f));
}

// Source rows are resampled horizontally in strips of kStrip rows: the strip
// is first transposed so that the kStrip pixels of one source column lie next
// to each other, then every destination column is one run of multiply-adds
// over kStrip * 3 contiguous values per weight.
constexpr int kStrip = 16;
constexpr int kStripValues = kStrip * kBytesPerPixel;

// Transposes `rows` source rows (the rest of the strip stays as it is) into
// tile[x * kStripValues + r * 3 + c].
void transposeStrip(const uint8_t* const* rows, int count, int width, uint8_t* tile)
{
    for (int r = 0; r < count; ++r) {
        const uint8_t* src = rows[r];
        uint8_t* dst = tile + r * kBytesPerPixel;
        for (int x = 0; x < width; ++x) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            src += kBytesPerPixel;
            dst += kStripValues;
        }
    }
}

// One destination column of a strip: the sums over the column's weights,
// in list order, each turned into a byte.
PIXMIRA_SIMD_CLONES
void horizontalColumns(const uint8_t* tile, const int32_t* index, const float* weight, int taps, int columns,
                       uint8_t* out /* columns * kStripValues */)
{
    for (int i = 0; i < columns; ++i) {
        float acc[kStripValues];
        for (int k = 0; k < kStripValues; ++k)
            acc[k] = 0.0f;
        for (int e = 0; e < taps; ++e) {
            const uint8_t* col = tile + static_cast<ptrdiff_t>(index[e]) * kStripValues;
            const float w = weight[e];
            for (int k = 0; k < kStripValues; ++k)
                acc[k] = acc[k] + w * static_cast<float>(col[k]);
        }
        for (int k = 0; k < kStripValues; ++k)
            out[k] = toByte(acc[k]);
        index += taps;
        weight += taps;
        out += kStripValues;
    }
}

// One destination row: sums over the row's weighted intermediate rows, in
// list order, for `count` values (a multiple of kChunk).
constexpr int kChunk = 64;

PIXMIRA_SIMD_CLONES
void verticalRow(const uint8_t* const* rows, const float* weight, int taps, int count, uint8_t* out)
{
    for (int x = 0; x < count; x += kChunk) {
        float acc[kChunk];
        for (int k = 0; k < kChunk; ++k)
            acc[k] = 0.0f;
        for (int e = 0; e < taps; ++e) {
            const uint8_t* src = rows[e] + x;
            const float w = weight[e];
            for (int k = 0; k < kChunk; ++k)
                acc[k] = acc[k] + w * static_cast<float>(src[k]);
        }
        for (int k = 0; k < kChunk; ++k)
            out[x + k] = toByte(acc[k]);
    }
}

struct Plan {
    ConstPixelView source;
    PixelView destination;
    WeightTable horizontal;
    WeightTable vertical;
    int rowValues = 0;    // destination width * 3
    int paddedValues = 0; // rowValues rounded up to kChunk
    int ringStrips = 0;   // strips of intermediate rows kept per worker
};

// Resamples destination rows [begin, end). Intermediate rows are made on
// demand, a strip of kStrip source rows at a time, into a small ring that
// stays in cache; a worker recomputes the few strips it shares with its
// neighbour instead of waiting for it.
void resampleRows(const Plan& plan, int begin, int end, ops::ProgressReporter& reporter, long long stepBase,
                  long long stepCount)
{
    const ConstPixelView& src = plan.source;
    const int sourceWidth = src.width;
    const int sourceHeight = src.height;
    const size_t stripBytes = static_cast<size_t>(kStrip) * static_cast<size_t>(plan.paddedValues);

    ops::ScratchBuffer tile(static_cast<size_t>(sourceWidth) * kStripValues);
    ops::ScratchBuffer columns(static_cast<size_t>(plan.horizontal.samples) * kStripValues);
    ops::ScratchBuffer ring(stripBytes * static_cast<size_t>(plan.ringStrips));
    ops::ScratchBuffer lastRow(static_cast<size_t>(plan.paddedValues));
    std::memset(tile.data(), 0, tile.size());
    std::memset(ring.data(), 0, ring.size());
    std::vector<int> ringTag(static_cast<size_t>(plan.ringStrips), -1);

    auto stripRow = [&](int row) {
        const int strip = row / kStrip;
        const size_t slot = static_cast<size_t>(strip % plan.ringStrips);
        return ring.data() + slot * stripBytes + static_cast<size_t>(row % kStrip) * plan.paddedValues;
    };
    auto makeStrip = [&](int strip) {
        const size_t slot = static_cast<size_t>(strip % plan.ringStrips);
        if (ringTag[slot] == strip)
            return;
        const int first = strip * kStrip;
        const int count = std::min(kStrip, sourceHeight - first);
        const uint8_t* rows[kStrip];
        for (int r = 0; r < count; ++r)
            rows[r] = src.row(first + r);
        transposeStrip(rows, count, sourceWidth, tile.data());
        horizontalColumns(tile.data(), plan.horizontal.index.data(), plan.horizontal.weight.data(),
                          plan.horizontal.taps, plan.horizontal.samples, columns.data());
        // Scatter the column results back into rows.
        uint8_t* base = ring.data() + slot * stripBytes;
        for (int r = 0; r < count; ++r) {
            uint8_t* out = base + static_cast<size_t>(r) * plan.paddedValues;
            const uint8_t* in = columns.data() + r * kBytesPerPixel;
            for (int i = 0; i < plan.horizontal.samples; ++i) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out += kBytesPerPixel;
                in += kStripValues;
            }
        }
        ringTag[slot] = strip;
    };

    const int taps = plan.vertical.taps;
    std::vector<const uint8_t*> rows(static_cast<size_t>(taps));
    const int fullValues = plan.rowValues / kChunk * kChunk;
    for (int y = begin; y < end; ++y) {
        const int32_t* index = plan.vertical.index.data() + static_cast<size_t>(y) * taps;
        const float* weight = plan.vertical.weight.data() + static_cast<size_t>(y) * taps;
        const int lo = *std::min_element(index, index + taps) / kStrip;
        const int hi = *std::max_element(index, index + taps) / kStrip;
        for (int s = lo; s <= hi; ++s)
            makeStrip(s);
        for (int e = 0; e < taps; ++e)
            rows[static_cast<size_t>(e)] = stripRow(index[e]);

        uint8_t* out = plan.destination.row(y);
        if (fullValues > 0)
            verticalRow(rows.data(), weight, taps, fullValues, out);
        if (fullValues < plan.rowValues) {
            // The last partial chunk goes through a padded row buffer.
            for (int e = 0; e < taps; ++e)
                rows[static_cast<size_t>(e)] += fullValues;
            verticalRow(rows.data(), weight, taps, kChunk, lastRow.data());
            std::memcpy(out + fullValues, lastRow.data(), static_cast<size_t>(plan.rowValues - fullValues));
        }
        if (reporter.onCallingThread())
            reporter.reach(stepBase + stepCount * (y - begin + 1) / std::max(1, end - begin) - 1);
    }
}

} // namespace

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
    int span = 1;
    for (int y = 0; y < dh; ++y) {
        const int32_t* index = plan.vertical.index.data() + static_cast<size_t>(y) * plan.vertical.taps;
        const int lo = *std::min_element(index, index + plan.vertical.taps) / kStrip;
        const int hi = *std::max_element(index, index + plan.vertical.taps) / kStrip;
        span = std::max(span, hi - lo + 1);
    }
    plan.ringStrips = span + 1;

    // The fused passes account for the remaining steps; the last one is
    // reported after every worker has finished.
    const long long base = dw;
    const long long rest = total - dw;
    // Rows per worker: enough that the strips shared at a boundary stay a
    // small part of the work.
    const int grain = std::max(16, 4 * plan.vertical.taps);
    parallelRows(dh, grain, [&](int begin, int end) { resampleRows(plan, begin, end, reporter, base, rest); });
    reporter.reach(total);
}

} // namespace pixmira
