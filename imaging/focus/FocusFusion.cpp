// The method: per-pixel selection of the sharpest slice, streaming.
//
// For every slice, every pixel gets a sharpness score: the energy of the
// luma's Laplacian on the diagonal neighbours (see laplacianSquares) summed
// over a (2r+1)^2 window around it. The fused picture
// keeps, per pixel, the colour of the slice with the highest score so far,
// together with that score. A pyramid fusion would blend detail levels of
// several slices; with slices arriving one at a time it has to keep a float
// pyramid of the result and of the best scores per level (over 5 times the
// picture) and its blends of levels from different slices leave halos around
// bright edges. Selection keeps the pixels as they were taken (no contrast
// lost, no ringing), and the window makes it consistent: a pixel's decision
// rests on its whole neighbourhood, so the choice changes only where the
// relief moves the sharpest slice, not from pixel noise. Where there is no
// texture at all the slices agree anyway and any choice looks the same.
//
// The height of a pixel is the index of its sharpest slice refined between
// slices: the log-scores of the best slice and its two neighbours are fitted
// with a Gaussian (a parabola in the log), whose peak lies within half a
// slice. Where the texture is too weak for a steady decision, the height is
// drawn towards a smooth surface fitted to its better-textured surroundings
// (normalised convolution weighted by the score).
//
// Working set, for pictures of P pixels (one 24-bit picture is 3 P bytes):
//   the slice being read, 3 P (made by the reader);
//   the fused picture, 3 P;
//   per pixel the best score, the previous slice's score and the best
//   slice's index with its sub-slice offset: 3 x 2 bytes, 6 P;
// together 12 P, four pictures, whatever the number of slices. On top come
// per thread rings of a few rows, the alignment's reduced copy of the slice
// (floats, at most kAlignmentSide pixels on its long side: P / 3 bytes on
// 4000 x 3000, with its pyramid and the previous slice's lattice a little
// more) and what the reader needs to decode one file. The height map reuses
// the index plane, and the previous scores are freed before it is smoothed.

#include "FocusFusion.h"

#include "FocusMeasures.h"
#include "FocusSimd.h"
#include "SliceWarp.h"
#include "imaging/core/ParallelRows.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <string>

