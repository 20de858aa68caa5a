/*
 * Builds the pictures the focus tests run on and compares results with them. texturedPicture draws
 * a scene from a seeded generator, gaussianBlur softens it, and makeFocusSeries mixes blurred
 * copies according to each pixel's distance from the slice's depth. scaledAboutCentre adds the
 * breathing and later undoes it for the aligned oracle. Each step hands on an 8-bit picture, so
 * rounding loss builds up from step to step, and psnr measures the difference that remains.
 */
#include "FocusTestSupport.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

namespace pixmira::test {

namespace {

// Rounds before clamping. The clamp is needed because grain and bicubic overshoot leave the byte
// range: 260 becomes 255, where a bare cast would give 4.
uint8_t toByte(double v)
{
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

} // namespace

Bitmap24 texturedPicture(int width, int height, uint32_t seed)
{
    // All random values come from this one generator in a fixed order, so an added or moved draw
    // changes everything drawn after it, and with it the pictures the tests' thresholds are used
    // on.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Kept in doubles so that the grain is added before the only rounding. The background ramps
    // start at 70 and stay below 190.
    std::vector<double> planes(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                planes[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
                    70.0 + 60.0 * double(x) / width + 30.0 * c * double(y) / height;
    // Discs of several sizes and colours.
    const int discs = std::max(4, width * height / 120);
    // One disc per 120 pixels, so 96 x 72 gets 57; later discs cover earlier ones. At width 96 the
    // radius runs from 1 to 9.
    for (int i = 0; i < discs; ++i) {
        const double cx = unit(random) * width, cy = unit(random) * height;
        const double r = 1.0 + unit(random) * std::max(2.0, width / 12.0);
        const double colour[3] = {unit(random) * 255, unit(random) * 255, unit(random) * 255};
        for (int y = std::max(0, int(cy - r)); y < std::min(height, int(cy + r) + 1); ++y)
            for (int x = std::max(0, int(cx - r)); x < std::min(width, int(cx + r) + 1); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    for (int c = 0; c < 3; ++c)
                        planes[(static_cast<std::size_t>(y) * width + x) * 3 + c] = colour[c];
    }
    // Fine grain at the pixel scale.
    std::normal_distribution<double> grain(0.0, 18.0);
    Bitmap24 picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // One value for all three channels, so the grain changes brightness and, short of
            // clamping, not colour.
            const double g = grain(random);
            for (int c = 0; c < 3; ++c)
                picture.row(y)[3 * x + c] = toByte(planes[(static_cast<std::size_t>(y) * width + x) * 3 + c] + g);
        }
    return picture;
}

Bitmap24 gaussianBlur(const Bitmap24& picture, double sigma)
{
    // makeFocusSeries asks for sigma 0 at distance 0, which would divide by zero in the kernel.
    if (sigma <= 0.0)
        return picture;
    const int w = picture.width(), h = picture.height();
    // Three sigmas to each side: 0.5 gives radius 2, 4.0 gives 12. Dividing by the total below
    // makes up for the cut tails, so flat areas keep their value.
    const int radius = std::max(1, int(std::ceil(3.0 * sigma)));
    std::vector<double> kernel(static_cast<std::size_t>(2 * radius + 1));
    double total = 0;
    for (int i = -radius; i <= radius; ++i)
        total += kernel[static_cast<std::size_t>(i + radius)] = std::exp(-0.5 * i * i / (sigma * sigma));
    for (double& k : kernel)
        k /= total;
    // A Gaussian separates into a pass along rows and one along columns. The first pass stays in
    // doubles, so rounding happens once, at the end.
    std::vector<double> across(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int i = -radius; i <= radius; ++i)
                    sum += kernel[static_cast<std::size_t>(i + radius)] *
                           picture.row(y)[3 * std::clamp(x + i, 0, w - 1) + c];
                across[(static_cast<std::size_t>(y) * w + x) * 3 + c] = sum;
            }
    Bitmap24 out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int i = -radius; i <= radius; ++i)
                    sum += kernel[static_cast<std::size_t>(i + radius)] *
                           across[(static_cast<std::size_t>(std::clamp(y + i, 0, h - 1)) * w + x) * 3 + c];
                out.row(y)[3 * x + c] = toByte(sum);
            }
    return out;
}

Bitmap24 scaledAboutCentre(const Bitmap24& picture, double scale)
{
    const int w = picture.width(), h = picture.height();
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    // Cubic convolution weights: 1 at distance 0, and 0 at 1, 2 and beyond, so scale 1 returns the
    // picture unchanged. Halfway between pixels the four weights are -0.0625, 0.5625, 0.5625 and
    // -0.0625; the negative ones cause overshoot at edges.
    const auto keys = [](double d) {
        d = std::abs(d);
        return d < 1 ? (1.5 * d - 2.5) * d * d + 1 : d < 2 ? ((-0.5 * d + 2.5) * d - 4) * d + 2 : 0.0;
    };
    Bitmap24 out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The output pixel shows the content at (x, y) of a picture
            // magnified by `scale`: its source lies nearer the centre.
            const double sx = cx + (x - cx) / scale, sy = cy + (y - cy) / scale;
            // Below scale 1 the source can lie outside the picture. There floor takes -0.3 to -1,
            // where a cast alone would give 0 and shift the 4 x 4 neighbourhood.
            const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                for (int j = -1; j <= 2; ++j)
                    for (int i = -1; i <= 2; ++i)
                        v += keys(sx - (x0 + i)) * keys(sy - (y0 + j)) *
                             picture.row(std::clamp(y0 + j, 0, h - 1))[3 * std::clamp(x0 + i, 0, w - 1) + c];
                out.row(y)[3 * x + c] = toByte(v);
            }
        }
    return out;
}

