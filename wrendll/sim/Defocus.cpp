#include "wrendll/sim/Defocus.h"

#include "imaging/core/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pixmira::wren::sim {

namespace {

// One pass of an extended box filter: weight 1 on [-r, r], alpha at +-(r+1),
// normalised. Three passes approach a Gaussian of three times the variance.
struct BoxPass {
    int r = 0;
    double alpha = 0;
    double norm = 1;
};

BoxPass boxFor(double variance)
{
    BoxPass b;
    b.r = static_cast<int>(std::floor((std::sqrt(12.0 * variance + 1.0) - 1.0) / 2.0));
    const double r = b.r;
    b.alpha = (2 * r + 1) * (r * (r + 1) - 3 * variance) / (6 * (variance - (r + 1) * (r + 1)));
    b.norm = 1.0 / (2 * r + 1 + 2 * b.alpha);
    return b;
}

// Planar float copy of a picture: blue, green, red planes of width x height.
struct Planes {
    int width = 0, height = 0;
    std::vector<float> v;
    float* plane(int c) { return v.data() + static_cast<std::size_t>(c) * width * height; }
    const float* plane(int c) const { return v.data() + static_cast<std::size_t>(c) * width * height; }
};

void toPlanes(const pixmira::Bitmap24& in, Planes& p)
{
    p.width = in.width();
    p.height = in.height();
    p.v.resize(static_cast<std::size_t>(3) * p.width * p.height);
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* row = in.row(y);
        for (int c = 0; c < 3; ++c) {
            float* dst = p.plane(c) + static_cast<std::size_t>(y) * p.width;
            for (int x = 0; x < p.width; ++x)
                dst[x] = row[3 * x + c];
        }
    }
}

constexpr int kMaxLanes = 16;

// Runs the three passes along lines of `n` values, `lanes` lines side by side:
// value i of lane l at data[i * step + l * laneStride]. The lines are gathered
// once into a buffer where the lanes lie next to each other, so that each step
// works on a vector whether the lines are columns or rows; the passes run
// there and the result goes back once. Edges repeat the end values.
void blurLines(float* data, int n, std::ptrdiff_t step, std::ptrdiff_t laneStride, int lanes, const BoxPass& b,
               std::vector<float>& scratch)
{
    const int pad = b.r + 1;
    const std::size_t padded = static_cast<std::size_t>(n + 2 * pad);
    scratch.resize(2 * padded * lanes);
    float* in = scratch.data();
    float* out = in + padded * lanes;
    const auto at = [lanes](float* buf, int i) { return buf + static_cast<std::ptrdiff_t>(i) * lanes; };
    const auto repeatEnds = [&](float* buf) {
        for (int i = 0; i < pad; ++i)
            for (int l = 0; l < lanes; ++l) {
                at(buf, i)[l] = at(buf, pad)[l];
                at(buf, pad + n + i)[l] = at(buf, pad + n - 1)[l];
            }
    };
    for (int i = 0; i < n; ++i) {
        const float* src = data + static_cast<std::ptrdiff_t>(i) * step;
        float* dst = at(in, i + pad);
        for (int l = 0; l < lanes; ++l)
            dst[l] = src[l * laneStride];
    }
    repeatEnds(in);
    // The window sums stay in double: a float sum that is only ever updated
    // drifts along a line.
    double sum[kMaxLanes];
    for (int pass = 0; pass < 3; ++pass) {
        // Window of output i: padded indices i + 1 .. i + 2r + 1, ends i and i + 2r + 2.
        for (int l = 0; l < lanes; ++l)
            sum[l] = 0;
        for (int k = 1; k <= 2 * b.r + 1; ++k)
            for (int l = 0; l < lanes; ++l)
                sum[l] += at(in, k)[l];
        for (int i = 0; i < n; ++i) {
            const float* lo = at(in, i);
            const float* first = lo + lanes;
            const float* hi = at(in, i + 2 * b.r + 2);
            float* result = at(out, i + pad);
            for (int l = 0; l < lanes; ++l) {
                result[l] = static_cast<float>((sum[l] + b.alpha * (static_cast<double>(lo[l]) + hi[l])) * b.norm);
                sum[l] += static_cast<double>(hi[l]) - first[l];
            }
        }
        repeatEnds(out);
        std::swap(in, out);
    }
    for (int i = 0; i < n; ++i) {
        const float* src = at(in, i + pad);
        float* dst = data + static_cast<std::ptrdiff_t>(i) * step;
        for (int l = 0; l < lanes; ++l)
            dst[l * laneStride] = src[l];
    }
}

