#include "OpsTestSupport.h"
#include "imaging/core/Bitmap24.h"
#include "imaging/core/ParallelRows.h"
#include "imaging/ops/AdjustColours.h"
#include "imaging/ops/OpsSupport.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

using namespace pixmira;
using pixmira::test::noisePicture;

namespace {

// Every byte value in every channel, on an odd width so that rows do not end
// on a vector boundary.
Bitmap24 allValues()
{
    Bitmap24 picture(93, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 93 * 3; ++x)
            picture.row(y)[x] = static_cast<uint8_t>((x * 7 + y * 31) & 0xFF);
    return picture;
}

Bitmap24 pixel(uint8_t blue, uint8_t green, uint8_t red)
{
    return pixmira::test::flatPicture(1, 1, blue, green, red);
}

} // namespace

TEST(OpsShiftColours, ClampsEachChannelSum)
{
    struct Case {
        uint8_t in[3]; // blue, green, red
        int blue, green, red, brightness;
        uint8_t out[3];
    };
    const Case cases[] = {
        {{10, 128, 200}, 0, 0, 100, 0, {10, 128, 255}},  // red 200 + 100 -> 255, others untouched
        {{10, 128, 200}, 0, 0, 0, 255, {255, 255, 255}}, // brightness 255 -> white
        {{10, 128, 200}, 0, 0, 0, -255, {0, 0, 0}},      // brightness -255 -> black
        {{10, 128, 200}, -20, 5, -201, 0, {0, 133, 0}},  // -10 clamps to 0, 200 - 201 clamps to 0
        {{10, 128, 200}, 30, -30, 10, 20, {60, 118, 230}},
        {{0, 255, 7}, 255, -255, 0, 0, {255, 0, 7}},
        {{100, 100, 100}, 2000000000, -2000000000, 0, 2000000000, {255, 100, 255}}, // no overflow
    };
    for (const Case& c : cases) {
        const Bitmap24 source = pixel(c.in[0], c.in[1], c.in[2]);
        Bitmap24 out(1, 1);
        ShiftColours(out.view(), source.view(), c.blue, c.green, c.red, c.brightness);
        EXPECT_EQ(out.row(0)[0], c.out[0]);
        EXPECT_EQ(out.row(0)[1], c.out[1]);
        EXPECT_EQ(out.row(0)[2], c.out[2]);
    }
}

TEST(OpsShiftColours, EveryValueAndInPlace)
{
    const Bitmap24 source = allValues();
    for (auto [b, g, r, l] : {std::array{-255, 255, 0, 0}, std::array{37, -80, 121, -14}, std::array{0, 0, 0, 0}}) {
        Bitmap24 out(source.width() + 5, source.height() + 2); // larger destinations are fine
        ShiftColours(out.view(), source.view(), b, g, r, l);
        Bitmap24 inPlace = source;
        ShiftColours(inPlace.view(), inPlace.view(), b, g, r, l);
        const int shift[3] = {b + l, g + l, r + l};
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width() * 3; ++x) {
                const int expected = std::clamp(source.row(y)[x] + shift[x % 3], 0, 255);
                ASSERT_EQ(out.row(y)[x], expected) << x << "," << y;
                ASSERT_EQ(inPlace.row(y)[x], expected) << x << "," << y;
            }
    }
    Bitmap24 small(5, 5);
    EXPECT_THROW(ShiftColours(small.view(), source.view(), 1, 1, 1, 1), std::invalid_argument);
}

TEST(OpsContrastTable, KnownEntries)
{
    const auto identity = ContrastTable(0);
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(identity[v], v);
    const auto strong = ContrastTable(255);
    EXPECT_EQ(strong[0], 0);
    EXPECT_EQ(strong[255], 255);
    EXPECT_EQ(strong[127], 127);
    EXPECT_EQ(strong[128], 128);
    EXPECT_EQ(strong[100], 73);  // 28 * 255 / 256 = 27.89 -> 27
    EXPECT_EQ(strong[200], 255); // 200 + 71 clamps
    const auto weak = ContrastTable(-255);
    EXPECT_EQ(weak[0], 127);   // 0 + 127
    EXPECT_EQ(weak[255], 129); // 255 - 126
    EXPECT_EQ(weak[127], 127);
    EXPECT_EQ(weak[128], 128);
    const auto mild = ContrastTable(-3);
    EXPECT_EQ(mild[0], 1); // q = -384 / 256 = -1.5 truncated towards zero: -1
}

// The computed contrast equals the table for every contrast and every byte;
// flags pick the channels.
TEST(OpsApplyContrast, EqualsTheTableForEveryContrast)
{
    const Bitmap24 source = allValues();
    for (int threads : {1, 2}) {
        setImagingThreadCount(threads);
        // One thread runs the paths without AVX-512, two the AVX-512 ones
        // (where the processor has them).
        ops::setWideVectorsAllowed(threads == 2);
        for (int contrast = -300; contrast <= 300; contrast += (contrast > -256 && contrast < 256) ? 1 : 44) {
            const auto table = ContrastTable(contrast);
            Bitmap24 out(source.width(), source.height());
            ApplyContrast(out.view(), source.view(), contrast);
            for (int y = 0; y < source.height(); ++y)
                for (int x = 0; x < source.width() * 3; ++x)
                    ASSERT_EQ(out.row(y)[x], table[source.row(y)[x]]) << "contrast " << contrast;
            Bitmap24 inPlace = source;
            ApplyContrast(inPlace.view(), inPlace.view(), contrast);
            ASSERT_TRUE(inPlace == out) << "in place, contrast " << contrast;
        }
    }
    ops::setWideVectorsAllowed(true);
    setImagingThreadCount(0);
}

TEST(OpsApplyContrast, ChannelFlagsAndInPlace)
{
    const Bitmap24 source = noisePicture(31, 5, 12);
    const auto table = ContrastTable(90);
    for (int mask = 0; mask < 8; ++mask) {
        const bool red = mask & 1, green = mask & 2, blue = mask & 4;
        const bool on[3] = {blue, green, red};
        Bitmap24 picture = source;
        ApplyContrast(picture.view(), picture.view(), 90, red, green, blue);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 31 * 3; ++x) {
                const uint8_t v = source.row(y)[x];
                ASSERT_EQ(picture.row(y)[x], on[x % 3] ? table[v] : v) << mask;
            }
    }
    Bitmap24 zero = source;
    ApplyContrast(zero.view(), zero.view(), 0);
    EXPECT_TRUE(zero == source);
}

TEST(OpsApplyAdjustment, ShiftThenContrastAsTheDialogApplies)
{
    const Bitmap24 source = noisePicture(17, 6, 2);
    const AdjustValues cases[] = {{0, 0, 0, 0, 0}, {0, 120, 0, 0, 0}, {30, 0, -10, 5, 0}, {-40, -90, 12, 0, 200}};
    for (const AdjustValues& v : cases) {
        Bitmap24 expected = source;
        if (v.red || v.green || v.blue || v.brightness)
            ShiftColours(expected.view(), source.view(), v.blue, v.green, v.red, v.brightness);
        if (v.contrast)
            ApplyContrast(expected.view(), expected.view(), v.contrast);
        Bitmap24 out(17, 6);
        ApplyAdjustment(out.view(), source.view(), v);
        EXPECT_TRUE(out == expected);
        EXPECT_EQ(v.isIdentity(), out == source);
    }
}
