#include "SliceAlignment.h"

#include "FocusMeasures.h"
#include "imaging/core/ParallelRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace pixmira {

namespace {

constexpr float kUnknown = std::numeric_limits<float>::quiet_NaN();
constexpr int kChunkRows = 32;
// The coarsest level of the pyramid keeps at least this many pixels on its
// short side: fewer hold too little structure to fit three parameters.
constexpr int kCoarsestSide = 24;

struct Level {
    std::vector<float> pixels;
    int width = 0;
    int height = 0;
    int factor = 1; // full-resolution pixels per pixel of this level
    float at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

void gaussianSmooth(std::vector<float>& pixels, int width, int height, double sigma)
{
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<float> kernel(static_cast<std::size_t>(2 * radius + 1));
    float total = 0;
    for (int i = -radius; i <= radius; ++i)
        total += kernel[static_cast<std::size_t>(i + radius)] =
            static_cast<float>(std::exp(-0.5 * i * i / (sigma * sigma)));
    for (float& k : kernel)
        k /= total;
    std::vector<float> across(pixels.size());
    parallelRows(height, 16, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const float* row = pixels.data() + static_cast<std::size_t>(y) * width;
            float* out = across.data() + static_cast<std::size_t>(y) * width;
            for (int x = 0; x < width; ++x) {
                float sum = 0;
                for (int i = -radius; i <= radius; ++i)
                    sum += kernel[static_cast<std::size_t>(i + radius)] * row[std::clamp(x + i, 0, width - 1)];
                out[x] = sum;
            }
        }
    });
    parallelRows(height, 16, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            float* out = pixels.data() + static_cast<std::size_t>(y) * width;
            for (int x = 0; x < width; ++x)
                out[x] = 0;
            for (int i = -radius; i <= radius; ++i) {
                const float k = kernel[static_cast<std::size_t>(i + radius)];
                const float* row = across.data() + static_cast<std::size_t>(std::clamp(y + i, 0, height - 1)) * width;
                for (int x = 0; x < width; ++x)
                    out[x] += k * row[x];
            }
        }
    });
}

Level halved(const Level& level)
{
    Level out;
    out.width = level.width / 2;
    out.height = level.height / 2;
    out.factor = level.factor * 2;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            // A NaN among the four makes the sum NaN: unknown stays unknown.
            out.pixels[static_cast<std::size_t>(y) * out.width + x] =
                0.25f * (level.at(2 * x, 2 * y) + level.at(2 * x + 1, 2 * y) + level.at(2 * x, 2 * y + 1) +
                         level.at(2 * x + 1, 2 * y + 1));
    return out;
}

std::vector<Level> pyramidOf(const AlignmentPicture& picture)
{
    std::vector<Level> levels(1);
    levels[0].pixels = picture.pixels;
    levels[0].width = picture.width;
    levels[0].height = picture.height;
    levels[0].factor = picture.factor;
    while (std::min(levels.back().width, levels.back().height) / 2 >= kCoarsestSide)
        levels.push_back(halved(levels.back()));
    return levels;
}

