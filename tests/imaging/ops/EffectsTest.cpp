/*
 * Checks convolution, negative and greyscale, and the progress that convolution reports. Several
 * tests run a picture through ApplyConvolution and compare it byte for byte with
 * referenceConvolution, a plain loop version of the same arithmetic, so a change to edge handling,
 * rounding or clamping has to be made in both places. The others compare with values worked out by
 * hand or with a property, such as a flat picture staying flat. Tests that change the imaging
 * thread count set it back to 0 at their end, because the setting outlives the test.
 */
#include "imaging/ops/Effects.h"

#include "OpsTestSupport.h"
#include "imaging/core/Bitmap24.h"
#include "imaging/core/ParallelRows.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace pixmira;
using pixmira::test::flatPicture;
using pixmira::test::noisePicture;

namespace {

// The convolution exactly as described, pixel by pixel.
Bitmap24 referenceConvolution(const Bitmap24& source, const ConvolutionFilter& f, bool red, bool green, bool blue)
{
    if (f.active != 1 || f.divisor == 0)
        return source;
    // Radius codes other than 2 and 3 fall back to radius 1, so code 0 acts like code 1.
    const int r = f.radiusCode == 2 ? 2 : f.radiusCode == 3 ? 3 : 1;
    const int w = source.width(), h = source.height();
    Bitmap24 out(w, h);
    // Pixels are stored blue, green, red, so the switches are put in that order to be indexed by
    // c.
    const bool on[3] = {blue, green, red};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                if (!on[c]) {
                    out.row(y)[3 * x + c] = source.row(y)[3 * x + c];
                    continue;
                }
                long long sum = 0;
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx) {
                        // Within r pixels of an edge, an offset that points towards that edge
                        // changes sign, even if the pixel it names exists. With r = 2 and x = 1,
                        // dx = -1 reads x = 2 and not x = 0.
                        const int sy = ((y < r && dy < 0) || (y > h - 1 - r && dy > 0)) ? -1 : 1;
                        const int sx = ((x < r && dx < 0) || (x > w - 1 - r && dx > 0)) ? -1 : 1;
                        const int px = x + sx * dx, py = y + sy * dy;
                        // On pictures narrower or lower than 2 * r the flipped offset can itself
                        // land outside, and then it counts as black. With w = 3, r = 2 and x = 1,
                        // dx = -2 reads x = 3, which is outside. The weight is still part of the
                        // divisor, so such pixels come out darker.
                        const int value = (px < 0 || px >= w || py < 0 || py >= h) ? 0 : source.row(py)[3 * px + c];
                        // The kernel is always stored as 7 x 7 with its centre at [3][3], so
                        // smaller radii use only the middle of the table.
                        sum += static_cast<long long>(f.kernel[3 + dy][3 + dx]) * value;
                    }
                // The sum is multiplied by the reciprocal in double precision, not divided. The
                // two can differ in the last bit, and the truncation below can turn that into a
                // whole level.
                const double v = sum * (1.0 / f.divisor) + f.bias;
                // The fraction is cut off, not rounded: 183.67 becomes 183. The range is checked
                // first because converting an out-of-range double to a byte is undefined.
                out.row(y)[3 * x + c] = v >= 255 ? 255 : v < 0 ? 0 : static_cast<uint8_t>(v);
            }
    return out;
}

ConvolutionFilter customFilter()
{
    // 7 x 7, a divisor that is not a power of two, a bias and negative weights.
    ConvolutionFilter f;
    f.radiusCode = 3;
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j)
            f.kernel[i][j] = (i * 7 + j) % 5 - 2;
    // The pattern gives weights from -2 to 2 that add up to -2. Raising the centre from 2 to 9
    // makes the total 5, so a flat area of 100 gives 500 / 3 + 17 = 183.67.
    f.kernel[3][3] = 9;
    f.divisor = 3;
    f.bias = 17;
    return f;
}

// Runs the filter out of place into a new bitmap of the same size, with all three channels on
// unless the caller says otherwise.
Bitmap24 convolve(const Bitmap24& source, const ConvolutionFilter& filter, bool red = true, bool green = true,
                  bool blue = true)
{
    Bitmap24 out(source.width(), source.height());
    ApplyConvolution(source.view(), out.view(), filter, red, green, blue);
    return out;
}

} // namespace