namespace pixmira {

namespace {

constexpr int kBandRows = 128;
constexpr uint16_t kNoScore = 0xFFFF; // never a score code (those stay below 2^15)
constexpr int kOffsetBits = 5;
constexpr int kOffsetZero = 1 << (kOffsetBits - 1); // offset code of "exactly on the slice"
constexpr uint16_t kOffsetMask = (1 << kOffsetBits) - 1;

inline double energyOfCode(uint16_t code)
{
    return double(std::bit_cast<float>((uint32_t(code) << 13) + (127u << 23))) - 1.0;
}

// What survives from slice to slice, per pixel (see the top of the file).
struct FusionState {
    int width = 0;
    int height = 0;
    Bitmap24 fused;
    std::vector<uint16_t> best;     // score code of the best slice so far
    std::vector<uint16_t> previous; // the previous slice's score, or the one before the best while the best is the last
    std::vector<uint16_t> choice;   // best slice index << kOffsetBits | sub-slice offset code
};

// The squared Laplacian of one row of luma on the diagonal neighbours,
//   g(x-1,y-1) + g(x+1,y-1) + g(x-1,y+1) + g(x+1,y+1) - 4 g(x,y),
// rather than the four nearest: that one responds most to detail at the
// finest pitch, a checkerboard of pixels, which is where resampling a
// slice by a fraction of a pixel changes a picture most (by an amount that
// varies with the fraction across a breathing slice) and where noise lies;
// the diagonal one does not respond to it at all and judges the detail the
// eye sees. On a breathing series of 4000 x 3000 that gave 0.013 dB more
// against the true scene. Edge columns repeat their own value outside the
// picture.
PIXMIRA_FOCUS_SIMD
void laplacianSquares(const int16_t* __restrict above, const int16_t* __restrict row, const int16_t* __restrict below,
                      int w, uint32_t* __restrict out)
{
    if (w == 1) {
        const int l = 2 * above[0] + 2 * below[0] - 4 * row[0];
        out[0] = static_cast<uint32_t>(l * l);
        return;
    }
    for (int x = 1; x < w - 1; ++x) {
        const int l = above[x - 1] + above[x + 1] + below[x - 1] + below[x + 1] - 4 * row[x];
        out[x] = static_cast<uint32_t>(l * l);
    }
    const int first = above[0] + above[1] + below[0] + below[1] - 4 * row[0];
    const int last = above[w - 2] + above[w - 1] + below[w - 2] + below[w - 1] - 4 * row[w - 1];
    out[0] = static_cast<uint32_t>(first * first);
    out[w - 1] = static_cast<uint32_t>(last * last);
}

PIXMIRA_FOCUS_SIMD
void addRow(uint32_t* __restrict sums, const uint32_t* __restrict row, int count)
{
    for (int x = 0; x < count; ++x)
        sums[x] += row[x];
}

PIXMIRA_FOCUS_SIMD
void subtractRow(uint32_t* __restrict sums, const uint32_t* __restrict row, int count)
{
    for (int x = 0; x < count; ++x)
        sums[x] -= row[x];
}

// A score (a non-negative energy) as a 16-bit code that orders like it: the
// bits of the float e + 1 without sign and bias. The exponent lands in the
// top 6 bits and the mantissa's first 10 bits below it, so code / 1024 is
// log2(e + 1), exact at powers of two and within 0.09 between.
// Sums across the window, 2r + 1 columns, from column sums with r zeros
// before the first and after the last: shifted whole rows added, which
// vectorises where a running sum would not.
PIXMIRA_FOCUS_SIMD
void windowAcross(const uint32_t* __restrict columnSums, int r, int count, uint32_t* __restrict out)
{
    for (int x = 0; x < count; ++x)
        out[x] = columnSums[x - r];
    for (int i = -r + 1; i <= r; ++i)
        for (int x = 0; x < count; ++x)
            out[x] += columnSums[x + i];
}

// The window sums stay below 2^31 (at most 121 squares of at most 4080^2),
// so the conversion to float may go through a signed integer, which
// vectorises.
PIXMIRA_FOCUS_SIMD
void scoreCodes(const uint32_t* __restrict energy, int count, uint16_t* __restrict out)
{
    for (int x = 0; x < count; ++x) {
        const float f = static_cast<float>(static_cast<int32_t>(energy[x])) + 1.0f;
        out[x] = static_cast<uint16_t>((std::bit_cast<uint32_t>(f) - (127u << 23)) >> 13);
    }
}

// Sub-slice position of a peak from the log-scores of the slice before, the
// best and the slice after (the codes differ by 1024 per factor of two):
// the vertex of the parabola through them, within half a slice.
inline uint16_t offsetCode(int before, int best, int after)
{
    if (before == kNoScore)
        return kOffsetZero;
    const int a = before - best, c = after - best; // both <= 0
    const int curvature = 2 * (a + c);
    if (curvature >= 0)
        return kOffsetZero;
    const double offset = std::clamp(double(a - c) / curvature, -0.5, 0.5) * (1 << kOffsetBits);
    // Rounded half away from zero, without the library call.
    const int rounded = static_cast<int>(offset < 0 ? offset - 0.5 : offset + 0.5);
    return static_cast<uint16_t>(std::clamp(rounded + kOffsetZero, 0, int(kOffsetMask)));
}

// What the merge of a slice's scores left to do per pixel.
enum MergeMark : uint8_t {
    kKept = 0,   // an earlier slice stays the sharpest
    kBetter = 1, // this slice is the sharpest so far: take its pixel
    kPeak = 2,   // the last slice stays the sharpest: place its peak
};

// Merges the scores of slice k (> 0) into one row of the state, except the
// peaks, which need a division and are few (where the sharpest slice was
// the last one): those are marked, with the previous score left as it was.
// Branch-free so that it vectorises.
PIXMIRA_FOCUS_SIMD
void mergeScores(const uint16_t* __restrict scores, int count, int k, uint16_t* __restrict best,
                 uint16_t* __restrict previous, uint16_t* __restrict choice, uint8_t* __restrict marks)
{
    const uint16_t newChoice = static_cast<uint16_t>(k << kOffsetBits | kOffsetZero);
    const int last = k - 1;
    // Selections by masks (all ones or zero) rather than conditions, which
    // the compiler would turn into branches.
    for (int x = 0; x < count; ++x) {
        const uint16_t score = scores[x], top = best[x], before = previous[x], chosen = choice[x];
        const uint16_t wins = static_cast<uint16_t>(-static_cast<int>(score > top));
        const uint16_t bestWasLast = static_cast<uint16_t>(-static_cast<int>((chosen >> kOffsetBits) == last));
        const uint16_t ifWins = static_cast<uint16_t>((top & bestWasLast) | (before & ~bestWasLast));
        const uint16_t ifNot = static_cast<uint16_t>((before & bestWasLast) | (score & ~bestWasLast));
        previous[x] = static_cast<uint16_t>((ifWins & wins) | (ifNot & ~wins));
        best[x] = std::max(score, top);
        choice[x] = static_cast<uint16_t>((newChoice & wins) | (chosen & ~wins));
        marks[x] = static_cast<uint8_t>((wins & kBetter) | (~wins & bestWasLast & kPeak));
    }
}

// The pixels marked better replace the fused ones; by masks, so that it
// vectorises where a branch per pixel would be mispredicted along every
// edge of the relief.
PIXMIRA_FOCUS_SIMD
void takeBetterPixels(const uint8_t* __restrict marks, const uint8_t* __restrict pixels, int count,
                      uint8_t* __restrict fused)
{
    for (int x = 0; x < count; ++x) {
        const uint8_t take = static_cast<uint8_t>(-static_cast<int>(marks[x] == kBetter));
        for (int c = 0; c < 3; ++c)
            fused[3 * x + c] = static_cast<uint8_t>((pixels[3 * x + c] & take) | (fused[3 * x + c] & ~take));
    }
}

// Scores a chunk of rows of a slice and merges it into the state. The rows
// stream through small rings (pixels, luma, squared Laplacian) and the
// window's column sums are kept running down the chunk, so each row of the
// slice is resampled, converted and differentiated once per chunk and stays
// in cache from the resampling to the merge.
class BandWorker {
public:
    BandWorker(const Bitmap24& slice, const SliceWarp& warp, int radius, int sliceIndex, FusionState& state)
        : slice_(slice), warp_(warp), radius_(radius), k_(sliceIndex), state_(state)
    {
        const std::size_t w = static_cast<std::size_t>(state.width);
        pixels_.resize(static_cast<std::size_t>(pixelRing()) * w * 3);
        pixelRows_.resize(static_cast<std::size_t>(pixelRing()));
        luma_.resize(3 * w);
        laplacian_.resize(static_cast<std::size_t>(laplacianRing()) * w);
        // Padded with zeros on both sides: the window is clipped to the picture.
        columnSums_.resize(w + 2 * static_cast<std::size_t>(radius));
        windowSums_.resize(w);
        scores_.resize(w);
        marks_.resize(w);
        sums_.resize(SliceWarp::scratchSize(state.width));
    }

