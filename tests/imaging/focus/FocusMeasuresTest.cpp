/*
 * Checks focusScore against values worked by hand, then against properties: scores fall as blur
 * grows, depend only on the region asked for, are 0 where there is nothing to measure and do not
 * change with the thread count. Pictures are tiny grey ones built from literal rows or textures
 * from the shared test support, and the property tests run on each entry of kAllMeasures. The
 * thread count outlives a test, so the one test that changes it sets it to 0 afterwards.
 */
#include "imaging/focus/FocusMeasures.h"

#include "FocusTestSupport.h"
#include "imaging/core/ParallelRows.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace pixmira {
namespace {

// The property tests loop over this list, so a new measure goes unchecked by them until it is
// added here.
constexpr FocusMeasure kAllMeasures[] = {FocusMeasure::NormalisedVariance, FocusMeasure::LaplacianEnergy,
                                         FocusMeasure::Tenengrad};

// A grey picture (blue = green = red) from rows of values.
Bitmap24 greyPicture(const std::vector<std::vector<int>>& rows)
{
    // The first row sets the width, so there must be at least one row and none may be shorter than
    // the first. Values must lie in 0 to 255: the cast below would turn 256 into 0.
    Bitmap24 picture(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            for (int c = 0; c < 3; ++c)
                picture.row(y)[3 * x + c] =
                    static_cast<uint8_t>(rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
    return picture;
}

TEST(FocusMeasures, KnownValuesOnSmallPictures)
{
    // Worked by hand: a single dot of 100 on black in 5 x 5, and a 0/200
    // checkerboard (whose Sobel gradients cancel exactly).
    const Bitmap24 dot =
        greyPicture({{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 100, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}});
    std::vector<std::vector<int>> board(4, std::vector<int>(4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            board[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = (x + y) % 2 ? 200 : 0;
    const Bitmap24 checker = greyPicture(board);
    struct Case {
        const char* name;
        const Bitmap24* picture;
        FocusMeasure measure;
        double expected;
    };
    // Variance is divided by the mean; the other two measures are averaged over inner pixels, 9 of
    // them in 5 x 5 and 4 in 4 x 4. The checkerboard has mean 100 and every deviation is 100,
    // hence 10000 / 100. Each inner pixel differs from its four neighbours by 200, so its
    // Laplacian is 800 or -800.
    const Case cases[] = {
        // mean 4, sum of squared deviations 96^2 + 24 * 4^2 = 9600 over 25 pixels.
        {"dot variance", &dot, FocusMeasure::NormalisedVariance, 384.0 / 4.0},
        // Inner 3 x 3: centre (-400)^2, four neighbours 100^2 each.
        {"dot laplacian", &dot, FocusMeasure::LaplacianEnergy, (160000.0 + 4 * 10000.0) / 9.0},
        // Edge neighbours (200^2 + 0), diagonal ones (100^2 + 100^2), centre 0.
        {"dot tenengrad", &dot, FocusMeasure::Tenengrad, (4 * 40000.0 + 4 * 20000.0) / 9.0},
        {"checker variance", &checker, FocusMeasure::NormalisedVariance, 10000.0 / 100.0},
        {"checker laplacian", &checker, FocusMeasure::LaplacianEnergy, 800.0 * 800.0},
        {"checker tenengrad", &checker, FocusMeasure::Tenengrad, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(focusScore(*c.picture, std::nullopt, c.measure), c.expected) << c.name;
}

TEST(FocusMeasures, FallWithEveryStepOfBlur)
{
    const Bitmap24 texture = test::texturedPicture(96, 72);
    for (FocusMeasure measure : kAllMeasures) {
        // The unblurred score is the first bar. Each sigma then blurs the original texture afresh,
        // so the blurs do not add up.
        double previous = focusScore(texture, std::nullopt, measure);
        for (double sigma : {0.5, 1.0, 1.5, 2.5, 4.0}) {
            const double score = focusScore(test::gaussianBlur(texture, sigma), std::nullopt, measure);
            EXPECT_LT(score, previous) << focusMeasureName(measure) << " at sigma " << sigma;
            previous = score;
        }
        EXPECT_GT(previous, 0.0) << focusMeasureName(measure);
    }
}

TEST(FocusMeasures, OnlyTheRegionCounts)
{
    // Texture on the left half, flat grey on the right.
    Bitmap24 picture = test::texturedPicture(64, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 32; x < 64; ++x)
            for (int c = 0; c < 3; ++c)
                picture.row(y)[3 * x + c] = 90;
    // The view keeps the full picture's stride, because its 32-pixel rows lie inside 64-pixel
    // ones. Equal scores for this crop and the region show that no neighbourhood reaches past
    // column 31 into the grey. The region starting at -10 with width 42 also ends at column 32.
    const Bitmap24 left = Bitmap24::copyOf({picture.data(), 32, 40, picture.stride()});
    for (FocusMeasure measure : kAllMeasures) {
        const std::string name = focusMeasureName(measure);
        // The flat side scores 0 though the texture touches its first column.
        EXPECT_EQ(focusScore(picture, FocusRegion{32, 0, 32, 40}, measure), 0.0) << name;
        EXPECT_DOUBLE_EQ(focusScore(picture, FocusRegion{0, 0, 32, 40}, measure),
                         focusScore(left, std::nullopt, measure))
            << name;
        // A region reaching beyond the picture is clipped to it.
        EXPECT_DOUBLE_EQ(focusScore(picture, FocusRegion{-10, -5, 42, 100}, measure),
                         focusScore(left, std::nullopt, measure))
            << name;
        // An inner rectangle differs from the whole.
        EXPECT_NE(focusScore(picture, FocusRegion{4, 6, 20, 20}, measure), focusScore(left, std::nullopt, measure))
            << name;
    }
}

TEST(FocusMeasures, DegeneratePicturesScoreZero)
{
    const Bitmap24 texture = test::texturedPicture(16, 16);
    struct Case {
        const char* name;
        Bitmap24 picture;
        std::optional<FocusRegion> region;
    };
    // Black is the case where variance over mean would be 0 / 0, which is NaN rather than 0.
    const Case cases[] = {
        {"empty", Bitmap24(), std::nullopt},
        {"zero width", Bitmap24(0, 5), std::nullopt},
        {"1 x 1", greyPicture({{200}}), std::nullopt},
        {"black", greyPicture({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}), std::nullopt},
        {"flat", greyPicture({{77, 77, 77, 77}, {77, 77, 77, 77}, {77, 77, 77, 77}}), std::nullopt},
        {"region outside", texture, FocusRegion{20, 20, 5, 5}},
        {"negative region", texture, FocusRegion{4, 4, -3, 8}},
        {"empty region", texture, FocusRegion{4, 4, 0, 0}},
    };
    for (const Case& c : cases)
        for (FocusMeasure measure : kAllMeasures) {
            const double score = focusScore(c.picture, c.region, measure);
            EXPECT_FALSE(std::isnan(score)) << c.name;
            EXPECT_EQ(score, 0.0) << c.name << " " << focusMeasureName(measure);
        }
    // Too small for a neighbourhood: only the variance sees anything.
    const Bitmap24 pair = greyPicture({{0, 100}, {100, 0}});
    EXPECT_EQ(focusScore(pair, std::nullopt, FocusMeasure::LaplacianEnergy), 0.0);
    EXPECT_EQ(focusScore(pair, std::nullopt, FocusMeasure::Tenengrad), 0.0);
    // Mean 50 and every deviation 50, so 2500 / 50.
    EXPECT_DOUBLE_EQ(focusScore(pair, std::nullopt, FocusMeasure::NormalisedVariance), 2500.0 / 50.0);
}

TEST(FocusMeasures, SameScoreOnAnyNumberOfThreadsAndFromGreyRows)
{
    // Tall enough for many chunks of rows.
    const Bitmap24 texture = test::texturedPicture(50, 700);
    std::vector<uint8_t> grey(50 * 700);
    Bitmap24 greyAsColour(50, 700);
    for (int y = 0; y < 700; ++y)
        for (int x = 0; x < 50; ++x) {
            // Green alone fills both copies, so the grey rows and the colour picture with three
            // equal channels show the same brightness.
            const uint8_t g = texture.row(y)[3 * x + 1];
            grey[static_cast<std::size_t>(y) * 50 + x] = g;
            for (int c = 0; c < 3; ++c)
                greyAsColour.row(y)[3 * x + c] = g;
        }
    const GreyView greyView{grey.data(), 50, 700, 50};
    const FocusRegion region{3, 5, 40, 650};
    for (FocusMeasure measure : kAllMeasures) {
        setImagingThreadCount(1);
        const double single = focusScore(texture, region, measure);
        setImagingThreadCount(4);
        // Exact equality, not EXPECT_DOUBLE_EQ: even the rounding must match, which rules out
        // adding up partial sums in whatever order threads finish.
        EXPECT_EQ(focusScore(texture, region, measure), single) << focusMeasureName(measure);
        EXPECT_EQ(focusScore(greyView, region, measure), focusScore(greyAsColour, region, measure))
            << focusMeasureName(measure);
        // Reached even when a check above fails, since EXPECT does not leave the test; otherwise
        // later tests would inherit 4 threads.
        setImagingThreadCount(0);
    }
}

TEST(FocusMeasures, NamesRoundTrip)
{
    for (FocusMeasure measure : kAllMeasures)
        EXPECT_EQ(focusMeasureFromName(focusMeasureName(measure)), measure);
    EXPECT_EQ(focusMeasureFromName("sharpest"), std::nullopt);
}

} // namespace
} // namespace pixmira