// Blurs three planes of width x height stored one after the other: the
// columns kMaxLanes at a time side by side, then the rows the same way.
void blurPlanes(std::vector<float>& v, int width, int height, const BoxPass& b)
{
    const std::size_t plane = static_cast<std::size_t>(width) * height;
    const int columnBlocks = (width + kMaxLanes - 1) / kMaxLanes;
    pixmira::parallelRows(3 * columnBlocks, 4, [&](int begin, int end) {
        std::vector<float> scratch;
        for (int k = begin; k < end; ++k) {
            const int c = k / columnBlocks, x0 = (k % columnBlocks) * kMaxLanes;
            blurLines(v.data() + c * plane + x0, height, width, 1, std::min(kMaxLanes, width - x0), b, scratch);
        }
    });
    const int rowBlocks = (height + kMaxLanes - 1) / kMaxLanes;
    pixmira::parallelRows(3 * rowBlocks, 4, [&](int begin, int end) {
        std::vector<float> scratch;
        for (int k = begin; k < end; ++k) {
            const int c = k / rowBlocks, y0 = (k % rowBlocks) * kMaxLanes;
            blurLines(v.data() + c * plane + static_cast<std::size_t>(y0) * width, width, 1, width,
                      std::min(kMaxLanes, height - y0), b, scratch);
        }
    });
}

void blurPlanes(Planes& p, double sigma)
{
    if (sigma <= 0)
        return;
    blurPlanes(p.v, p.width, p.height, boxFor(sigma * sigma / 3.0));
}

constexpr double kLevels[] = {0.0, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0, kMaxBlurSigmaPx};

uint8_t toByte(float v)
{
    return static_cast<uint8_t>(std::clamp(static_cast<int>(v + 0.5f), 0, 255));
}

// A wide blur removes all detail finer than a few pixels, so it is computed
// on a picture shrunk by this factor and enlarged again: sigma / factor stays
// at least 2 shrunk pixels.
int reductionFor(double sigma)
{
    int factor = 1;
    while (sigma / (2 * factor) >= 2.0)
        factor *= 2;
    return factor;
}

// Shrunk pixel j stands for the block of pixels j * factor .. (j + 1) *
// factor - 1 and sits at its centre. It takes the pixels around that centre
// with a triangle of `factor` pixels each side: a plain block average would
// move every detail to its block's centre.
struct ShrinkTaps {
    int first = 0;
    std::vector<float> weights;
};

std::vector<ShrinkTaps> shrinkTaps(int fullSize, int shrunkSize, int factor)
{
    std::vector<ShrinkTaps> taps(shrunkSize);
    for (int j = 0; j < shrunkSize; ++j) {
        const double centre = j * factor + (factor - 1) / 2.0;
        const int first = std::max(0, static_cast<int>(std::ceil(centre - factor)));
        const int last = std::min(fullSize - 1, static_cast<int>(std::floor(centre + factor)));
        ShrinkTaps& t = taps[j];
        t.first = first;
        double total = 0;
        for (int i = first; i <= last; ++i) {
            const double w = std::max(0.0, 1.0 - std::abs(i - centre) / factor);
            t.weights.push_back(static_cast<float>(w));
            total += w;
        }
        for (float& w : t.weights)
            w = static_cast<float>(w / total);
    }
    return taps;
}

