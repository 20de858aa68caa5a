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

// Runs the three passes along lines of `n` values, `lanes` lines side by side
// (value i of lane l at data[i * stride + l]); edges repeat the end values.
void blurLines(float* data, int n, std::ptrdiff_t stride, int lanes, const BoxPass& b, std::vector<double>& scratch)
{
    const int pad = b.r + 1;
    const std::size_t padded = static_cast<std::size_t>(n + 2 * pad);
    scratch.resize(padded * lanes + lanes);
    double* buf = scratch.data();
    double* sum = buf + padded * lanes;
    for (int pass = 0; pass < 3; ++pass) {
        for (int i = -pad; i < n + pad; ++i) {
            const float* src = data + static_cast<std::ptrdiff_t>(std::clamp(i, 0, n - 1)) * stride;
            double* dst = buf + static_cast<std::size_t>(i + pad) * lanes;
            for (int l = 0; l < lanes; ++l)
                dst[l] = src[l];
        }
        // Window of output i: padded indices i + 1 .. i + 2r + 1, ends i and i + 2r + 2.
        for (int l = 0; l < lanes; ++l)
            sum[l] = 0;
        for (int k = 1; k <= 2 * b.r + 1; ++k)
            for (int l = 0; l < lanes; ++l)
                sum[l] += buf[static_cast<std::size_t>(k) * lanes + l];
        for (int i = 0; i < n; ++i) {
            const double* lo = buf + static_cast<std::size_t>(i) * lanes;
            const double* first = lo + lanes;
            const double* hi = buf + static_cast<std::size_t>(i + 2 * b.r + 2) * lanes;
            float* out = data + static_cast<std::ptrdiff_t>(i) * stride;
            for (int l = 0; l < lanes; ++l) {
                out[l] = static_cast<float>((sum[l] + b.alpha * (lo[l] + hi[l])) * b.norm);
                sum[l] += hi[l] - first[l];
            }
        }
    }
}

void blurPlanes(Planes& p, double sigma)
{
    if (sigma <= 0)
        return;
    const BoxPass b = boxFor(sigma * sigma / 3.0);
    const int w = p.width, h = p.height;
    pixmira::parallelRows(3 * h, 16, [&](int begin, int end) {
        std::vector<double> scratch;
        for (int r = begin; r < end; ++r)
            blurLines(p.v.data() + static_cast<std::size_t>(r) * w, w, 1, 1, b, scratch);
    });
    constexpr int kLanes = 16;
    const int blocksPerPlane = (w + kLanes - 1) / kLanes;
    pixmira::parallelRows(3 * blocksPerPlane, 4, [&](int begin, int end) {
        std::vector<double> scratch;
        for (int k = begin; k < end; ++k) {
            const int c = k / blocksPerPlane, x0 = (k % blocksPerPlane) * kLanes;
            blurLines(p.plane(c) + x0, h, w, std::min(kLanes, w - x0), b, scratch);
        }
    });
}

constexpr double kLevels[] = {0.0, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0, kMaxBlurSigmaPx};

uint8_t toByte(float v)
{
    return static_cast<uint8_t>(std::clamp(static_cast<int>(v + 0.5f), 0, 255));
}

} // namespace

double blurSigmaPixels(double defocusUm, int zoom, double umPerPixel)
{
    // A disc of radius R has a standard deviation of R / 2 along each axis.
    const double radiusUm = std::abs(defocusUm) * apertureSlope(zoom);
    return std::min(radiusUm / 2.0 / umPerPixel, kMaxBlurSigmaPx);
}

void gaussianBlur(pixmira::Bitmap24& picture, double sigma)
{
    if (picture.empty() || sigma <= 0)
        return;
    Planes p;
    toPlanes(picture, p);
    blurPlanes(p, sigma);
    for (int y = 0; y < p.height; ++y) {
        uint8_t* row = picture.row(y);
        for (int c = 0; c < 3; ++c) {
            const float* src = p.plane(c) + static_cast<std::size_t>(y) * p.width;
            for (int x = 0; x < p.width; ++x)
                row[3 * x + c] = toByte(src[x]);
        }
    }
}

void applyDefocus(pixmira::Bitmap24& picture, const SpecimenGeometry& geo, int zoom, const Relief& relief,
                  double focalPlaneUm)
{
    if (picture.empty())
        return;
    const int w = picture.width(), h = picture.height();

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
    std::vector<float> sigma(static_cast<std::size_t>(w) * h);
    float widest = 0;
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
            sigma[static_cast<std::size_t>(y) * w + x] = s;
            widest = std::max(widest, s);
        }
    }

    Planes previous, current;
    toPlanes(picture, previous);
    for (std::size_t k = 1; k < std::size(kLevels) && kLevels[k - 1] < widest; ++k) {
        const double lo = kLevels[k - 1], hi = kLevels[k];
        current = previous;
        blurPlanes(current, std::sqrt(hi * hi - lo * lo));
        const bool last = k + 1 == std::size(kLevels) || hi >= widest;
        pixmira::parallelRows(h, 16, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                uint8_t* row = picture.row(y);
                const float* s = &sigma[static_cast<std::size_t>(y) * w];
                for (int x = 0; x < w; ++x) {
                    if (s[x] <= lo || (s[x] > hi && !last))
                        continue;
                    const float t = std::min(1.0f, static_cast<float>((s[x] - lo) / (hi - lo)));
                    const std::size_t at = static_cast<std::size_t>(y) * w + x;
                    for (int c = 0; c < 3; ++c) {
                        const float a = previous.plane(c)[at], b = current.plane(c)[at];
                        row[3 * x + c] = toByte(a + (b - a) * t);
                    }
                }
            }
        });
        std::swap(previous, current);
    }
}

} // namespace pixmira::wren::sim
