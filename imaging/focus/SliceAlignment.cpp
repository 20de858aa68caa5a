#include "SliceAlignment.h"

#include "FocusMeasures.h"
#include "FocusSimd.h"
#include "imaging/core/ParallelRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

namespace pixmira {

namespace {

constexpr float kUnknown = std::numeric_limits<float>::quiet_NaN();
// The coarsest level of the pyramid keeps at least this many pixels on its
// short side: fewer hold too little structure to fit three parameters.
constexpr int kCoarsestSide = 24;

// One level of a pyramid; its pixels belong to the picture (the finest
// level) or to the pyramid.
struct Level {
    const float* pixels = nullptr;
    int width = 0;
    int height = 0;
    int factor = 1; // full-resolution pixels per pixel of this level
    float at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

struct Pyramid {
    std::vector<std::vector<float>> storage; // of the levels but the finest
    std::vector<Level> levels;               // finest first
};

void halve(const Level& level, std::vector<float>& out)
{
    const int w = level.width / 2, h = level.height / 2;
    out.resize(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            // A NaN among the four makes the sum NaN: unknown stays unknown.
            out[static_cast<std::size_t>(y) * w + x] =
                0.25f * (level.at(2 * x, 2 * y) + level.at(2 * x + 1, 2 * y) + level.at(2 * x, 2 * y + 1) +
                         level.at(2 * x + 1, 2 * y + 1));
}

// The pyramid of a picture, in `pyramid`, whose storage is reused.
void buildPyramid(const AlignmentPicture& picture, Pyramid& pyramid)
{
    pyramid.levels.clear();
    pyramid.levels.push_back({picture.pixels.data(), picture.width, picture.height, picture.factor});
    std::size_t made = 0;
    while (std::min(pyramid.levels.back().width, pyramid.levels.back().height) / 2 >= kCoarsestSide) {
        if (pyramid.storage.size() <= made)
            pyramid.storage.emplace_back();
        const Level finer = pyramid.levels.back();
        halve(finer, pyramid.storage[made]);
        pyramid.levels.push_back({pyramid.storage[made].data(), finer.width / 2, finer.height / 2, finer.factor * 2});
        ++made;
    }
}

// Bilinear sample at (x, y) inside [0, width - 1] x [0, height - 1].
float sample(const Level& level, double x, double y)
{
    const int x0 = std::min(static_cast<int>(x), level.width - 2);
    const int y0 = std::min(static_cast<int>(y), level.height - 2);
    const float fx = static_cast<float>(x - x0), fy = static_cast<float>(y - y0);
    const float* top = level.pixels + static_cast<std::size_t>(y0) * level.width + x0;
    const float* bottom = top + level.width;
    return (top[0] * (1 - fx) + top[1] * fx) * (1 - fy) + (bottom[0] * (1 - fx) + bottom[1] * fx) * fy;
}

struct Normal {
    std::array<double, 16> a{}; // 4 x 4, row-major
    std::array<double, 4> b{};
    long long count = 0;
};

// Solves a x = b by Gaussian elimination with partial pivoting; false when
// the system is singular (a picture without structure).
bool solve4(std::array<double, 16> a, std::array<double, 4> b, std::array<double, 4>& x)
{
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 4; ++row)
            if (std::abs(a[row * 4 + col]) > std::abs(a[pivot * 4 + col]))
                pivot = row;
        if (std::abs(a[pivot * 4 + col]) < 1e-12)
            return false;
        if (pivot != col) {
            for (int k = 0; k < 4; ++k)
                std::swap(a[col * 4 + k], a[pivot * 4 + k]);
            std::swap(b[col], b[pivot]);
        }
        for (int row = col + 1; row < 4; ++row) {
            const double f = a[row * 4 + col] / a[col * 4 + col];
            for (int k = col; k < 4; ++k)
                a[row * 4 + k] -= f * a[col * 4 + k];
            b[row] -= f * b[col];
        }
    }
    for (int row = 3; row >= 0; --row) {
        double sum = b[row];
        for (int k = row + 1; k < 4; ++k)
            sum -= a[row * 4 + k] * x[k];
        x[row] = sum / a[row * 4 + row];
    }
    return true;
}

struct Estimate {
    double scale = 1.0;
    double tx = 0.0; // full-resolution pixels
    double ty = 0.0;
    double bias = 0.0;
};

// The reference's values on one level on a regular lattice of every
// `step`-th pixel across and down, flat and unknown ones NaN. A lattice rather
// than, say, the strongest edge of each block: points picked by the
// reference's own values favour where its noise and blur happen to raise the
// gradient, and that biased the scale by 1e-5 (0.05 dB of the fused picture
// on 4000 x 3000); points picked regardless of the values do not.
void latticePoints(const Level& level, int step, AlignmentReference::Level& out)
{
    out.width = level.width;
    out.height = level.height;
    out.factor = level.factor;
    out.step = step;
    // The outermost pixels have no central difference.
    out.first = std::max(1, step / 2);
    const int w = level.width, h = level.height;
    out.columns = w - 2 >= out.first ? (w - 2 - out.first) / step + 1 : 0;
    const int rows = h - 2 >= out.first ? (h - 2 - out.first) / step + 1 : 0;
    out.values.assign(static_cast<std::size_t>(out.columns) * static_cast<std::size_t>(rows), kUnknown);
    parallelRows(rows, 16, [&](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            const int y = out.first + r * step;
            float* values = out.values.data() + static_cast<std::size_t>(r) * out.columns;
            for (int c = 0; c < out.columns; ++c) {
                const int x = out.first + c * step;
                const float gx = level.at(x + 1, y) - level.at(x - 1, y);
                const float gy = level.at(x, y + 1) - level.at(x, y - 1);
                // NaN (unknown nearby) compares false and stays unknown.
                if (gx * gx + gy * gy > 0)
                    values[c] = level.at(x, y);
            }
        }
    });
}

// At most about this many points per level. The coarser levels only bring
// the estimate within reach of the next, and a few tens of thousands of
// points do that; the finest sets the precision, and its noise falls with
// the number of points: 120 000 left the scale within 1e-5 on 4000 x 3000,
// 330 000 within 4e-6.
constexpr int kPointsOnCoarseLevels = 40000;
constexpr int kPointsOnFinestLevel = 500000;
constexpr int kPointChunk = 2048;

// Gauss-Newton steps on one level until the update is well below a pixel.
void refineOnLevel(const AlignmentReference::Level& reference, const Level& moving, int fullWidth, int fullHeight,
                   bool finest, Estimate& e)
{
    const int w = moving.width, h = moving.height;
    if (w < 4 || h < 4 || reference.width != w || reference.height != h)
        return;
    const double f = moving.factor;
    const double cx = fullWidth / (2.0 * f) - 0.5, cy = fullHeight / (2.0 * f) - 0.5;
    // Coarse levels only need to bring the next one within reach.
    const double enough = finest ? 4e-3 : 1e-2;
    const int count = static_cast<int>(reference.values.size());
    const int chunks = (count + kPointChunk - 1) / kPointChunk;
    for (int iteration = 0; iteration < 20; ++iteration) {
        std::vector<Normal> partial(static_cast<std::size_t>(chunks));
        const Estimate current = e;
        // Sums per fixed chunk of points, added in order: the same on any
        // number of threads.
        forEachRowChunk(count, kPointChunk, [&](int begin, int end) {
            Normal n;
            for (int i = begin; i < end; ++i) {
                const float value = reference.values[static_cast<std::size_t>(i)];
                if (std::isnan(value))
                    continue;
                const double px = reference.first + (i % reference.columns) * reference.step;
                const double py = reference.first + (i / reference.columns) * reference.step;
                const double qx = cx + current.scale * (px - cx) + current.tx / f;
                const double qy = cy + current.scale * (py - cy) + current.ty / f;
                // The gradient is the central difference one pixel either
                // side: five bilinear samples with the same fractions, from
                // the twelve pixels around.
                if (!(qx >= 1 && qy >= 1 && qx < w - 2 && qy < h - 2))
                    continue;
                const int x0 = static_cast<int>(qx), y0 = static_cast<int>(qy);
                const float fx = static_cast<float>(qx - x0), fy = static_cast<float>(qy - y0);
                const float* c0 = moving.pixels + static_cast<std::size_t>(y0) * w + x0;
                const float* c1 = c0 + w;
                const float* up = c0 - w;
                const float* down = c1 + w;
                const auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
                const float left = lerp(lerp(c0[-1], c0[0], fx), lerp(c1[-1], c1[0], fx), fy);
                const float centre = lerp(lerp(c0[0], c0[1], fx), lerp(c1[0], c1[1], fx), fy);
                const float right = lerp(lerp(c0[1], c0[2], fx), lerp(c1[1], c1[2], fx), fy);
                const float above = lerp(lerp(up[0], up[1], fx), lerp(c0[0], c0[1], fx), fy);
                const float below = lerp(lerp(c1[0], c1[1], fx), lerp(down[0], down[1], fx), fy);
                const double mx = 0.5 * (right - left), my = 0.5 * (below - above);
                const double residual = centre + current.bias - value;
                if (std::isnan(residual) || std::isnan(mx) || std::isnan(my))
                    continue;
                const double j[4] = {mx * (px - cx) + my * (py - cy), mx, my, 1.0};
                for (int a = 0; a < 4; ++a) {
                    for (int b = a; b < 4; ++b)
                        n.a[static_cast<std::size_t>(a * 4 + b)] += j[a] * j[b];
                    n.b[static_cast<std::size_t>(a)] += j[a] * residual;
                }
                ++n.count;
            }
            partial[static_cast<std::size_t>(begin / kPointChunk)] = n;
        });
        Normal total;
        for (const Normal& n : partial) {
            for (std::size_t k = 0; k < 16; ++k)
                total.a[k] += n.a[k];
            for (std::size_t k = 0; k < 4; ++k)
                total.b[k] += n.b[k];
            total.count += n.count;
        }
        if (total.count < 16)
            return;
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < a; ++b)
                total.a[static_cast<std::size_t>(a * 4 + b)] = total.a[static_cast<std::size_t>(b * 4 + a)];
        std::array<double, 4> step{};
        if (!solve4(total.a, total.b, step))
            return;
        // Keep a wild step (too little structure at this level) from throwing
        // the estimate off: at most a few pixels per iteration.
        const double radius = 0.5 * std::hypot(double(w), double(h));
        const double limit = 2.0;
        const double largest = std::max({std::abs(step[0]) * radius, std::abs(step[1]), std::abs(step[2])});
        // A start already within a fraction of a pixel of a coarse level's
        // own optimum is within reach of the finer levels, and is better left
        // to them: a coarse level fits its own blur and fewer points, so its
        // optimum lies off the finest one's by a few hundredths of a pixel,
        // and moving there only makes the finest level take more steps back.
        if (!finest && iteration == 0 && largest < 0.25)
            return;
        const double damping = largest > limit ? limit / largest : 1.0;
        e.scale -= damping * step[0];
        e.tx -= damping * step[1] * f;
        e.ty -= damping * step[2] * f;
        e.bias -= damping * step[3];
        if (largest < enough)
            return;
    }
}