void shrink(const Planes& in, int factor, Planes& out)
{
    out.width = (in.width + factor - 1) / factor;
    out.height = (in.height + factor - 1) / factor;
    const std::vector<ShrinkTaps> xs = shrinkTaps(in.width, out.width, factor);
    const std::vector<ShrinkTaps> ys = shrinkTaps(in.height, out.height, factor);
    // Along the rows first, into full-height planes of the shrunk width.
    std::vector<float> narrow(static_cast<std::size_t>(3) * out.width * in.height);
    pixmira::parallelRows(3 * in.height, 16, [&](int begin, int end) {
        for (int k = begin; k < end; ++k) {
            const float* src = in.v.data() + static_cast<std::size_t>(k) * in.width;
            float* dst = narrow.data() + static_cast<std::size_t>(k) * out.width;
            for (int j = 0; j < out.width; ++j) {
                const ShrinkTaps& t = xs[j];
                float v = 0;
                for (std::size_t i = 0; i < t.weights.size(); ++i)
                    v += t.weights[i] * src[t.first + i];
                dst[j] = v;
            }
        }
    });
    out.v.assign(static_cast<std::size_t>(3) * out.width * out.height, 0.0f);
    pixmira::parallelRows(3 * out.height, 8, [&](int begin, int end) {
        for (int k = begin; k < end; ++k) {
            const int c = k / out.height, j = k % out.height;
            const ShrinkTaps& t = ys[j];
            float* dst = out.plane(c) + static_cast<std::size_t>(j) * out.width;
            for (std::size_t i = 0; i < t.weights.size(); ++i) {
                const float* src = narrow.data() + (static_cast<std::size_t>(c) * in.height + t.first + i) * out.width;
                for (int x = 0; x < out.width; ++x)
                    dst[x] += t.weights[i] * src[x];
            }
        }
    });
}

// Where full-size pixel i falls between the shrunk pixels: block j covers
// pixels j * factor .. (j + 1) * factor - 1, so its centre is at
// j * factor + (factor - 1) / 2.
struct Tap {
    int lo, hi;
    float t;
};

std::vector<Tap> enlargeTaps(int fullSize, int shrunkSize, int factor)
{
    std::vector<Tap> taps(fullSize);
    for (int i = 0; i < fullSize; ++i) {
        const double u = std::clamp((i - (factor - 1) / 2.0) / factor, 0.0, shrunkSize - 1.0);
        const int lo = static_cast<int>(u);
        taps[i] = {lo, std::min(lo + 1, shrunkSize - 1), static_cast<float>(u - lo)};
    }
    return taps;
}

// Bilinear enlargement of `small` to width x height.
void enlarge(const Planes& small, int factor, int width, int height, Planes& out)
{
    out.width = width;
    out.height = height;
    out.v.resize(static_cast<std::size_t>(3) * width * height);
    const std::vector<Tap> xs = enlargeTaps(width, small.width, factor);
    const std::vector<Tap> ys = enlargeTaps(height, small.height, factor);
    const std::size_t smallPlane = static_cast<std::size_t>(small.width) * small.height;
    pixmira::parallelRows(3 * height, 16, [&](int begin, int end) {
        for (int k = begin; k < end; ++k) {
            const int c = k / height, y = k % height;
            const Tap ty = ys[y];
            const float* top = small.v.data() + c * smallPlane + static_cast<std::size_t>(ty.lo) * small.width;
            const float* bottom = small.v.data() + c * smallPlane + static_cast<std::size_t>(ty.hi) * small.width;
            float* dst = out.plane(c) + static_cast<std::size_t>(y) * width;
            for (int x = 0; x < width; ++x) {
                const Tap tx = xs[x];
                const float a = top[tx.lo] + (top[tx.hi] - top[tx.lo]) * tx.t;
                const float b = bottom[tx.lo] + (bottom[tx.hi] - bottom[tx.lo]) * tx.t;
                dst[x] = a + (b - a) * ty.t;
            }
        }
    });
}

