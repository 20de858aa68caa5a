#include "app/core/DisplayScaling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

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
                ASSERT_EQ(shown.pixel(x, y), qRgb(255, 128, 10)) << c.width << " " << x << "," << y;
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
        const int value = qBlue(shown.pixel(x, 5));
        EXPECT_NEAR(value, (x % 2 == 0) ? 170 : 85, 1) << x;
    }
}

// Every screen pixel is the mean of the picture area it covers, within the
// rounding of the fixed point: for each count of picture pixels a screen
// pixel spans, from one to many, in every channel.
TEST(DisplayScaling, EveryPixelIsTheMeanOfTheAreaItCovers)
{
    struct Case {
        int width, height, toWidth, toHeight;
    };
    const Case cases[] = {{97, 61, 96, 60}, {97, 61, 50, 40}, {97, 61, 30, 20}, {97, 61, 24, 17},
                          {97, 61, 13, 9},  {97, 61, 1, 1},   {98, 3, 7, 3},    {5, 61, 5, 2}};
    std::mt19937 random(7);
    for (const Case& c : cases) {
        Bitmap24 picture(c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width * 3; ++x)
                picture.row(y)[x] = static_cast<uint8_t>(random());
        const QImage shown = ScaleForDisplay(picture.view(), c.toWidth, c.toHeight);
        ASSERT_EQ(shown.size(), QSize(c.toWidth, c.toHeight));
        // The overlap of [begin, end) with the picture pixel j.
        const auto overlap = [](double begin, double end, int j) {
            return std::max(0.0, std::min<double>(j + 1, end) - std::max<double>(j, begin));
        };
        const double sx = double(c.width) / c.toWidth, sy = double(c.height) / c.toHeight;
        for (int y = 0; y < c.toHeight; ++y)
            for (int x = 0; x < c.toWidth; ++x) {
                double mean[3] = {0, 0, 0};
                for (int j = int(y * sy); j < std::min(c.height, int(std::ceil((y + 1) * sy))); ++j)
                    for (int i = int(x * sx); i < std::min(c.width, int(std::ceil((x + 1) * sx))); ++i) {
                        const double share = overlap(y * sy, (y + 1) * sy, j) * overlap(x * sx, (x + 1) * sx, i);
                        for (int k = 0; k < 3; ++k)
                            mean[k] += share * picture.view().pixel(i, j)[k];
                    }
                const QRgb got = shown.pixel(x, y);
                const int channels[3] = {qBlue(got), qGreen(got), qRed(got)};
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(channels[k], mean[k] / (sx * sy), 1.0)
                        << c.width << "x" << c.height << " to " << c.toWidth << "x" << c.toHeight << " at " << x << ","
                        << y << " channel " << k;
                ASSERT_EQ(qAlpha(got), 255);
            }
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

// Scaled in parts while the picture is decoded: the rows a part covers are
// told exactly, and the parts together give the whole scaling's result.
TEST(DisplayScaling, ScalingInPartsReadsOnlyTheRowsItIsTold)
{
    struct Case {
        int width, height, toWidth, toHeight;
    };
    for (const Case c : {Case{1000, 700, 430, 301}, Case{640, 480, 640, 480}, Case{300, 999, 100, 333}}) {
        Bitmap24 picture(c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width * 3; ++x)
                picture.view().row(y)[x] = static_cast<uint8_t>(x * 7 + y * 13);
        const QImage whole = ScaleForDisplay(picture.view(), c.toWidth, c.toHeight);
        const DisplayScaler scaler(c.width, c.height, c.toWidth, c.toHeight);
        EXPECT_EQ(scaler.rowsWithin(0), 0);
        EXPECT_EQ(scaler.rowsWithin(c.height), scaler.shrinks() ? c.toHeight : 0);
        if (!scaler.shrinks())
            continue;
        // Rows the decoder has not reached yet hold anything.
        Bitmap24 decoding(c.width, c.height);
        QImage parts(c.toWidth, c.toHeight, kDisplayFormat);
        int done = 0;
        for (int decoded = 0; decoded <= c.height; decoded += 16) {
            for (int y = 0; y < c.height; ++y)
                if (y < decoded)
                    std::memcpy(decoding.view().row(y), picture.view().row(y), std::size_t(c.width) * 3);
                else
                    std::memset(decoding.view().row(y), 0xA5, std::size_t(c.width) * 3);
            const int rows = scaler.rowsWithin(decoded);
            ASSERT_GE(rows, done);
            scaler.scaleRows(decoding.view(), parts, done, rows);
            done = rows;
        }
        scaler.scaleRows(picture.view(), parts, done, c.toHeight);
        EXPECT_EQ(parts, whole) << c.width << "x" << c.height;
    }
}