TEST(OpsFilters, BlurAndSharpenRecords)
{
    const ConvolutionFilter blur = BlurFilter();
    EXPECT_EQ(blur.active, 1);
    EXPECT_EQ(blur.radiusCode, 2);
    EXPECT_EQ(blur.divisor, 64);
    EXPECT_EQ(blur.bias, 0);
    EXPECT_STREQ(blur.name.data(), "Blur more (Blur linear)");
    const int centre[5] = {2, 6, 8, 6, 2};
    int total = 0;
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j) {
            total += blur.kernel[i][j];
            // The outer ring has to be zero, because radius code 2 reads only the inner 5 x 5
            // weights.
            if (i == 0 || i == 6 || j == 0 || j == 6) {
                EXPECT_EQ(blur.kernel[i][j], 0);
            }
        }
    // The total equals the divisor, which is what keeps the brightness of flat areas unchanged.
    EXPECT_EQ(total, 64);
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(blur.kernel[3][1 + j], centre[j]);

    const ConvolutionFilter sharpen = SharpenFilter();
    EXPECT_EQ(sharpen.radiusCode, 1);
    EXPECT_EQ(sharpen.divisor, 4);
    // A centre of 12 and eight neighbours of -1 add up to 4, the divisor, so sharpening keeps flat
    // areas as well.
    EXPECT_EQ(sharpen.kernel[3][3], 12);
    EXPECT_EQ(sharpen.kernel[2][2], -1);
    EXPECT_EQ(sharpen.kernel[4][3], -1);
    EXPECT_EQ(sharpen.kernel[1][1], 0);
    EXPECT_STREQ(sharpen.name.data(), "Sharpen more (Sharpen linear)");
}

// Every filter on pictures from 1 x 1 up to a size that is split between two
// workers, out of place and in place: identical to the pixel-by-pixel sums.
TEST(OpsApplyConvolution, MatchesTheDirectSums)
{
    ConvolutionFilter zeroRadius = SharpenFilter();
    zeroRadius.radiusCode = 0; // counts as 3 x 3
    const std::pair<const char*, ConvolutionFilter> filters[] = {
        {"blur", BlurFilter()}, {"sharpen", SharpenFilter()}, {"custom", customFilter()}, {"radius0", zeroRadius}};
    const std::pair<int, int> sizes[] = {{1, 1}, {1, 6}, {6, 1},   {2, 2},  {3, 3},    {4, 4},
                                         {5, 5}, {7, 6}, {13, 11}, {64, 9}, {150, 140}};
    for (int threads : {1, 2}) {
        setImagingThreadCount(threads);
        for (const auto& [name, filter] : filters)
            for (auto [w, h] : sizes) {
                const Bitmap24 source = noisePicture(w, h, static_cast<uint32_t>(w * 7 + h));
                const Bitmap24 expected = referenceConvolution(source, filter, true, true, true);
                ASSERT_TRUE(convolve(source, filter) == expected) << name << " " << w << "x" << h;
                // Source and destination are the same memory here, so the filter must not read
                // neighbours that it has already overwritten.
                Bitmap24 inPlace = source;
                ApplyConvolution(inPlace.view(), inPlace.view(), filter, true, true, true);
                ASSERT_TRUE(inPlace == expected) << name << " in place " << w << "x" << h << " threads " << threads;
            }
    }
    setImagingThreadCount(0);
}

TEST(OpsApplyConvolution, ChannelsThatAreOffAreCopied)
{
    const Bitmap24 source = noisePicture(20, 15, 8);
    for (int mask = 0; mask < 8; ++mask) {
        // Bit 0 is red, bit 1 green and bit 2 blue. Mask 5 filters red and blue and copies green,
        // and mask 0 copies the whole picture.
        const bool red = mask & 1, green = mask & 2, blue = mask & 4;
        for (const ConvolutionFilter& filter : {BlurFilter(), SharpenFilter()})
            EXPECT_TRUE(convolve(source, filter, red, green, blue) ==
                        referenceConvolution(source, filter, red, green, blue))
                << mask;
    }
}

