#include "imaging/focus/SliceAlignment.h"

#include "FocusTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>

namespace pixmira {
namespace {

// `picture` as a slice would show it: scaled about the centre and shifted
// (bilinear, edges extended).
Bitmap24 transformed(const Bitmap24& picture, const SliceAlignment& a)
{
    const int w = picture.width(), h = picture.height();
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    Bitmap24 out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The slice's pixel (x, y) shows the reference's point p with
            // c + scale (p - c) + shift = (x, y).
            const double px = std::clamp(cx + (x - a.dx - cx) / a.scale, 0.0, w - 1.001);
            const double py = std::clamp(cy + (y - a.dy - cy) / a.scale, 0.0, h - 1.001);
            const int x0 = int(px), y0 = int(py);
            const double fx = px - x0, fy = py - y0;
            for (int c = 0; c < 3; ++c) {
                const auto at = [&](int xx, int yy) { return double(picture.row(yy)[3 * xx + c]); };
                const double v = (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
                                 (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
                out.row(y)[3 * x + c] = static_cast<uint8_t>(std::lround(v));
            }
        }
    return out;
}

TEST(SliceAlignment, RecoversScaleAndShift)
{
    const Bitmap24 reference = test::gaussianBlur(test::texturedPicture(200, 150), 0.7);
    const SliceAlignment cases[] = {
        {1.0, 0.0, 0.0},    {1.0, 3.25, -1.5}, {1.004, 0.0, 0.0},
        {0.993, -2.0, 4.5}, {1.01, 6.0, 2.0},  {1.0015, 0.4, -0.3},
    };
    const AlignmentPicture ref = makeAlignmentPicture(reference.view());
    for (const SliceAlignment& truth : cases) {
        const SliceAlignment found = estimateAlignment(ref, makeAlignmentPicture(transformed(reference, truth).view()));
        EXPECT_NEAR(found.scale, truth.scale, 5e-4 * truth.scale) << truth.scale << " " << truth.dx << " " << truth.dy;
        EXPECT_NEAR(found.dx, truth.dx, 0.05) << truth.scale << " " << truth.dx << " " << truth.dy;
        EXPECT_NEAR(found.dy, truth.dy, 0.05) << truth.scale << " " << truth.dx << " " << truth.dy;
    }
}

TEST(SliceAlignment, FollowsBreathingThroughASeriesOfDifferentlyBlurredSlices)
{
    // 0.3 % more magnification per slice, 1.5 % over the series; each slice
    // chained to the previous one as the fusion does.
    const double breathing = 0.003;
    const test::FocusSeries series = test::makeFocusSeries(200, 150, 6, 0.8, breathing);
    AlignmentPicture reference = makeAlignmentPicture(series.slices[0].view());
    SliceAlignment previous;
    for (std::size_t k = 1; k < series.slices.size(); ++k) {
        const AlignmentPicture moving = makeAlignmentPicture(series.slices[k].view());
        const SliceAlignment found = estimateAlignment(reference, moving, previous);
        const double truth = 1.0 + breathing * double(k);
        EXPECT_NEAR(found.scale / truth, 1.0, 5e-4) << "slice " << k;
        EXPECT_NEAR(found.dx, 0.0, 0.1) << "slice " << k;
        EXPECT_NEAR(found.dy, 0.0, 0.1) << "slice " << k;
        reference = warpedIntoReference(moving, found);
        previous = found;
    }
}

TEST(SliceAlignment, SeriesAlignerPlacesEachSliceInTheFirstOnesFrame)
{
    // Breathing and a drive that drifts: each slice against the one before
    // is a scale and a shift, and placing it against the first composes
    // them (the shift of a slice is scaled by the slices after it). Cases:
    // steady breathing; breathing with a drift; a series that shrinks.
    struct Case {
        double breathing;
        double driftX, driftY; // pixels per slice
    };
    const Case cases[] = {{0.003, 0.0, 0.0}, {0.002, 0.6, -0.35}, {-0.0025, -0.4, 0.8}};
    for (const Case& c : cases) {
        const test::FocusSeries series = test::makeFocusSeries(240, 180, 6, 0.8, c.breathing);
        SeriesAligner aligner;
        for (std::size_t k = 0; k < series.slices.size(); ++k) {
            const SliceAlignment truth{1.0 + c.breathing * double(k), c.driftX * double(k), c.driftY * double(k)};
            const Bitmap24 slice = transformed(series.slices[k], {1.0, truth.dx, truth.dy});
            const SliceAlignment found = aligner.next(slice.view());
            EXPECT_NEAR(found.scale / truth.scale, 1.0, 5e-4) << c.breathing << " slice " << k;
            EXPECT_NEAR(found.dx, truth.dx, 0.1) << c.breathing << " slice " << k;
            EXPECT_NEAR(found.dy, truth.dy, 0.1) << c.breathing << " slice " << k;
        }
    }
}

TEST(SliceAlignment, SeriesAlignerRefusesASliceOfAnotherSize)
{
    SeriesAligner aligner;
    aligner.next(test::texturedPicture(64, 48).view());
    EXPECT_THROW(aligner.next(test::texturedPicture(64, 49).view()), std::invalid_argument);
}

TEST(SliceAlignment, FlatPicturesKeepTheStartingEstimate)
{
    Bitmap24 flat(64, 48);
    flat.clear();
    const AlignmentPicture picture = makeAlignmentPicture(flat.view());
    const SliceAlignment start{1.002, 1.0, -1.0};
    EXPECT_EQ(estimateAlignment(picture, picture, start), start);
}

TEST(SliceAlignment, LargePicturesWorkOnAReducedCopy)
{
    Bitmap24 big(2500, 30);
    const AlignmentPicture picture = makeAlignmentPicture(big.view(), 1024);
    EXPECT_EQ(picture.factor, 3);
    EXPECT_EQ(picture.width, 833);
    EXPECT_EQ(picture.height, 10);
}

} // namespace
} // namespace pixmira