// Bilinear sample at (x, y) inside [0, width - 1] x [0, height - 1].
float sample(const Level& level, double x, double y)
{
    const int x0 = std::min(static_cast<int>(x), level.width - 2);
    const int y0 = std::min(static_cast<int>(y), level.height - 2);
    const float fx = static_cast<float>(x - x0), fy = static_cast<float>(y - y0);
    const float* top = level.pixels.data() + static_cast<std::size_t>(y0) * level.width + x0;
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

// Gauss-Newton steps on one level until the update is well below a pixel.
void refineOnLevel(const Level& reference, const Level& moving, int fullWidth, int fullHeight, bool finest, Estimate& e)
{
    const int w = reference.width, h = reference.height;
    if (w < 4 || h < 4 || moving.width != w || moving.height != h)
        return;
    const double f = reference.factor;
    const double cx = fullWidth / (2.0 * f) - 0.5, cy = fullHeight / (2.0 * f) - 0.5;
    // Central-difference gradients of the moving picture.
    Level gx = moving, gy = moving;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            gx.pixels[i] = 0.5f * (moving.at(std::min(x + 1, w - 1), y) - moving.at(std::max(x - 1, 0), y));
            gy.pixels[i] = 0.5f * (moving.at(x, std::min(y + 1, h - 1)) - moving.at(x, std::max(y - 1, 0)));
        }
    // On large levels every other pixel of every other row is plenty for
    // four parameters and takes a quarter of the time.
    const int stride = std::int64_t(w) * h > 60000 ? 2 : 1;
    // Coarse levels only need to bring the next one within reach.
    const double enough = finest ? 2e-3 : 1e-2;
    const int chunks = (h + kChunkRows - 1) / kChunkRows;
    for (int iteration = 0; iteration < 20; ++iteration) {
        std::vector<Normal> partial(static_cast<std::size_t>(chunks));
        const Estimate current = e;
        forEachRowChunk(h, kChunkRows, [&](int begin, int end) {
            Normal n;
            for (int v = begin + (stride - begin % stride) % stride; v < end; v += stride)
                for (int u = 0; u < w; u += stride) {
                    const float r0 = reference.at(u, v);
                    if (std::isnan(r0))
                        continue;
                    const double qx = cx + current.scale * (u - cx) + current.tx / f;
                    const double qy = cy + current.scale * (v - cy) + current.ty / f;
                    if (!(qx >= 0 && qy >= 0 && qx <= w - 1 && qy <= h - 1))
                        continue;
                    const double mx = sample(gx, qx, qy), my = sample(gy, qx, qy);
                    const double residual = sample(moving, qx, qy) + current.bias - r0;
                    const double j[4] = {mx * (u - cx) + my * (v - cy), mx, my, 1.0};
                    for (int a = 0; a < 4; ++a) {
                        for (int b = a; b < 4; ++b)
                            n.a[static_cast<std::size_t>(a * 4 + b)] += j[a] * j[b];
                        n.b[static_cast<std::size_t>(a)] += j[a] * residual;
                    }
                    ++n.count;
                }
            partial[static_cast<std::size_t>(begin / kChunkRows)] = n;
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
        const double damping = largest > limit ? limit / largest : 1.0;
        e.scale -= damping * step[0];
        e.tx -= damping * step[1] * f;
        e.ty -= damping * step[2] * f;
        e.bias -= damping * step[3];
        if (largest < enough)
            return;
    }
}

} // namespace

AlignmentPicture makeAlignmentPicture(ConstPixelView picture, int maxSide)
{
    AlignmentPicture out;
    if (picture.empty())
        return out;
    const int longSide = std::max(picture.width, picture.height);
    out.factor = std::max(1, (longSide + maxSide - 1) / std::max(1, maxSide));
    out.fullWidth = picture.width;
    out.fullHeight = picture.height;
    out.width = std::max(1, picture.width / out.factor);
    out.height = std::max(1, picture.height / out.factor);
    out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, 0.0f);
    const int f = out.factor;
    const int usedWidth = std::min(picture.width, out.width * f);
    parallelRows(out.height, 8, [&](int begin, int end) {
        std::vector<int16_t> luma(static_cast<std::size_t>(usedWidth));
        for (int v = begin; v < end; ++v) {
            float* row = out.pixels.data() + static_cast<std::size_t>(v) * out.width;
            int rowsUsed = 0;
            for (int y = v * f; y < std::min(picture.height, (v + 1) * f); ++y, ++rowsUsed) {
                lumaRow10(picture.row(y), usedWidth, luma.data());
                const int16_t* in = luma.data();
                for (int u = 0; u < out.width; ++u, in += f) {
                    int sum = 0;
                    for (int i = 0; i < f; ++i)
                        sum += in[i];
                    row[u] += static_cast<float>(sum);
                }
            }
            const float norm = 1.0f / (4.0f * static_cast<float>(f * std::max(1, rowsUsed)));
            for (int u = 0; u < out.width; ++u)
                row[u] *= norm;
        }
    });
    gaussianSmooth(out.pixels, out.width, out.height, 1.0);
    return out;
}

SliceAlignment estimateAlignment(const AlignmentPicture& reference, const AlignmentPicture& moving,
                                 const SliceAlignment& initial)
{
    if (reference.width != moving.width || reference.height != moving.height ||
        reference.fullWidth != moving.fullWidth || reference.fullHeight != moving.fullHeight)
        throw std::invalid_argument("alignment of pictures of different sizes");
    if (reference.pixels.empty())
        return initial;
    const std::vector<Level> ref = pyramidOf(reference);
    const std::vector<Level> mov = pyramidOf(moving);
    Estimate e{initial.scale, initial.dx, initial.dy, 0.0};
    for (std::size_t level = ref.size(); level-- > 0;)
        refineOnLevel(ref[level], mov[level], reference.fullWidth, reference.fullHeight, level == 0, e);
    if (!std::isfinite(e.scale) || !std::isfinite(e.tx) || !std::isfinite(e.ty) || e.scale < 0.5 || e.scale > 2.0)
        return initial;
    return {e.scale, e.tx, e.ty};
}

AlignmentPicture warpedIntoReference(const AlignmentPicture& moving, const SliceAlignment& a)
{
    AlignmentPicture out = moving;
    if (moving.width < 2 || moving.height < 2)
        return out;
    const double f = moving.factor;
    const double cx = moving.fullWidth / (2.0 * f) - 0.5, cy = moving.fullHeight / (2.0 * f) - 0.5;
    Level source;
    source.pixels = moving.pixels;
    source.width = moving.width;
    source.height = moving.height;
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