    void run(int band)
    {
        const int w = state_.width, h = state_.height, r = radius_;
        const int y0 = band * kBandRows, y1 = std::min(h, y0 + kBandRows);
        const int l0 = std::max(0, y0 - r); // first Laplacian row
        const std::size_t uw = static_cast<std::size_t>(w);
        int nextPixels = std::max(0, l0 - 1); // the next row to resample
        int nextLaplacian = l0;
        std::fill(columnSums_.begin(), columnSums_.end(), 0u);
        for (int y = y0; y < y1; ++y) {
            // The window of row y holds Laplacian rows y - r .. y + r, clipped.
            uint32_t* columnSums = columnSums_.data() + r;
            if (y - r - 1 >= l0)
                subtractRow(columnSums, laplacianRow(y - r - 1), w);
            for (; nextLaplacian <= std::min(h - 1, y + r); ++nextLaplacian) {
                const int t = nextLaplacian;
                for (; nextPixels <= std::min(h - 1, t + 1); ++nextPixels) {
                    const int p = nextPixels;
                    uint8_t* buffer = pixels_.data() + static_cast<std::size_t>(p % pixelRing()) * uw * 3;
                    const uint8_t* pixels = warp_.row(slice_, p, buffer, sums_.data());
                    pixelRows_[static_cast<std::size_t>(p % pixelRing())] = pixels;
                    lumaRow10(pixels, w, lumaRow(p));
                }
                uint32_t* out = laplacianRow(t);
                laplacianSquares(lumaRow(std::max(t - 1, 0)), lumaRow(t), lumaRow(std::min(t + 1, h - 1)), w, out);
                addRow(columnSums, out, w);
            }
            windowAcross(columnSums_.data() + r, r, w, windowSums_.data());
            scoreCodes(windowSums_.data(), w, scores_.data());
            merge(y, pixelRows_[static_cast<std::size_t>(y % pixelRing())]);
        }
    }

private:
    // Pixel rows y .. y + r + 1 are alive when row y is merged; luma rows
    // t - 1 .. t + 1 when Laplacian row t is made; Laplacian rows y - r - 1
    // .. y + r while the window moves on to row y (the leaving one first).
    int pixelRing() const { return radius_ + 2; }
    int laplacianRing() const { return 2 * radius_ + 1; }
    int16_t* lumaRow(int y) { return luma_.data() + static_cast<std::size_t>(y % 3) * state_.width; }
    uint32_t* laplacianRow(int y)
    {
        return laplacian_.data() + static_cast<std::size_t>(y % laplacianRing()) * state_.width;
    }