// Adds the sums of each run of `factor` luma values to `row`.
PIXMIRA_FOCUS_SIMD
void addReduced(const int16_t* __restrict luma, int factor, int count, float* __restrict row)
{
    if (factor == 2) {
        for (int u = 0; u < count; ++u)
            row[u] += static_cast<float>(luma[2 * u] + luma[2 * u + 1]);
        return;
    }
    for (int u = 0; u < count; ++u, luma += factor) {
        int sum = 0;
        for (int i = 0; i < factor; ++i)
            sum += luma[i];
        row[u] += static_cast<float>(sum);
    }
}

PIXMIRA_FOCUS_SIMD
void addWeighted(const float* __restrict in, float weight, int count, float* __restrict out)
{
    for (int u = 0; u < count; ++u)
        out[u] += weight * in[u];
}

// makeAlignmentPicture into `out`, reusing its memory.
void fillAlignmentPicture(ConstPixelView picture, int maxSide, AlignmentPicture& out)
{
    out.pixels.clear();
    out.width = out.height = 0;
    if (picture.empty())
        return;
    const int longSide = std::max(picture.width, picture.height);
    out.factor = std::max(1, (longSide + maxSide - 1) / std::max(1, maxSide));
    out.fullWidth = picture.width;
    out.fullHeight = picture.height;
    const int w = out.width = std::max(1, picture.width / out.factor);
    const int h = out.height = std::max(1, picture.height / out.factor);
    out.pixels.resize(static_cast<std::size_t>(w) * h);
    const int f = out.factor;
    const int usedWidth = std::min(picture.width, w * f);
    // The reduced luma smoothed with a Gaussian of sigma 1 (radius 3), edges
    // extended. Made in bands of rows, each from its own rows of reduced luma
    // and their neighbours, so no second picture-sized buffer is needed.
    constexpr int kRadius = 3, kBand = 32;
    std::array<float, 2 * kRadius + 1> kernel{};
    float total = 0;
    for (int i = -kRadius; i <= kRadius; ++i)
        total += kernel[static_cast<std::size_t>(i + kRadius)] = static_cast<float>(std::exp(-0.5 * i * i));
    for (float& k : kernel)
        k /= total;
    forEachChunk((h + kBand - 1) / kBand, [&]() {
        struct Scratch {
            std::vector<int16_t> luma;
            std::vector<float> reduced; // one padded row
            std::vector<float> across;  // smoothed across: the band and its neighbour rows
        };
        auto scratch = std::make_shared<Scratch>();
        scratch->luma.resize(static_cast<std::size_t>(usedWidth));
        scratch->reduced.resize(static_cast<std::size_t>(w + 2 * kRadius));
        scratch->across.resize(static_cast<std::size_t>(w) * (kBand + 2 * kRadius));
        return [&, scratch](int band) {
            const int v0 = band * kBand, v1 = std::min(h, v0 + kBand);
            for (int v = v0 - kRadius; v < v1 + kRadius; ++v) {
                const int source = std::clamp(v, 0, h - 1);
                float* row = scratch->reduced.data() + kRadius;
                std::fill(row, row + w, 0.0f);
                int rowsUsed = 0;
                for (int y = source * f; y < std::min(picture.height, (source + 1) * f); ++y, ++rowsUsed) {
                    lumaRow10(picture.row(y), usedWidth, scratch->luma.data());
                    addReduced(scratch->luma.data(), f, w, row);
                }
                const float norm = 1.0f / (4.0f * static_cast<float>(f * std::max(1, rowsUsed)));
                for (int u = 0; u < w; ++u)
                    row[u] *= norm;
                for (int i = 1; i <= kRadius; ++i) {
                    row[-i] = row[0];
                    row[w - 1 + i] = row[w - 1];
                }
                float* smoothed = scratch->across.data() + static_cast<std::size_t>(v - v0 + kRadius) * w;
                std::fill(smoothed, smoothed + w, 0.0f);
                for (int i = -kRadius; i <= kRadius; ++i)
                    addWeighted(row + i, kernel[static_cast<std::size_t>(i + kRadius)], w, smoothed);
            }
            for (int v = v0; v < v1; ++v) {
                float* target = out.pixels.data() + static_cast<std::size_t>(v) * w;
                std::fill(target, target + w, 0.0f);
                for (int i = -kRadius; i <= kRadius; ++i)
                    addWeighted(scratch->across.data() + static_cast<std::size_t>(v - v0 + kRadius + i) * w,
                                kernel[static_cast<std::size_t>(i + kRadius)], w, target);
            }
        };
    });
}

} // namespace

