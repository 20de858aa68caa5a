/*
 * Scores how sharp a picture, or a region of it, is as a single number. The colour and grey
 * versions of focusScore clip the region and hand measure a callback that delivers rows of luma on
 * the same 10-bit scale, so the arithmetic exists once for both pixel formats. measure adds up
 * integer sums per chunk of rows and joins them at the end, so the score does not depend on the
 * order in which chunks finish. Input with nothing to measure scores 0.
 */
#include "FocusMeasures.h"

#include "FocusSimd.h"
#include "imaging/core/ParallelRows.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace pixmira {

namespace {

// Rows per chunk handed to a thread: large enough that the two rows of
// neighbourhood converted twice per chunk cost little.
constexpr int kChunkRows = 64;

struct Rect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // [x0, x1) x [y0, y1)
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
};

// Both ends are computed from the unclipped offset, so a region hanging over the left edge loses
// only its outside part: x = -10 with width 30 gives [0, 20). No overlap, or a zero or negative
// size, gives the empty Rect, which measure scores as 0.
Rect clipped(int pictureWidth, int pictureHeight, const std::optional<FocusRegion>& region)
{
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return {};
    if (!region)
        return {0, 0, pictureWidth, pictureHeight};
    Rect r;
    // 64-bit so that huge regions or offsets cannot overflow.
    const auto clamp = [](std::int64_t v, int hi) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, hi)); };
    r.x0 = clamp(region->x, pictureWidth);
    r.y0 = clamp(region->y, pictureHeight);
    r.x1 = clamp(std::int64_t(region->x) + std::max(0, region->width), pictureWidth);
    r.y1 = clamp(std::int64_t(region->y) + std::max(0, region->height), pictureHeight);
    if (r.x1 <= r.x0 || r.y1 <= r.y0)
        return {};
    return r;
}

// Fills `out` with the 10-bit luma of `count` pixels of row y starting at x.
using LumaSource = std::function<void(int y, int x, int count, int16_t* out)>;

// 64-bit because a squared luma value reaches 1020 * 1020 = 1,040,400, so about 2,065 white pixels
// would already overflow 32 bits.
struct Sums {
    std::int64_t a = 0; // sum of grey, or of squared responses
    std::int64_t b = 0; // sum of squared grey
};

// An even brightness ramp gives 0 because the neighbours cancel out; only changes of slope count.
// With luma up to 1020, |l| is at most 4080, so l * l fits an int.
std::int64_t sumOfSquaresLaplacian(const int16_t* above, const int16_t* row, const int16_t* below, int count)
{
    // Plain loop over inner pixels [1, count - 1): the compiler vectorises it.
    std::int64_t sum = 0;
    for (int i = 1; i < count - 1; ++i) {
        const int l = above[i] + below[i] + row[i - 1] + row[i + 1] - 4 * row[i];
        sum += l * l;
    }
    return sum;
}

// Unlike the Laplacian, this responds to plain slopes: a horizontal ramp of one 8-bit level per
// pixel is 4 luma units, so gx = 32, and 1024 / 16 in measure scores 64.
std::int64_t sumOfSquaresSobel(const int16_t* above, const int16_t* row, const int16_t* below, int count)
{
    std::int64_t sum = 0;
    for (int i = 1; i < count - 1; ++i) {
        const int gx = (above[i + 1] + 2 * row[i + 1] + below[i + 1]) - (above[i - 1] + 2 * row[i - 1] + below[i - 1]);
        const int gy = (below[i - 1] + 2 * below[i] + below[i + 1]) - (above[i - 1] + 2 * above[i] + above[i + 1]);
        sum += gx * gx + gy * gy;
    }
    return sum;
}