FocusSeries makeFocusSeries(int width, int height, int sliceCount, double blurPerStep, double breathing, uint32_t seed,
                            const std::function<void(Bitmap24&)>& editScene)
{
    // Without a slice, top would be -1 and the clamp of the heights would get a lower bound above
    // its upper one.
    if (sliceCount < 1)
        throw std::invalid_argument("a focus series needs a slice");
    FocusSeries series;
    // Optics pass no detail finer than about a pixel; a scene sampled with
    // a little blur also survives the resampling that breathing needs.
    series.truth = gaussianBlur(texturedPicture(width, height, seed), 0.6);
    // Runs after the softening blur, so edges drawn by the edit stay hard in the truth.
    if (editScene)
        editScene(series.truth);
    series.height.resize(static_cast<std::size_t>(width) * height);
    const double top = sliceCount - 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A tilt plus a bump: every slice is in focus somewhere.
            const double u = double(x) / width, v = double(y) / height;
            const double bump = std::exp(-((u - 0.6) * (u - 0.6) + (v - 0.4) * (v - 0.4)) / 0.05);
            series.height[static_cast<std::size_t>(y) * width + x] =
                static_cast<float>(std::clamp(top * (0.15 + 0.55 * u + 0.3 * bump), 0.0, top));
        }
    // The truth blurred by every whole distance up to the deepest one.
    std::vector<Bitmap24> blurred;
    // One more than the largest distance, sliceCount - 1, because the mixing below also reads
    // entry d0 + 1.
    for (int d = 0; d <= sliceCount; ++d)
        blurred.push_back(gaussianBlur(series.truth, d * blurPerStep));
    series.oracle = Bitmap24(width, height);
    for (int k = 0; k < sliceCount; ++k) {
        Bitmap24 slice(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const double h = series.height[static_cast<std::size_t>(y) * width + x];
                const double d = std::abs(h - k);
                // Height 2.3 seen from slice 1 is 1.3 away: 0.7 of blur 1 plus 0.3 of blur 2.
                const int d0 = int(d);
                const double f = d - d0;
                for (int c = 0; c < 3; ++c)
                    slice.row(y)[3 * x + c] = toByte(blurred[static_cast<std::size_t>(d0)].row(y)[3 * x + c] * (1 - f) +
                                                     blurred[static_cast<std::size_t>(d0 + 1)].row(y)[3 * x + c] * f);
                // Heights lie between 0 and the last slice, so exactly one k matches each pixel.
                // The copy must come before the scaling below, as the oracle is unscaled.
                if (std::lround(h) == k)
                    std::copy_n(slice.row(y) + 3 * x, 3, series.oracle.row(y) + 3 * x);
            }
        if (breathing != 0.0)
            slice = scaledAboutCentre(slice, 1.0 + breathing * k);
        series.slices.push_back(std::move(slice));
    }
    series.alignedOracle = series.oracle;
    if (breathing != 0.0) {
        for (int k = 0; k < sliceCount; ++k) {
            const Bitmap24 back =
                scaledAboutCentre(series.slices[static_cast<std::size_t>(k)], 1.0 / (1.0 + breathing * k));
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (std::lround(series.height[static_cast<std::size_t>(y) * width + x]) == k)
                        std::copy_n(back.row(y) + 3 * x, 3, series.alignedOracle.row(y) + 3 * x);
        }
    }
    return series;
}

double psnr(const Bitmap24& a, const Bitmap24& b, int margin)
{
    if (a.width() != b.width() || a.height() != b.height())
        throw std::invalid_argument("psnr of pictures of different sizes");
    double sum = 0;
    long long n = 0;
    for (int y = margin; y < a.height() - margin; ++y)
        for (int x = 3 * margin; x < 3 * (a.width() - margin); ++x) {
            const double d = double(a.row(y)[x]) - b.row(y)[x];
            sum += d * d;
            ++n;
        }
    // Equal pictures would divide by zero, so they get a fixed 99; so does a margin that leaves no
    // pixels to compare. For scale, a mean squared error of 1 gives about 48.1 dB.
    if (n == 0 || sum == 0)
        return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

} // namespace pixmira::test
