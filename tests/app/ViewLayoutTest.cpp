/*
 * Checks the arithmetic that places a picture in a view, using plain numbers and no window.
 * layoutPicture turns picture size, view size and zoom into a rectangle, its last argument
 * choosing between fitting and the given zoom, and zoomPercent derives the percentage from the
 * resulting width. The tests share no state, so their order does not matter.
 */
#include "app/core/ViewLayout.h"

#include <gtest/gtest.h>

using namespace pixmira;

TEST(ViewLayout, ZoomAllPlacesPictureLikeTheViewExpects)
{
    struct Case {
        int pictureWidth, pictureHeight;
        int left, top, width, height;
        int percent;
    };
    // An 800 x 600 view.
    const Case cases[] = {
        {400, 300, 200, 150, 400, 300, 100}, // smaller: own size, centred
        {2000, 1000, 0, 100, 800, 400, 40},  // wide: fitted to the width
        {1000, 2000, 250, 0, 300, 600, 30},  // tall: fitted to the height
        {800, 300, 0, 0, 800, 300, 100},     // as wide as the box is not "smaller": fitted
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pictureWidth << "x" << c.pictureHeight);
        const ViewGeometry g = layoutPicture(c.pictureWidth, c.pictureHeight, 800, 600, 1.0, true);
        EXPECT_EQ(g.left, c.left);
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.height, c.height);
        EXPECT_EQ(zoomPercent(g.width, c.pictureWidth), c.percent);
        if (c.pictureWidth == 800)
            EXPECT_EQ(g.top, 150);
        else
            EXPECT_EQ(g.top, c.top);
    }
    // Fitting ignores the zoom passed in: 2.5 gives 1.0, as a smaller picture is not enlarged.
    EXPECT_DOUBLE_EQ(layoutPicture(400, 300, 800, 600, 2.5, true).zoom, 1.0);
    EXPECT_DOUBLE_EQ(layoutPicture(2000, 1000, 800, 600, 1.0, true).zoom, 0.4);
}

TEST(ViewLayout, FixedZoomScalesAndCentresOnlyWhereThePictureIsSmaller)
{
    // 1000 * 1.2 = 1200 exceeds the view, so left is 0; 480 fits, so top is (600 - 480) / 2 = 60.
    const ViewGeometry g = layoutPicture(1000, 400, 800, 600, 1.2, false);
    EXPECT_EQ(g.width, 1200);
    EXPECT_EQ(g.height, 480);
    EXPECT_EQ(g.left, 0);
    EXPECT_EQ(g.top, 60);
    // Halves round to even: 5 * 0.5 = 2.5 -> 2, 7 * 0.5 = 3.5 -> 4.
    const ViewGeometry half = layoutPicture(5, 7, 100, 100, 0.5, false);
    EXPECT_EQ(half.width, 2);
    EXPECT_EQ(half.height, 4);
}

TEST(ViewLayout, ZoomStepsStopAtTheirLimits)
{
    const double expected[] = {1.2, 1.44, 1.728, 2.0736, 2.48832, 2.985984, 3.5831808};
    double zoom = 1.0;
    for (double e : expected) {
        zoom = zoomInStep(zoom);
        EXPECT_NEAR(zoom, e, 1e-12);
    }
    EXPECT_EQ(zoomInStep(zoom), zoom); // the eighth does nothing

    zoom = 1.0;
    // A step beyond the limit returns its argument unchanged, which is what ends this loop.
    while (zoomOutStep(zoom) != zoom)
        zoom = zoomOutStep(zoom);
    EXPECT_GT(zoom, 0.083);
    EXPECT_LE(zoom, 0.1);
}

// Width is 90 unless the height would then exceed 120: 4000 x 3000 gives 90 * 3000 / 4000 = 67.5,
// so 68.
TEST(ViewLayout, ThumbnailSizes)
{
    struct Case {
        int width, height, thumbWidth, thumbHeight;
    };
    const Case cases[] = {
        {3000, 4000, 90, 120}, // exactly 4:3 upright
        {3000, 4002, 90, 120}, // taller: 120 high, round(3000 * 120 / 4002) = 90
        {4000, 3000, 90, 68},  // 67.5 rounds to even
        {1, 1, 90, 90},
    };
    for (const auto& c : cases) {
        const ThumbnailSize t = thumbnailSize(c.width, c.height);
        EXPECT_EQ(t.width, c.thumbWidth) << c.width << "x" << c.height;
        EXPECT_EQ(t.height, c.thumbHeight) << c.width << "x" << c.height;
    }
}

TEST(ViewLayout, ScrollPositionKeepsItsShareOfTheRange)
{
    // An empty range yields 0 instead of a division by zero.
    EXPECT_EQ(scrollFraction(10, 0), 0.0);
    // 250 of 1000 is a quarter, and a quarter of 1200 is 300.
    EXPECT_EQ(scrollPositionFor(scrollFraction(250, 1000), 1200), 300);
}