double measure(const Rect& r, const LumaSource& luma, FocusMeasure kind)
{
    const int w = r.width();
    const int h = r.height();
    if (w <= 0 || h <= 0)
        return 0.0;
    const bool neighbourhood = kind != FocusMeasure::NormalisedVariance;
    if (neighbourhood && (w < 3 || h < 3))
        return 0.0;
    // Output rows: every row of the region, or its inner rows.
    const int firstRow = neighbourhood ? r.y0 + 1 : r.y0;
    // The border rows serve only as neighbours, so pixels outside the region never influence the
    // score. A height of 130 leaves 128 output rows, in 2 chunks.
    const int rows = neighbourhood ? h - 2 : h;
    const int chunks = (rows + kChunkRows - 1) / kChunkRows;
    std::vector<Sums> partial(static_cast<std::size_t>(chunks));
    forEachRowChunk(rows, kChunkRows, [&](int begin, int end) {
        Sums sums;
        if (!neighbourhood) {
            std::vector<int16_t> line(static_cast<std::size_t>(w));
            for (int y = begin; y < end; ++y) {
                luma(firstRow + y, r.x0, w, line.data());
                std::int64_t s1 = 0, s2 = 0;
                for (int i = 0; i < w; ++i) {
                    const int g = line[static_cast<std::size_t>(i)];
                    s1 += g;
                    s2 += g * g;
                }
                sums.a += s1;
                sums.b += s2;
            }
        } else {
            // Three rolling rows of luma.
            std::vector<int16_t> buffer(3 * static_cast<std::size_t>(w));
            int16_t* lines[3] = {buffer.data(), buffer.data() + w, buffer.data() + 2 * w};
            // Each chunk loads its own first two rows, so chunks share no rolling state and can
            // run in parallel.
            luma(firstRow + begin - 1, r.x0, w, lines[0]);
            luma(firstRow + begin, r.x0, w, lines[1]);
            for (int y = begin; y < end; ++y) {
                luma(firstRow + y + 1, r.x0, w, lines[2]);
                sums.a += kind == FocusMeasure::LaplacianEnergy ? sumOfSquaresLaplacian(lines[0], lines[1], lines[2], w)
                                                                : sumOfSquaresSobel(lines[0], lines[1], lines[2], w);
                // Moves the pointers, not the pixels: the oldest row's buffer becomes lines[2],
                // which the next pass overwrites.
                std::rotate(lines, lines + 1, lines + 3);
            }
        }
        // Each chunk writes only its own slot, so no lock is needed. This relies on chunks
        // starting at multiples of kChunkRows.
        partial[static_cast<std::size_t>(begin / kChunkRows)] = sums;
    });
    Sums total;
    for (const Sums& s : partial) {
        total.a += s.a;
        total.b += s.b;
    }
    if (!neighbourhood) {
        // Both sums are exact integers below 2^53, so a flat picture gives
        // exactly mean^2 twice and a variance of exactly 0.
        const double n = double(w) * double(h);
        const double mean = double(total.a) / n;
        // An all-black region has no mean to divide by.
        if (mean <= 0.0)
            return 0.0;
        // The max catches a tiny negative result from rounding. Half black, half grey 200 gives
        // mean 400 and variance 160000, hence a score of 100, as in 8-bit units.
        const double variance = std::max(0.0, double(total.b) / n - mean * mean);
        // 10-bit units: the variance is 16 times and the mean 4 times that of
        // 8-bit grey.
        return variance / mean / 4.0;
    }
    const double inner = double(w - 2) * double(h - 2);
    // Averaged over the inner pixels, so regions of different size compare; 16 is the square of
    // the factor 4 between 10-bit and 8-bit grey.
    return double(total.a) / inner / 16.0;
}

} // namespace

std::string focusMeasureName(FocusMeasure measure)
{
    switch (measure) {
    case FocusMeasure::NormalisedVariance:
        return "normalised-variance";
    case FocusMeasure::LaplacianEnergy:
        return "laplacian-energy";
    case FocusMeasure::Tenengrad:
        return "tenengrad";
    }
    return {};
}

std::optional<FocusMeasure> focusMeasureFromName(std::string_view name)
{
    // Reuses focusMeasureName so the spellings exist once; a new measure must also join this list
    // to be found. The match is exact, including case.
    for (FocusMeasure m : {FocusMeasure::NormalisedVariance, FocusMeasure::LaplacianEnergy, FocusMeasure::Tenengrad})
        if (focusMeasureName(m) == name)
            return m;
    return std::nullopt;
}

PIXMIRA_FOCUS_SIMD
void lumaRow10(const uint8_t* __restrict bgr, int count, int16_t* __restrict out)
{
    for (int i = 0; i < count; ++i) {
        // Blue, green, red order. The weights add up to 256, so white gives 255 * 256 >> 6 = 1020,
        // which fits int16_t.
        const int v = 29 * bgr[3 * i] + 150 * bgr[3 * i + 1] + 77 * bgr[3 * i + 2];
        out[i] = static_cast<int16_t>(v >> 6);
    }
}

double focusScore(ConstPixelView picture, const std::optional<FocusRegion>& region, FocusMeasure kind)
{
    if (picture.data == nullptr)
        return 0.0;
    const Rect r = clipped(picture.width, picture.height, region);
    return measure(
        r, [&picture](int y, int x, int count, int16_t* out) { lumaRow10(picture.row(y) + 3 * x, count, out); }, kind);
}

double focusScore(const Bitmap24& picture, const std::optional<FocusRegion>& region, FocusMeasure kind)
{
    return focusScore(picture.view(), region, kind);
}

double focusScore(GreyView grey, const std::optional<FocusRegion>& region, FocusMeasure kind)
{
    if (grey.data == nullptr)
        return 0.0;
    const Rect r = clipped(grey.width, grey.height, region);
    // Multiplying by 4 matches lumaRow10, where equal channels of value g give exactly 4 * g, so a
    // grey picture scores the same through either path.
    return measure(
        r,
        [&grey](int y, int x, int count, int16_t* out) {
            const uint8_t* row = grey.data + y * grey.stride + x;
            for (int i = 0; i < count; ++i)
                out[i] = static_cast<int16_t>(row[i] * 4);
        },
        kind);
}

} // namespace pixmira
