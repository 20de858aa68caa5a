// Page arithmetic of printing, checked against numbers worked out by hand.
#include "print/PrintLayout.h"

#include <gtest/gtest.h>

using namespace pixmira;

namespace {

// A printable area of 200 x 275 mm at 600 dpi (24 device pixels per mm).
constexpr PageGeometry kPage{4800, 6600, 600, 600};

PrintLayoutSettings withMargins(PrintMode mode, int margin)
{
    PrintLayoutSettings s;
    s.mode = mode;
    s.marginLeft = s.marginTop = s.marginRight = s.marginBottom = margin;
    return s;
}

} // namespace

TEST(PrintLayout, PixelsPerMillimetreAreRoundedToWholePixels)
{
    struct Case {
        int dpi;
        int expected;
    };
    for (const Case c :
         {Case{600, 24}, Case{300, 12}, Case{1200, 47}, Case{72, 3}, Case{96, 4}, Case{360, 14}, Case{0, 0}})
        EXPECT_EQ(pixelsPerMm(c.dpi), c.expected) << c.dpi << " dpi";
}

TEST(PrintLayout, OriginalSizeThatFitsIsPrintedPixelForPixelAtTheMarginCorner)
{
    // 1000 x 800 pixels at 600 dpi: about 42 x 34 mm.
    const PrintRect r = pictureRect(withMargins(PrintMode::OriginalSize, 10), kPage, 1000, 800, 0);
    EXPECT_EQ(r, (PrintRect{240, 240, 1000, 800}));
}

TEST(PrintLayout, PictureRectangles)
{
    struct Case {
        const char* name;
        PrintMode mode;
        int margin;
        int pictureWidth;
        int pictureHeight;
        int header;
        PrintRect expected;
    };
    const Case cases[] = {
        // Wider than the area (ratio 4320/6120): the full printable width.
        {"fit, wide", PrintMode::FitToPage, 10, 1600, 1200, 0, {240, 240, 4320, 3240}},
        // Taller: the full height below the two header lines.
        {"fit, tall, header", PrintMode::FitToPage, 10, 1000, 3000, 144, {240, 384, 1992, 5976}},
        // A small picture is enlarged to the area in fit mode.
        {"fit, small", PrintMode::FitToPage, 0, 100, 50, 0, {0, 0, 4800, 2400}},
        // Original size that is too wide falls back to fitting.
        {"original, too wide", PrintMode::OriginalSize, 0, 6000, 1000, 0, {0, 0, 4800, 800}},
        // Exactly the area below the header still counts as fitting ...
        {"original, exact", PrintMode::OriginalSize, 0, 4800, 6500, 100, {0, 100, 4800, 6500}},
        // ... one pixel more does not: scaled to the height below the header.
        {"original, one too high", PrintMode::OriginalSize, 0, 4800, 6501, 100, {0, 100, 4799, 6500}},
        // Halves round to even: 4805 / 2 = 2402.5 and 4807 / 2 = 2403.5.
        {"fit, half down", PrintMode::FitToPage, 0, 2000, 1000, 0, {0, 0, 4800, 2400}},
    };
    for (const Case& c : cases) {
        PrintLayoutSettings s = withMargins(c.mode, c.margin);
        EXPECT_EQ(pictureRect(s, kPage, c.pictureWidth, c.pictureHeight, c.header), c.expected) << c.name;
    }

    PrintLayoutSettings s = withMargins(PrintMode::FitToPage, 0);
    EXPECT_EQ(pictureRect(s, {4805, 6600, 600, 600}, 2000, 1000, 0).height, 2402);
    EXPECT_EQ(pictureRect(s, {4807, 6600, 600, 600}, 2000, 1000, 0).height, 2404);
}

TEST(PrintLayout, WidePictureUnderHeaderStaysAboveTheBottomMargin)
{
    // Ratio 4800 / 6590 is just above the area's 4800 / 6600, so filling the
    // width would make it 6590 high, 56 pixels more than the 6534 left below
    // the header: the picture is fitted to the height instead.
    const PrintRect r = pictureRect(withMargins(PrintMode::FitToPage, 0), kPage, 4800, 6590, 66);
    EXPECT_EQ(r, (PrintRect{0, 66, 4759, 6534}));
    EXPECT_LE(r.top + r.height, kPage.pageHeight);
}

TEST(PrintLayout, CustomSizeIgnoresThePictureProportions)
{
    PrintLayoutSettings s = withMargins(PrintMode::CustomSize, 10);
    s.printWidth = 100;
    s.printHeight = 50;
    EXPECT_EQ(pictureRect(s, kPage, 1000, 1000, 72), (PrintRect{240, 312, 2400, 1200}));

    // Horizontal and vertical resolutions are taken apart.
    EXPECT_EQ(pictureRect(s, {4800, 3300, 600, 300}, 1000, 1000, 0), (PrintRect{240, 120, 2400, 600}));
}

TEST(PrintLayout, NoRoomGivesAnEmptyRectangle)
{
    PrintLayoutSettings margins = withMargins(PrintMode::FitToPage, 100); // 200 mm of 200 mm width
    EXPECT_TRUE(pictureRect(margins, kPage, 100, 100, 0).empty());

    PrintLayoutSettings header = withMargins(PrintMode::OriginalSize, 0);
    EXPECT_TRUE(pictureRect(header, kPage, 100, 100, 6600).empty());

    PrintLayoutSettings custom = withMargins(PrintMode::CustomSize, 0);
    custom.printWidth = 100;
    EXPECT_TRUE(pictureRect(custom, kPage, 100, 100, 0).empty());

    EXPECT_TRUE(pictureRect(withMargins(PrintMode::FitToPage, 0), kPage, 0, 100, 0).empty());
}

TEST(PrintLayout, HeaderLines)
{
    EXPECT_EQ(headerLineAdvance(67), 72);
    EXPECT_EQ(centredTextLeft(4801, 301), 2250); // 2400 - 150, both halves truncated
    PrintLayoutSettings s;
    s.marginTop = 15;
    EXPECT_EQ(headerTop(s, kPage), 360);
}

TEST(PrintLayout, ProportionalSizes)
{
    struct Case {
        int value;
        int numerator;
        int denominator;
        int expected;
    };
    // Width 100 mm for a 1600 x 1200 picture gives a height of 75 mm; halves
    // go to even (7.5 -> 8, 10.5 -> 10); no picture size gives 0.
    for (const Case c : {Case{100, 1200, 1600, 75}, Case{75, 1600, 1200, 100}, Case{10, 1200, 1600, 8},
                         Case{14, 1200, 1600, 10}, Case{0, 1200, 1600, 0}, Case{100, 1200, 0, 0}})
        EXPECT_EQ(proportionalSize(c.value, c.numerator, c.denominator), c.expected)
            << c.value << " * " << c.numerator << " / " << c.denominator;
}