TEST(OpsApplyConvolution, InactiveFilterOrZeroDivisorCopies)
{
    const Bitmap24 source = noisePicture(9, 7, 4);
    ConvolutionFilter inactive = BlurFilter();
    // Only the value 1 means active. Using 2 instead of 0 catches a check that accepts just any
    // non-zero value.
    inactive.active = 2;
    ConvolutionFilter noDivisor = SharpenFilter();
    noDivisor.divisor = 0;
    EXPECT_TRUE(convolve(source, inactive) == source);
    EXPECT_TRUE(convolve(source, noDivisor) == source);
}

TEST(OpsApplyConvolution, FlatPicturesStayFlat)
{
    // No side is shorter than 4, twice the blur radius. Below that some mirrored reads fall
    // outside and count as black, and a flat picture would get darker.
    const std::pair<int, int> sizes[] = {{4, 4}, {5, 9}, {37, 4}, {130, 140}};
    const uint8_t colours[][3] = {{0, 0, 0}, {255, 255, 255}, {17, 200, 93}};
    for (auto [w, h] : sizes)
        for (const auto& c : colours)
            for (const ConvolutionFilter& filter : {BlurFilter(), SharpenFilter()}) {
                const Bitmap24 flat = flatPicture(w, h, c[0], c[1], c[2]);
                Bitmap24 picture = flat;
                ApplyConvolution(picture.view(), picture.view(), filter, true, true, true);
                EXPECT_TRUE(picture == flat) << w << "x" << h << " colour " << int(c[1]);
            }
}

TEST(OpsApplyConvolution, SharpenOfOneBrightPixel)
{
    Bitmap24 picture(5, 5);
    // Byte 6 of row 2 is the start of pixel x = 2, the middle of the picture. Its own result is
    // 255 * 12 / 4 = 765, which clamps to 255. The other pixels are expected to be 0, so the test
    // counts on a new bitmap being black.
    std::memset(picture.row(2) + 6, 255, 3);
    ApplyConvolution(picture.view(), picture.view(), SharpenFilter(), true, true, true);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(picture.row(y)[3 * x + 1], x == 2 && y == 2 ? 255 : 0) << x << "," << y; // -63.75 clamps to 0
}

TEST(OpsApplyConvolution, BlurOfOneRowReadsBlackOutside)
{
    const Bitmap24 row = flatPicture(8, 1, 200, 200, 200);
    const Bitmap24 result = convolve(row, BlurFilter());
    // Rows above and below are reflected outside the picture: only the
    // middle row of the kernel (2 6 8 6 2 = 24 of 64) sees the pixels.
    for (int x = 0; x < 8 * 3; ++x)
        EXPECT_EQ(result.row(0)[x], 200 * 24 / 64);
}

TEST(OpsApplyConvolution, WrongSizesAreRefused)
{
    const Bitmap24 source = noisePicture(5, 5, 1);
    Bitmap24 other(5, 4);
    EXPECT_THROW(ApplyConvolution(source.view(), other.view(), BlurFilter(), true, true, true), std::invalid_argument);
    EXPECT_THROW(ApplyNegative(source.view(), other.view()), std::invalid_argument);
}

TEST(OpsApplyConvolution, OverlappingShiftedViewsReadTheOriginal)
{
    Bitmap24 picture = noisePicture(30, 30, 6);
    ConstPixelView source{picture.row(0), 20, 20, picture.stride()};
    // The destination starts 3 rows down and 2 pixels (6 bytes) to the right inside the same
    // buffer, so writing its first pixel changes source pixel (2, 3).
    PixelView destination{picture.row(3) + 6, 20, 20, picture.stride()};
    // This has to be computed before the call, which overwrites part of the source.
    const Bitmap24 expected = referenceConvolution(Bitmap24::copyOf(source), BlurFilter(), true, true, true);
    ApplyConvolution(source, destination, BlurFilter(), true, true, true);
    EXPECT_TRUE(Bitmap24::copyOf(destination) == expected);
}

