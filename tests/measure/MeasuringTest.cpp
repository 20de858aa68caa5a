/*
 * Checks length labels, label placement and colours, the scale bar and the magnification graph
 * against figures worked out by hand. The layout functions are tested on their integer rectangles
 * and points alone, while the drawing tests paint into a Bitmap24 and read the pixels back. Tests
 * that draw text call App() first, because Qt needs the application object before it can measure
 * or paint text. The scale bar tests build on each other: the layout is pinned in numbers first,
 * and the burned picture is then sampled at places taken from that layout.
 */
#include "measure/Measuring.h"

#include "TestSupport.h"
#include "imaging/core/Bitmap24.h"
#include "measure/MagnificationGraph.h"
#include "measure/ScaleBar.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstring>
#include <gtest/gtest.h>

using namespace pixmira;

namespace {

// Text measuring and drawing need a GUI application (offscreen in tests).
QGuiApplication& App()
{
    // Headless whatever the environment says.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // static like the application itself. The application is built on the first call only, after
    // the platform variable is set; later calls return the same object.
    static int argc = 1;
    static char name[] = "measure_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

// Setting every byte to 0xFF makes all three channels 255 whatever their order.
Bitmap24 WhitePicture(int width, int height)
{
    Bitmap24 picture(width, height);
    std::memset(picture.data(), 0xFF, picture.byteCount());
    return picture;
}

// 'k' black, 'w' white, '?' anything else.
char Shade(const Bitmap24& picture, int x, int y)
{
    // Only exact black and exact white count. An antialiased edge pixel such as 128, 128, 128
    // gives '?' and so matches neither expectation.
    const uint8_t* p = picture.constView().pixel(x, y);
    if (p[0] == 0 && p[1] == 0 && p[2] == 0)
        return 'k';
    if (p[0] == 255 && p[1] == 255 && p[2] == 255)
        return 'w';
    return '?';
}

} // namespace

TEST(MeasureMeasuring, LengthOfALineInMicrometres)
{
    struct Case {
        MeasureLine line;
        double scale;
        double expected;
    } cases[] = {
        {{10, 20, 13, 24}, 2.0, 10.0},                                                       // 3 x 4 pixels
        {{13, 24, 10, 20}, 2.0, 10.0},                                                       // drawn the other way
        {{0, 0, 100, 0}, 0.5, 50.0},   {{5, 5, 5, 5}, 2.0, 0.0}, {{0, 0, 300, 400}, 0, 0.0}, // uncalibrated picture
    };
    // The length is the pixel distance times the scale: 3 and 4 pixels give 5, times 2.0 is 10.
    // Direction does not matter, and a scale of 0 gives 0 rather than an error.
    for (const auto& k : cases)
        EXPECT_DOUBLE_EQ(MeasuredLength(k.line, k.scale), k.expected);
    // Micrometres carry one decimal, padded on the left to five characters. Exactly 1000 still
    // stays in micrometres, while 1234.5678 is divided by 1000 and shown with three decimals.
    EXPECT_EQ(MeasureLabelText(10.0), " 10.0 \u00b5m");
    EXPECT_EQ(MeasureLabelText(1000.0), "1000.0 \u00b5m");
    EXPECT_EQ(MeasureLabelText(1234.5678), "1.235 mm");
    // Declared after the checks that expect a point, because labels made from here on use a comma.
    test::DecimalSeparatorScope comma(',');
    EXPECT_EQ(MeasureLabelText(2.25), "  2,2 \u00b5m"); // 2.25 is exact: halves to even
}

TEST(MeasureMeasuring, ViewLinesBecomePictureLinesRoundedHalfToEven)
{
    // View coordinates are divided by the second argument: 10 / 0.5 = 20 and 60 / 0.5 = 120.
    EXPECT_EQ(LineToPicture({10, 10, 60, 40}, 0.5), (MeasureLine{20, 20, 120, 80}));
    EXPECT_EQ(LineToPicture({5, 7, 9, 3}, 2.0), (MeasureLine{2, 4, 4, 2})); // 2.5 -> 2, 3.5 -> 4, 4.5 -> 4, 1.5 -> 2
}

TEST(MeasureMeasuring, LabelColoursRepeatEveryTenAndSidesAlternate)
{
    TMeasureSequence sequence;
    std::vector<TMeasureSequence::Step> steps;
    for (int i = 0; i < 11; ++i)
        steps.push_back(sequence.Next());
    EXPECT_EQ(steps[0].Counter, 1);
    // Colours hold red in the lowest byte, so 0x000080 is a dark red and 0x0000FF a full red.
    EXPECT_EQ(steps[0].Colour, TMyColor{0x000080}); // maroon: the counter is incremented first
    EXPECT_EQ(steps[7].Colour, TMyColor{0x0000FF}); // red
    EXPECT_EQ(steps[9].Colour, TMyColor{0x000000}); // black at counter 10
    EXPECT_EQ(steps[10].Colour, steps[0].Colour);   // the 11th repeats the first
    // Odd counters put the label at the line's end and even ones at its start.
    EXPECT_FALSE(steps[0].AtStart);
    EXPECT_TRUE(steps[1].AtStart);
    EXPECT_FALSE(steps[2].AtStart);
}

TEST(MeasureMeasuring, LabelSitsJustInsideTheLineEnd)
{
    // Horizontal line to the right: the label sits left of the end, or right
    // of the start, offset by half its width plus 10 pixels.
    const MeasureLine horizontal{100, 50, 400, 50};
    // The label's centre lies 60 / 2 + 10 = 40 pixels before the end, at x = 360. Its left edge is
    // then 330 and its right edge 390, which leaves a gap of 10 pixels to the end at 400.
    EXPECT_EQ(MeasureLabelTopLeft(horizontal, 60, 20, false), (LabelPosition{400 - 40 - 30, 50 - 10}));
    EXPECT_EQ(MeasureLabelTopLeft(horizontal, 60, 20, true), (LabelPosition{100 + 40 - 30, 50 - 10}));
    // Vertical line downwards: offset by half the height plus 10.
    const MeasureLine vertical{100, 50, 100, 350};
    // Here the height counts: 20 / 2 + 10 = 20 puts the centre at y = 330, so the label covers 320
    // to 340 and again stops 10 pixels short of the end.
    EXPECT_EQ(MeasureLabelTopLeft(vertical, 60, 20, false), (LabelPosition{100 - 30, 350 - 20 - 10}));
    EXPECT_EQ(MeasureLabelTopLeft(vertical, 60, 20, true), (LabelPosition{100 - 30, 50 + 20 - 10}));
}

TEST(MeasureMeasuring, LabelIsBurnedInItsColour)
{
    App();
    Bitmap24 picture = WhitePicture(1800, 600);
    // The image wraps the picture's own buffer without copying it, so what the painter draws lands
    // in the picture. Stride and BGR order must match the bitmap, and the picture must outlive the
    // image.
    QImage image(picture.data(), picture.width(), picture.height(), picture.stride(), QImage::Format_BGR888);
    QPainter painter(&image);
    TMeasureSequence sequence;
    const auto step = sequence.Next();
    const auto rect = DrawMeasureLabel(painter, {100, 300, 1500, 300}, 700, 1800, step);
    painter.end();
    // The expected height is measured with the same font request, so the check holds even where
    // Arial is replaced by another font.
    EXPECT_EQ(rect.height, QFontMetrics([] {
                               QFont f("Arial");
                               f.setPixelSize(PointsToPixels(20));
                               return f;
                           }())
                               .height());
    int coloured = 0;
    for (int y = rect.top; y < rect.top + rect.height; ++y)
        for (int x = rect.left; x < rect.left + rect.width; ++x) {
            const uint8_t* p = picture.constView().pixel(x, y);
            // Bytes are in BGR order, so p[2] is red. Full maroon is 128, 0, 0 and passes; a pixel
            // half blended with white has green and blue near 190 and is not counted.
            coloured += p[2] > 100 && p[1] < 60 && p[0] < 60; // maroon-ish
        }
    EXPECT_GT(coloured, 50);
    EXPECT_EQ(Shade(picture, rect.left - 2, rect.top + rect.height / 2), 'w');
}

TEST(MeasureScaleBar, NiceLengthKeepsOneSignificantDigit)
{
    struct Case {
        double x, expected;
    } cases[] = {{237, 200},  {0.0374, 0.04}, {10, 10}, {96, 100}, {1, 1},  {2.5, 2}, {3.5, 4},
                 {950, 1000}, {0.25, 0.2},    {15, 20}, {0, 0},    {-5, 0}, {NAN, 0}, {INFINITY, 0}};
    // The first digit is rounded half to even: 2.5 gives 2, 3.5 gives 4, and 950 is 9.5 hundreds,
    // which gives 10 hundreds. Zero, negative and non-finite input gives 0. The tolerance is there
    // because values such as 0.04 have no exact binary form.
    for (const auto& k : cases)
        EXPECT_NEAR(NiceLength(k.x), k.expected, 1e-12) << k.x;
}

TEST(MeasureScaleBar, LayoutOfKnownCases)
{
    struct Case {
        double scale;
        char separator;
        int n;
        double length;
        const char* text;
    } cases[] = {
        {0.5, '.', 80, 200, "  200 \u00b5m"},
        {2.0, '.', 80, 800, "  800 \u00b5m"},
        {5.0, '.', 80, 2000, "2.00 mm"},
        {5.0, ',', 80, 2000, "2,00 mm"},
        // 5 * 80 * 0.37 = 148 gives 100 µm: n = round(100 / 1.85) = 54.
        {0.37, '.', 54, 100, "  100 \u00b5m"},
    };
    for (const auto& k : cases) {
        test::DecimalSeparatorScope separator(k.separator);
        const auto layout = ComputeScaleBar(2000, 1500, k.scale, 100, 25);
        ASSERT_TRUE(layout.Valid()) << k.scale;
        // The five segments together span the labelled length: 5 * 80 * 0.5 = 200. Frame, box
        // height and font size are the same in every case, as only the scale changes and not the
        // picture size.
        EXPECT_EQ(layout.SegmentPixels, k.n) << k.scale;
        EXPECT_DOUBLE_EQ(layout.LengthUm, k.length);
        EXPECT_EQ(layout.Text, k.text);
        EXPECT_EQ(layout.Frame, 3);
        EXPECT_EQ(layout.BoxHeight, 16);
        EXPECT_EQ(layout.FontSize, 22);
    }
    // At 0.5 µm per pixel the bar is 400 pixels: box from W - 420 to W - 20.
    const auto layout = ComputeScaleBar(2000, 1500, 0.5, 100, 25);
    EXPECT_EQ(layout.Box, (ScaleBarLayout::Rect{1580, 1500 - 55, 1980, 1500 - 55 + 16}));
    // The bar is the box drawn in by the 3 pixel frame on each side. White segments are the second
    // and fourth, starting at 1583 + 80 and 1583 + 240. The last black one ends at 1977, so it is
    // 6 pixels shorter than the others.
    EXPECT_EQ(layout.Bar, (ScaleBarLayout::Rect{1583, 1448, 1977, 1458}));
    EXPECT_EQ(layout.WhiteSegments[0], (ScaleBarLayout::Rect{1663, 1448, 1743, 1458}));
    EXPECT_EQ(layout.WhiteSegments[1], (ScaleBarLayout::Rect{1823, 1448, 1903, 1458}));
    // This centres a text 100 pixels wide on x = 1780, the middle of the box.
    EXPECT_EQ(layout.TextLeft, 2000 - 200 - 20 - 50);
    EXPECT_EQ(layout.TextTop, 1500 - 55 + 16 + 2);
}

TEST(MeasureScaleBar, NothingForPicturesWithoutScaleOrTooNarrow)
{
    EXPECT_FALSE(ComputeScaleBar(2000, 1500, 0, 10, 10).Valid());
    EXPECT_FALSE(ComputeScaleBar(2000, 1500, -1, 10, 10).Valid());
    // Width / 25 fits the known layouts: 12 / 25 = 0.48 rounds to 0 and 13 / 25 = 0.52 to 1, so
    // these two widths mark the border.
    EXPECT_FALSE(ComputeScaleBar(12, 100, 1.0, 10, 10).Valid()); // n would be 0
    EXPECT_TRUE(ComputeScaleBar(13, 100, 1.0, 10, 10).Valid());

    App();
    for (int width : {1, 5, 12}) {
        Bitmap24 picture = WhitePicture(width, 40);
        const Bitmap24 before = picture;
        EXPECT_FALSE(DrawScaleBar(picture.view(), 1.0));
        EXPECT_TRUE(picture == before);
    }
    Bitmap24 picture = WhitePicture(300, 200);
    const Bitmap24 before = picture;
    // The picture is wide enough here, so the zero scale alone causes the refusal.
    EXPECT_FALSE(DrawScaleBar(picture.view(), 0.0));
    EXPECT_TRUE(picture == before);
}

TEST(MeasureScaleBar, BurnedBarHasFiveAlternatingSegmentsInAWhiteFrame)
{
    App();
    Bitmap24 picture(2000, 1500); // black picture: the white frame must show
    ASSERT_TRUE(DrawScaleBar(picture.view(), 0.5));
    const ScaleBarLayout layout = ScaleBarLayoutFor(2000, 1500, 0.5);
    ASSERT_EQ(layout.Box.left, 1580);
    ASSERT_EQ(layout.Box.right, 1980);
    const int y = (layout.Bar.top + layout.Bar.bottom) / 2;
    // Segments of 80 pixels from x = 1583 (the box's left + d).
    const int centres[] = {1620, 1703, 1783, 1863, 1940};
    // The sampled columns lie at least 37 pixels from the segment borders, clear of the outlines.
    const char expected[] = {'k', 'w', 'k', 'w', 'k'};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Shade(picture, centres[i], y), expected[i]) << "segment " << i;
    EXPECT_EQ(Shade(picture, 1581, y), 'w'); // the white frame, d = 3 wide
    EXPECT_EQ(Shade(picture, 1580, y), 'k'); // its black outline
    EXPECT_EQ(Shade(picture, 1663, y), 'k'); // white segments keep a black outline
    EXPECT_EQ(Shade(picture, 1985, y), 'k'); // outside the box: untouched
    EXPECT_EQ(Shade(picture, 1780, layout.Box.top - 1), 'k');
    EXPECT_EQ(Shade(picture, 1780, layout.Box.top + 1), 'w');
    EXPECT_EQ(layout.Box.bottom - layout.Box.top, 16);