AlignmentPicture makeAlignmentPicture(ConstPixelView picture, int maxSide)
{
    AlignmentPicture out;
    fillAlignmentPicture(picture, maxSide, out);
    return out;
}

namespace {

// The reference made from a picture's pyramid, reusing `reference`'s memory.
void makeReference(const Pyramid& pyramid, int fullWidth, int fullHeight, AlignmentReference& reference)
{
    reference.fullWidth = fullWidth;
    reference.fullHeight = fullHeight;
    reference.levels.resize(pyramid.levels.size());
    for (std::size_t i = 0; i < pyramid.levels.size(); ++i) {
        const Level& level = pyramid.levels[i];
        const double pixels = double(level.width) * level.height;
        const int most = i == 0 ? kPointsOnFinestLevel : kPointsOnCoarseLevels;
        const int step = std::max(1, static_cast<int>(std::ceil(std::sqrt(pixels / most))));
        latticePoints(level, step, reference.levels[i]);
    }
}

SliceAlignment estimateOnPyramid(const AlignmentReference& reference, const Pyramid& pyramid,
                                 const SliceAlignment& initial)
{
    const std::vector<Level>& mov = pyramid.levels;
    if (mov.size() != reference.levels.size() || mov[0].width != reference.levels[0].width ||
        mov[0].height != reference.levels[0].height)
        throw std::invalid_argument("alignment of pictures of different sizes");
    Estimate e{initial.scale, initial.dx, initial.dy, 0.0};
    for (std::size_t level = mov.size(); level-- > 0;)
        refineOnLevel(reference.levels[level], mov[level], reference.fullWidth, reference.fullHeight, level == 0, e);
    if (!std::isfinite(e.scale) || !std::isfinite(e.tx) || !std::isfinite(e.ty) || e.scale < 0.5 || e.scale > 2.0)
        return initial;
    return {e.scale, e.tx, e.ty};
}

} // namespace