// `sharp` blurred by `sigma`, at a reduced size where the blur allows it.
void blurredLevel(const Planes& sharp, double sigma, Planes& out)
{
    const int factor = reductionFor(sigma);
    if (factor == 1) {
        out = sharp;
        blurPlanes(out, sigma);
        return;
    }
    // Shrinking and enlarging (each a triangle of `factor` pixels each side)
    // blur a little themselves; the Gaussian makes up the rest.
    const double own = factor * factor / 3.0;
    Planes small;
    shrink(sharp, factor, small);
    blurPlanes(small, std::sqrt(std::max(sigma * sigma - own, 0.0)) / factor);
    enlarge(small, factor, sharp.width, sharp.height, out);
}

} // namespace

double blurSigmaPixels(double defocusUm, int zoom, double umPerPixel)
{
    // A disc of radius R has a standard deviation of R / 2 along each axis.
    const double radiusUm = std::abs(defocusUm) * apertureSlope(zoom);
    return std::min(radiusUm / 2.0 / umPerPixel, kMaxBlurSigmaPx);
}

namespace {

void fromPlanes(const Planes& p, pixmira::Bitmap24& picture)
{
    const std::size_t plane = static_cast<std::size_t>(p.width) * p.height;
    for (int y = 0; y < p.height; ++y) {
        uint8_t* row = picture.row(y);
        for (int c = 0; c < 3; ++c) {
            const float* src = p.v.data() + c * plane + static_cast<std::size_t>(y) * p.width;
            for (int x = 0; x < p.width; ++x)
                row[3 * x + c] = toByte(src[x]);
        }
    }
}

} // namespace

void gaussianBlur(pixmira::Bitmap24& picture, double sigma)
{
    if (picture.empty() || sigma <= 0)
        return;
    Planes p;
    toPlanes(picture, p);
    blurPlanes(p, sigma);
    fromPlanes(p, picture);
}

void defocusLevelBlur(pixmira::Bitmap24& picture, double sigma)
{
    if (picture.empty() || sigma <= 0)
        return;
    Planes sharp, level;
    toPlanes(picture, sharp);
    blurredLevel(sharp, sigma, level);
    fromPlanes(level, picture);
}

namespace {

constexpr std::size_t kLevelCount = std::size(kLevels);

// The blur width of every pixel of a picture showing the stage under `geo`,
// and which levels the blend needs for them.
struct BlurMap {
    std::vector<float> sigma;
    bool needed[kLevelCount] = {};
};

void mapBlur(int w, int h, const SpecimenGeometry& geo, int zoom, const Relief& relief, double focalPlaneUm,
             BlurMap& map)
{
    // The relief is smooth: its blur width on a grid of 8 pixels, interpolated.
    constexpr int kGrid = 8;
    const int gw = w / kGrid + 2, gh = h / kGrid + 2;
    std::vector<float> grid(static_cast<std::size_t>(gw) * gh);
    for (int j = 0; j < gh; ++j)
        for (int i = 0; i < gw; ++i) {
            const double sx = kScaleCentreUm + (i * kGrid - geo.centreX) * geo.umPerPixel;
            const double sy = (j * kGrid - geo.centreY) * geo.umPerPixel;
            grid[static_cast<std::size_t>(j) * gw + i] =
                static_cast<float>(blurSigmaPixels(relief.heightAt(sx, sy) - focalPlaneUm, zoom, geo.umPerPixel));
        }
    map.sigma.resize(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const int j = y / kGrid;
        const float fy = static_cast<float>(y - j * kGrid) / kGrid;
        for (int x = 0; x < w; ++x) {
            const int i = x / kGrid;
            const float fx = static_cast<float>(x - i * kGrid) / kGrid;
            const float* g = &grid[static_cast<std::size_t>(j) * gw + i];
            const float top = g[0] + (g[1] - g[0]) * fx;
            const float bottom = g[gw] + (g[gw + 1] - g[gw]) * fx;
            const float s = top + (bottom - top) * fy;
            map.sigma[static_cast<std::size_t>(y) * w + x] = s;
        }
    }
    // Only the levels around the widths that occur are made.
    std::fill(std::begin(map.needed), std::end(map.needed), false);
    for (const float s : map.sigma)
        if (s > 0) {
            std::size_t k = 1;
            while (k + 1 < kLevelCount && kLevels[k] < s)
                ++k;
            map.needed[k] = true;
        }
}

// Blends every pixel whose width lies between level k - 1 and level k from
// the two, for each level k the map needs; `level(j)` gives level j (0 the
// sharp picture), valid until the next call.
template <class LevelOf> void blendLevels(pixmira::Bitmap24& picture, const BlurMap& map, LevelOf&& level)
{
    const int w = picture.width(), h = picture.height();
    for (std::size_t k = 1; k < kLevelCount; ++k) {
        if (!map.needed[k])
            continue;
        const double lo = kLevels[k - 1], hi = kLevels[k];
        const std::pair<Planes*, Planes*> levels = level(k);
        const Planes* lower = levels.first;
        const Planes* upper = levels.second;
        const bool last = k + 1 == kLevelCount;
        pixmira::parallelRows(h, 16, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                uint8_t* row = picture.row(y);
                const float* s = &map.sigma[static_cast<std::size_t>(y) * w];
                for (int x = 0; x < w; ++x) {
                    if (s[x] <= lo || (s[x] > hi && !last))
                        continue;
                    const float t = std::min(1.0f, static_cast<float>((s[x] - lo) / (hi - lo)));
                    const std::size_t at = static_cast<std::size_t>(y) * w + x;
                    for (int c = 0; c < 3; ++c) {
                        const float a = lower->plane(c)[at], b = upper->plane(c)[at];
                        row[3 * x + c] = toByte(a + (b - a) * t);
                    }
                }
            }
        });
    }
}

} // namespace