    // The label below the box: white background with black text.
    int black = 0, white = 0;
    // The rows run from below the box to the picture's last row, 1445 + 55 = 1500, and the columns
    // are centred on x = 1780. The picture started black, so white found here was painted as the
    // label's background.
    for (int yy = layout.TextTop; yy < layout.Box.top + 55; ++yy)
        for (int x = 1700; x < 1860; ++x) {
            const char s = Shade(picture, x, yy);
            black += s == 'k';
            white += s == 'w';
        }
    EXPECT_GT(white, 1000);
    EXPECT_GT(black, 100);

    // Twice at the same place gives the same pixels.
    Bitmap24 again = picture;
    // Text edges blended over the earlier text would come out darker, so equality needs the
    // background to be painted afresh first.
    ASSERT_TRUE(DrawScaleBar(again.view(), 0.5));
    EXPECT_TRUE(again == picture);
}

TEST(MeasureMagnificationGraph, GoodCalibrationPlotsAStraightDiagonal)
{
    TCalibration c;
    c.AddMagnification(false, 0.9, 10);
    c.AddMagnification(false, 0.45, 20);
    c.AddMagnification(false, 0.225, 40);
    // Height follows the reciprocal of the pixel size. Both 20 among 10 to 40 and 1/0.45 among
    // 1/0.9 to 1/0.225 lie a third of the way up, giving x = 100 and y = 210 - 70.
    EXPECT_EQ(MagnificationGraphPoints(c, 300, 210), (std::vector<GraphPoint>{{0, 210}, {100, 140}, {300, 0}}));
    EXPECT_EQ(MagnificationOutliers(c), (std::vector<bool>{false, false, false}));

    // The reach is 3 pixels on each axis: 3 and 3 off is a hit though the distance is 4.2, while 4
    // along x alone misses.
    EXPECT_EQ(PickMagnificationPoint(c, 300, 210, 103, 137), 1);
    EXPECT_EQ(PickMagnificationPoint(c, 300, 210, 104, 140), -1); // 4 pixels away
    EXPECT_EQ(PickMagnificationPoint(c, 300, 210, 150, 100), -1);
}