TEST(OpsPixelEffects, GreyscaleAndNegative)
{
    struct Case {
        uint8_t in[3];
        uint8_t grey;
    };
    // Grey is the mean of the largest and smallest channel, rounded down: 10, 200, 51 gives (200 +
    // 10) / 2 = 105, and pure red gives 127 from 127.5.
    const Case cases[] = {{{0, 0, 255}, 127}, {{255, 255, 255}, 255}, {{0, 0, 0}, 0}, {{10, 200, 51}, 105}};
    Bitmap24 picture(4, 1);
    for (int i = 0; i < 4; ++i)
        std::memcpy(picture.row(0) + 3 * i, cases[i].in, 3);
    Bitmap24 grey(4, 1), negative(4, 1);
    ApplyGreyscale(picture.view(), grey.view());
    ApplyNegative(picture.view(), negative.view());
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(grey.row(0)[3 * i + c], cases[i].grey) << i;
            EXPECT_EQ(negative.row(0)[3 * i + c], 255 - cases[i].in[c]) << i;
        }
}

TEST(OpsPixelEffects, InvariantsOverPictures)
{
    for (auto [w, h] : {std::pair{1, 1}, std::pair{33, 7}, std::pair{50, 3}, std::pair{301, 257}}) {
        const Bitmap24 source = noisePicture(w, h, 3);
        Bitmap24 picture = source;
        ApplyNegative(picture.view(), picture.view());
        // 255 - v never equals v for a whole number, so the negative changes every byte.
        EXPECT_FALSE(picture == source);
        ApplyNegative(picture.view(), picture.view());
        EXPECT_TRUE(picture == source) << "negative twice " << w << "x" << h;

        Bitmap24 grey(w, h), twice(w, h);
        ApplyGreyscale(source.view(), grey.view());
        ApplyGreyscale(grey.view(), twice.view());
        // Once the three channels are equal, (g + g) / 2 gives g again.
        EXPECT_TRUE(grey == twice) << "greyscale is idempotent";
        Bitmap24 inPlace = source;
        ApplyGreyscale(inPlace.view(), inPlace.view());
        EXPECT_TRUE(inPlace == grey) << "greyscale in place " << w << "x" << h;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* s = source.row(y) + 3 * x;
                const uint8_t* g = grey.row(y) + 3 * x;
                const int expected = (std::max({s[0], s[1], s[2]}) + std::min({s[0], s[1], s[2]})) / 2;
                ASSERT_EQ(g[0], expected);
                ASSERT_EQ(g[1], expected);
                ASSERT_EQ(g[2], expected);
            }
    }
}

TEST(OpsEffectsProgress, RowPercentagesRoundedHalfToEven)
{
    for (int threads : {1, 2}) {
        setImagingThreadCount(threads);
        for (int height : {3, 8, 200, 257}) {
            const Bitmap24 source = noisePicture(10, height, 2);
            Bitmap24 out(10, height);
            std::vector<int> values;
            int finished = 0;
            Progress progress{[&](int p) { values.push_back(p); }, [&] { ++finished; }};
            ApplyConvolution(source.view(), out.view(), BlurFilter(), true, true, true, progress);
            ASSERT_FALSE(values.empty());
            EXPECT_EQ(finished, 1);
            // The percentage comes from the zero-based row index, so it starts at 0 and a low
            // picture ends short of 100.
            EXPECT_EQ(values.front(), 0);
            for (size_t i = 1; i < values.size(); ++i)
                EXPECT_LT(values[i - 1], values[i]);
            // Last row's percentage: 2 / 3 -> 67, 7 / 8 -> 88 (87.5 to even),
            // 199 / 200 -> 100 (99.5 to even), 256 / 257 -> 100.
            const int last = height == 3 ? 67 : height == 8 ? 88 : 100;
            EXPECT_EQ(values.back(), last) << height;
            // The full list is compared only for one thread. With two workers the test fixes just
            // the first value, the last value and the rising order.
            if (threads == 1 && height == 8) {
                EXPECT_EQ(values, (std::vector<int>{0, 12, 25, 38, 50, 62, 75, 88})); // 12.5 -> 12, 37.5 -> 38
            }
        }
    }
    setImagingThreadCount(0);
}