void applyDefocus(pixmira::Bitmap24& picture, const SpecimenGeometry& geo, int zoom, const Relief& relief,
                  double focalPlaneUm)
{
    if (picture.empty())
        return;
    BlurMap map;
    mapBlur(picture.width(), picture.height(), geo, zoom, relief, focalPlaneUm, map);

    // Each level straight from the sharp picture (the filter's cost does not
    // depend on the width); only two are held at a time.
    Planes sharp;
    toPlanes(picture, sharp);
    Planes lower, upper;
    std::size_t upperLevel = 0;
    blendLevels(picture, map, [&](std::size_t k) {
        const double lo = kLevels[k - 1], hi = kLevels[k];
        if (k == 1)
            lower = sharp;
        else if (upperLevel == k - 1)
            std::swap(lower, upper);
        else
            blurredLevel(sharp, lo, lower);
        blurredLevel(sharp, hi, upper);
        upperLevel = k;
        return std::pair<Planes*, Planes*>(&lower, &upper);
    });
}

struct DefocusLevels::Levels {
    pixmira::Bitmap24 sharp;
    Planes planes[kLevelCount]; // level 0 is the sharp picture; empty until needed
};

DefocusLevels::DefocusLevels(const pixmira::Bitmap24& sharp) : levels_(std::make_unique<Levels>())
{
    levels_->sharp = sharp;
    toPlanes(sharp, levels_->planes[0]);
}

DefocusLevels::~DefocusLevels() = default;

void DefocusLevels::render(pixmira::Bitmap24& picture, const SpecimenGeometry& geo, int zoom, const Relief& relief,
                           double focalPlaneUm)
{
    picture = levels_->sharp;
    if (picture.empty())
        return;
    BlurMap map;
    mapBlur(picture.width(), picture.height(), geo, zoom, relief, focalPlaneUm, map);
    Planes* planes = levels_->planes;
    const auto made = [&](std::size_t k) {
        if (planes[k].v.empty())
            blurredLevel(planes[0], kLevels[k], planes[k]);
        return &planes[k];
    };
    blendLevels(picture, map, [&](std::size_t k) { return std::pair<Planes*, Planes*>(made(k - 1), made(k)); });
}

} // namespace pixmira::wren::sim