AlignmentReference makeAlignmentReference(const AlignmentPicture& picture)
{
    AlignmentReference reference;
    reference.fullWidth = picture.fullWidth;
    reference.fullHeight = picture.fullHeight;
    if (picture.pixels.empty())
        return reference;
    Pyramid pyramid;
    buildPyramid(picture, pyramid);
    makeReference(pyramid, picture.fullWidth, picture.fullHeight, reference);
    return reference;
}

SliceAlignment estimateAlignment(const AlignmentReference& reference, const AlignmentPicture& moving,
                                 const SliceAlignment& initial)
{
    if (reference.fullWidth != moving.fullWidth || reference.fullHeight != moving.fullHeight)
        throw std::invalid_argument("alignment of pictures of different sizes");
    if (reference.levels.empty() || moving.pixels.empty())
        return initial;
    Pyramid pyramid;
    buildPyramid(moving, pyramid);
    return estimateOnPyramid(reference, pyramid, initial);
}

SliceAlignment estimateAlignment(const AlignmentPicture& reference, const AlignmentPicture& moving,
                                 const SliceAlignment& initial)
{
    if (reference.width != moving.width || reference.height != moving.height ||
        reference.fullWidth != moving.fullWidth || reference.fullHeight != moving.fullHeight)
        throw std::invalid_argument("alignment of pictures of different sizes");
    return estimateAlignment(makeAlignmentReference(reference), moving, initial);
}