    void merge(int y, const uint8_t* pixels)
    {
        const std::size_t base = static_cast<std::size_t>(y) * static_cast<std::size_t>(state_.width);
        uint16_t* best = state_.best.data() + base;
        uint16_t* previous = state_.previous.data() + base;
        uint16_t* choice = state_.choice.data() + base;
        uint8_t* fused = state_.fused.row(y);
        const int k = k_;
        if (k == 0) {
            std::memcpy(fused, pixels, static_cast<std::size_t>(state_.width) * 3);
            for (int x = 0; x < state_.width; ++x) {
                best[x] = scores_[static_cast<std::size_t>(x)];
                previous[x] = kNoScore;
                choice[x] = kOffsetZero;
            }
            return;
        }
        mergeScores(scores_.data(), state_.width, k, best, previous, choice, marks_.data());
        takeBetterPixels(marks_.data(), pixels, state_.width, fused);
        for (int x = 0; x < state_.width; ++x) {
            if (marks_[static_cast<std::size_t>(x)] == kPeak) {
                const uint16_t score = scores_[static_cast<std::size_t>(x)];
                choice[x] = static_cast<uint16_t>((k - 1) << kOffsetBits | offsetCode(previous[x], best[x], score));
                previous[x] = score;
            }
        }
    }

    const Bitmap24& slice_;
    const SliceWarp& warp_;
    int radius_;
    int k_;
    FusionState& state_;
    std::vector<uint8_t> pixels_;
    std::vector<const uint8_t*> pixelRows_;
    std::vector<int16_t> luma_;
    std::vector<uint32_t> laplacian_;
    std::vector<uint32_t> columnSums_;
    std::vector<uint32_t> windowSums_;
    std::vector<uint16_t> scores_;
    std::vector<uint8_t> marks_;
    std::vector<int32_t> sums_;
};

std::string sliceLabel(const FocusSliceSource& source, int index)
{
    std::string label = "slice " + std::to_string(index + 1) + " of " + std::to_string(source.count);
    if (source.name) {
        const std::string name = source.name(index);
        if (!name.empty())
            label += " (" + name + ")";
    }
    return label;
}

// The height plane from the choices, in place, drawn towards a smooth
// surface where the best score is weak.
void makeHeightMap(FusionState& state, int unitsPerSlice)
{
    const int w = state.width, h = state.height;
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // The typical best score: a pixel far below it has too little texture
    // to say where it is sharp.
    std::vector<uint32_t> histogram(1 << 16);
    for (std::size_t i = 0; i < n; ++i)
        ++histogram[state.best[i]];
    std::size_t seen = 0;
    uint16_t median = 0;
    for (std::size_t code = 0; code < histogram.size(); ++code) {
        seen += histogram[code];
        if (2 * seen >= n) {
            median = static_cast<uint16_t>(code);
            break;
        }
    }
    const double weak = 0.05 * energyOfCode(median) + 1.0;
    const auto heightOf = [&](std::size_t i) {
        const uint16_t c = state.choice[i];
        return double(c >> kOffsetBits) + double(int(c & kOffsetMask) - kOffsetZero) / (1 << kOffsetBits);
    };
    // Normalised convolution on a coarse grid of blocks.
    const int block = std::max(4, (std::max(w, h) + 127) / 128);
    const int gw = (w + block - 1) / block, gh = (h + block - 1) / block;
    std::vector<double> weighted(static_cast<std::size_t>(gw) * gh), weights(weighted.size());
    // A row of blocks per task: each cell is summed in the same order on any
    // number of threads.
    parallelRows(gh, 1, [&](int begin, int end) {
        for (int y = begin * block; y < std::min(h, end * block); ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * w + x;
                const double e = energyOfCode(state.best[i]);
                const std::size_t g = static_cast<std::size_t>(y / block) * gw + static_cast<std::size_t>(x / block);
                weighted[g] += e * heightOf(i);
                weights[g] += e;
            }
    });
    const auto blur = [&](std::vector<double>& grid) {
        constexpr double kernel[5] = {0.0545, 0.2442, 0.4026, 0.2442, 0.0545}; // sigma 1 block
        std::vector<double> tmp(grid.size());
        for (int y = 0; y < gh; ++y)
            for (int x = 0; x < gw; ++x) {
                double s = 0;
                for (int i = -2; i <= 2; ++i)
                    s += kernel[i + 2] * grid[static_cast<std::size_t>(y) * gw + std::clamp(x + i, 0, gw - 1)];
                tmp[static_cast<std::size_t>(y) * gw + x] = s;
            }
        for (int y = 0; y < gh; ++y)
            for (int x = 0; x < gw; ++x) {
                double s = 0;
                for (int i = -2; i <= 2; ++i)
                    s += kernel[i + 2] * tmp[static_cast<std::size_t>(std::clamp(y + i, 0, gh - 1)) * gw + x];
                grid[static_cast<std::size_t>(y) * gw + x] = s;
            }
    };
    blur(weighted);
    blur(weights);
    std::vector<float> smooth(weighted.size());
    for (std::size_t g = 0; g < smooth.size(); ++g)
        smooth[g] = weights[g] > 0 ? static_cast<float>(weighted[g] / weights[g]) : 0.0f;
    const double top = 65535.0;
    // Where each column falls between the grid's columns.
    std::vector<int> columnCell(static_cast<std::size_t>(w));
    std::vector<double> columnFraction(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x) {
        const double gxf = std::clamp((x + 0.5) / block - 0.5, 0.0, gw - 1.0);
        columnCell[static_cast<std::size_t>(x)] = std::min(static_cast<int>(gxf), std::max(0, gw - 2));
        columnFraction[static_cast<std::size_t>(x)] = gxf - columnCell[static_cast<std::size_t>(x)];
    }
    parallelRows(h, 16, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const double gyf = std::clamp((y + 0.5) / block - 0.5, 0.0, gh - 1.0);
            const int gy0 = std::min(static_cast<int>(gyf), std::max(0, gh - 2));
            const int gy1 = std::min(gy0 + 1, gh - 1);
            const double fy = gyf - gy0;
            for (int x = 0; x < w; ++x) {
                const int gx0 = columnCell[static_cast<std::size_t>(x)];
                const int gx1 = std::min(gx0 + 1, gw - 1);
                const double fx = columnFraction[static_cast<std::size_t>(x)];
                const auto at = [&](int gx, int gy) { return double(smooth[static_cast<std::size_t>(gy) * gw + gx]); };
                const double surface = (at(gx0, gy0) * (1 - fx) + at(gx1, gy0) * fx) * (1 - fy) +
                                       (at(gx0, gy1) * (1 - fx) + at(gx1, gy1) * fx) * fy;
                const std::size_t i = static_cast<std::size_t>(y) * w + x;
                const double e = energyOfCode(state.best[i]);
                const double height = (e * heightOf(i) + weak * surface) / (e + weak);
                // Clamped to be positive, rounding is adding a half and truncating.
                state.choice[i] = static_cast<uint16_t>(std::clamp(height * unitsPerSlice + 0.5, 0.0, top));
            }
        }
    });
}

} // namespace