TEST(MeasureMagnificationGraph, TooFewOrEqualEntries)
{
    TCalibration one;
    one.AddMagnification(false, 0.9, 10);
    EXPECT_TRUE(MagnificationGraphPoints(one, 300, 200).empty());
    EXPECT_EQ(PickMagnificationPoint(one, 300, 200, 0, 200), -1);

    TCalibration equal; // all pixel sizes equal: x scaled by the largest magnification, all at the top
    equal.AddMagnification(false, 0.5, 10);
    equal.AddMagnification(false, 0.5, 40);
    // x is 10 to 40 measured from the lowest magnification over the largest: 30 / 40 * 400 = 300.
    EXPECT_EQ(MagnificationGraphPoints(equal, 400, 200), (std::vector<GraphPoint>{{0, 0}, {300, 0}}));

    TCalibration zero;
    zero.AddMagnification(false, 0.0, 10);
    zero.AddMagnification(false, 0.5, 40);
    // A pixel size of 0 has no reciprocal, so the whole graph is left empty, valid entries
    // included.
    EXPECT_TRUE(MagnificationGraphPoints(zero, 400, 200).empty());
}

TEST(MeasureMagnificationGraph, ABadlyCalibratedEntryStandsOut)
{
    TCalibration c;
    c.AddMagnification(false, 2.0, 4);
    c.AddMagnification(false, 0.8, 10);
    c.AddMagnification(false, 0.55, 20); // should be 0.4
    c.AddMagnification(false, 0.2, 40);
    c.AddMagnification(false, 0.08, 100);
    // Magnification times pixel size should be constant. Here it is 8 for four entries and 0.55 *
    // 20 = 11 for the third.
    EXPECT_EQ(MagnificationOutliers(c), (std::vector<bool>{false, false, true, false, false}));

    TCalibration two; // two entries cannot tell which one is off
    two.AddMagnification(false, 1.0, 10);
    two.AddMagnification(false, 1.0, 20);
    EXPECT_EQ(MagnificationOutliers(two), (std::vector<bool>{false, false}));
}