struct SeriesAligner::Work {
    int maxSide = kAlignmentSide;
    int count = 0;
    AlignmentPicture picture;
    Pyramid pyramid;
    AlignmentReference reference; // of the previous slice
    SliceAlignment last;          // of the previous slice against the first
    SliceAlignment step;          // of the previous slice against the one before
};

SeriesAligner::SeriesAligner(int maxSide) : work_(std::make_unique<Work>())
{
    work_->maxSide = maxSide;
}

SeriesAligner::~SeriesAligner() = default;

SliceAlignment SeriesAligner::next(ConstPixelView slice)
{
    Work& w = *work_;
    if (w.count > 0 && (slice.width != w.reference.fullWidth || slice.height != w.reference.fullHeight))
        throw std::invalid_argument("alignment of pictures of different sizes");
    fillAlignmentPicture(slice, w.maxSide, w.picture);
    SliceAlignment alignment;
    if (!w.picture.pixels.empty()) {
        buildPyramid(w.picture, w.pyramid);
        if (w.count > 0 && !w.reference.levels.empty()) {
            w.step = estimateOnPyramid(w.reference, w.pyramid, w.step);
            alignment = composed(w.last, w.step);
        }
        // The estimate is done with the previous slice's lattice: this
        // slice's takes its memory.
        makeReference(w.pyramid, slice.width, slice.height, w.reference);
    }
    w.reference.fullWidth = slice.width;
    w.reference.fullHeight = slice.height;
    w.last = alignment;
    ++w.count;
    return alignment;
}

SliceAlignment composed(const SliceAlignment& first, const SliceAlignment& second)
{
    return {second.scale * first.scale, second.scale * first.dx + second.dx, second.scale * first.dy + second.dy};
}

AlignmentPicture warpedIntoReference(const AlignmentPicture& moving, const SliceAlignment& a)
{
    AlignmentPicture out = moving;
    if (moving.width < 2 || moving.height < 2)
        return out;
    const double f = moving.factor;
    const double cx = moving.fullWidth / (2.0 * f) - 0.5, cy = moving.fullHeight / (2.0 * f) - 0.5;
    const Level source{moving.pixels.data(), moving.width, moving.height, moving.factor};
    for (int v = 0; v < out.height; ++v)
        for (int u = 0; u < out.width; ++u) {
            const double qx = cx + a.scale * (u - cx) + a.dx / f;
            const double qy = cy + a.scale * (v - cy) + a.dy / f;
            out.pixels[static_cast<std::size_t>(v) * out.width + u] =
                qx >= 0 && qy >= 0 && qx <= moving.width - 1 && qy <= moving.height - 1 ? sample(source, qx, qy)
                                                                                        : kUnknown;
        }
    return out;
}

} // namespace pixmira