FusionResult fuseFocusSeries(const FocusSliceSource& source, const FusionOptions& options)
{
    struct Finish {
        const Progress& progress;
        ~Finish() { progress.finished(); }
    } finish{options.progress};
    if (source.count <= 0 || !source.read)
        throw FusionError("No pictures to fuse");
    if (source.count > kMaxFusionSlices)
        throw FusionError("Too many pictures to fuse: " + std::to_string(source.count) + " (at most " +
                          std::to_string(kMaxFusionSlices) + ")");
    const int radius = std::clamp(options.windowRadius, 1, 5);
    FusionResult result;
    result.sliceCount = source.count;
    FusionState state;
    SeriesAligner aligner;
    int lastPercent = -1;
    for (int k = 0; k < source.count; ++k) {
        if (options.cancelled && options.cancelled())
            throw FusionCancelled();
        FocusSlice slice;
        try {
            slice = source.read(k);
        } catch (const std::exception& e) {
            throw FusionError(sliceLabel(source, k) + ": " + e.what());
        }
        const Bitmap24& picture = slice.picture;
        if (picture.empty())
            throw FusionError(sliceLabel(source, k) + ": the picture is empty");
        if (k == 0) {
            state.width = picture.width();
            state.height = picture.height();
            const std::size_t n = static_cast<std::size_t>(state.width) * static_cast<std::size_t>(state.height);
            state.fused = Bitmap24(state.width, state.height);
            state.best.resize(n);
            state.previous.resize(n);
            state.choice.resize(n);
            result.pixelSize = slice.pixelSize;
        } else if (picture.width() != state.width || picture.height() != state.height) {
            throw FusionError(sliceLabel(source, k) + " is " + std::to_string(picture.width()) + " x " +
                              std::to_string(picture.height()) + " pixels, the first is " +
                              std::to_string(state.width) + " x " + std::to_string(state.height));
        }
        const SliceAlignment alignment = options.align ? aligner.next(picture.view()) : SliceAlignment{};
        result.alignment.push_back(alignment);
        const SliceWarp warp(alignment, state.width, state.height);
        const int bands = (state.height + kBandRows - 1) / kBandRows;
        forEachChunk(bands, [&]() {
            auto worker = std::make_shared<BandWorker>(picture, warp, radius, k, state);
            return [worker](int band) { worker->run(band); };
        });
        const int percent = static_cast<int>((k + 1) * 95LL / source.count);
        if (percent != lastPercent)
            options.progress.percent(lastPercent = percent);
    }
    // The previous scores are done with; the height map takes the choices'
    // place.
    std::vector<uint16_t>().swap(state.previous);
    result.heightUnitsPerSlice = std::clamp(65535 / std::max(1, source.count - 1), 1, 256);
    makeHeightMap(state, result.heightUnitsPerSlice);
    result.picture = std::move(state.fused);
    result.height = std::move(state.choice);
    options.progress.percent(100);
    return result;
}

Bitmap24 heightPreview(const FusionResult& result)
{
    Bitmap24 preview(result.picture.width(), result.picture.height());
    const double top = std::max(1, result.sliceCount - 1) * double(result.heightUnitsPerSlice);
    for (int y = 0; y < preview.height(); ++y) {
        uint8_t* row = preview.row(y);
        for (int x = 0; x < preview.width(); ++x) {
            const double v =
                result.height[static_cast<std::size_t>(y) * static_cast<std::size_t>(preview.width()) + x] / top;
            const auto grey = static_cast<uint8_t>(std::clamp(std::lround(v * 255.0), 0L, 255L));
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = grey;
        }
    }
    return preview;
}

} // namespace pixmira
