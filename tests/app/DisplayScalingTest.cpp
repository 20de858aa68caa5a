#include "app/core/DisplayScaling.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace pixmira;

TEST(DisplayScaling, AreaAverageKeepsFlatAreasAndBrightness)
{
    struct Case {
        int width, height, toWidth, toHeight;
    };
    const Case cases[] = {{4000, 3000, 1900, 1425}, {7, 5, 3, 2}, {100, 100, 100, 100}, {99, 31, 1, 1}};
    for (const Case& c : cases) {
        Bitmap24 flat(c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                uint8_t* p = flat.view().pixel(x, y);
                p[0] = 10;
                p[1] = 128;
                p[2] = 255;
            }
        const QImage shown = ScaleForDisplay(flat.view(), c.toWidth, c.toHeight);
        ASSERT_EQ(shown.width(), c.toWidth);
        for (int y = 0; y < c.toHeight; ++y)
            for (int x = 0; x < c.toWidth; ++x) {
                const uchar* p = shown.constScanLine(y) + 3 * x;
                ASSERT_EQ(p[0], 10) << c.width << " " << x << "," << y;
                ASSERT_EQ(p[1], 128);
                ASSERT_EQ(p[2], 255);
            }
    }
}

TEST(DisplayScaling, FineDetailAveragesInsteadOfAliasing)
{
    // One-pixel black and white stripes shrunk by 3: every screen pixel is the
    // mean of its area, never a stripe picked at random.
    Bitmap24 stripes(300, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 300; x += 2)
            std::memset(stripes.view().pixel(x, y), 255, 3);
    const QImage shown = ScaleForDisplay(stripes.view(), 100, 10);
    for (int x = 0; x < 100; ++x) {
        const int value = shown.constScanLine(5)[3 * x];
        EXPECT_NEAR(value, (x % 2 == 0) ? 170 : 85, 1) << x;
    }
}

TEST(DisplayScaling, RedoingTheChangedRowsGivesTheWholeScalingsResult)
{
    Bitmap24 picture(1000, 700);
    for (int y = 0; y < 700; ++y)
        for (int x = 0; x < 1000; ++x)
            picture.view().pixel(x, y)[1] = static_cast<uint8_t>(x + y);
    QImage shown = ScaleForDisplay(picture.view(), 430, 301);
    // A stroke changes a band of the picture; only the rows it covers are redone.
    for (int y = 300; y < 340; ++y)
        std::memset(picture.view().pixel(100, y), 255, 3 * 500);
    const int first = static_cast<int>(300 * 301.0 / 700) - 1;
    const int end = static_cast<int>(std::ceil(340 * 301.0 / 700)) + 1;
    ScaleRowsForDisplay(picture.view(), shown, first, end);
    EXPECT_EQ(shown, ScaleForDisplay(picture.view(), 430, 301));
}
