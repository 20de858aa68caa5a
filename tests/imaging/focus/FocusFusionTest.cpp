/*
 * Fuses made-up focus series and compares the picture and the height map with a known truth. A
 * series is a source with a count, a read function and a name function; the fusion pulls slices
 * from it one after another, and most tests build it from pictures in memory. The quality tests
 * allow a margin in signal-to-noise ratio or in slices. The others demand exact results: for a
 * single slice, for any number of threads, for a series turned upside down, and for reading order,
 * errors, progress and cancelling.
 */
#include "imaging/focus/FocusFusion.h"

#include "FocusTestSupport.h"
#include "imaging/codec/PictureError.h"
#include "imaging/core/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pixmira {
namespace {

// The number in the name is the index from 0, whereas error messages count slices from 1: index 2
// is z2.tif and appears as slice 3.
std::string sliceName(int index)
{
    std::string name = "z";
    name += std::to_string(index);
    name += ".tif";
    return name;
}

// The read function refers to the caller's vector and does not own it, so the vector must live
// until the fusion is over.
FocusSliceSource sourceOf(const std::vector<Bitmap24>& slices, PixelSize pixelSize = {})
{
    FocusSliceSource source;
    source.count = static_cast<int>(slices.size());
    source.read = [&slices, pixelSize](int index) {
        return FocusSlice{slices[static_cast<std::size_t>(index)], pixelSize};
    };
    source.name = sliceName;
    return source;
}

// Mean distance between the fused height and the truth, in slices, over
// pixels away from the edges.
double meanHeightError(const FusionResult& result, const test::FocusSeries& series, int margin)
{
    // The margin must leave at least one pixel, that is, be less than half of each side; otherwise
    // n stays 0 and the mean is not a number.
    double sum = 0;
    long long n = 0;
    const int w = result.picture.width(), h = result.picture.height();
    for (int y = margin; y < h - margin; ++y)
        for (int x = margin; x < w - margin; ++x) {
            // Absolute differences are added so that heights too high and too low cannot cancel
            // out. The true heights lie row after row, hence y * w + x.
            sum += std::abs(result.heightAt(x, y) - series.height[static_cast<std::size_t>(y) * w + x]);
            ++n;
        }
    return sum / double(n);
}

TEST(FocusFusion, SharpAsThePerPixelNearestSliceWithItsHeight)
{
    struct Case {
        const char* name;
        int slices;
        double blurPerStep;
        double breathing;
    };
    const Case cases[] = {
        {"steady focus", 8, 0.9, 0.0},
        {"shallow blur", 6, 0.6, 0.0},
        {"breathing", 8, 0.9, 0.0025},
    };
    for (const Case& c : cases) {
        const test::FocusSeries series = test::makeFocusSeries(160, 120, c.slices, c.blurPerStep, c.breathing);
        const FusionResult result = fuseFocusSeries(sourceOf(series.slices));
        // Scaled slices have no data at their edges.
        const int margin = c.breathing > 0 ? 4 : 0;
        // The oracle is measured with the same margin and against the same truth as the fused
        // picture, so the two figures can be compared directly.
        const double oracle = test::psnr(series.alignedOracle, series.truth, margin);
        const double fused = test::psnr(result.picture, series.truth, margin);
        // The fusion may fall at most 1 dB behind the oracle, and must beat each single slice by
        // more than 3 dB.
        EXPECT_GT(fused, oracle - 1.0) << c.name << ": oracle " << oracle;
        // Better than any single slice by far.
        for (const Bitmap24& slice : series.slices)
            EXPECT_GT(fused, test::psnr(slice, series.truth, margin) + 3.0) << c.name;
        EXPECT_LT(meanHeightError(result, series, 4), 0.35) << c.name;
        if (c.breathing > 0) {
            ASSERT_EQ(result.alignment.size(), std::size_t(c.slices));
            // Slice k is expected at a scale of 1 + breathing * k: with 0.0025, the last of eight
            // slices is at 1.0175. Dividing by it makes the tolerance relative, 0.05 per cent for
            // each slice.
            for (int k = 0; k < c.slices; ++k)
                EXPECT_NEAR(result.alignment[static_cast<std::size_t>(k)].scale / (1.0 + c.breathing * k), 1.0, 5e-4)
                    << c.name << " slice " << k;
        }
    }
}

TEST(FocusFusion, HeightOfAFeaturelessPatchFollowsItsSurroundings)
{
    // A flat patch looks the same in every slice: its height can only come
    // from the textured surface around it, never from the first slice that
    // happened to tie.
    const int x0 = 70, y0 = 30, side = 16;
    // The patch is painted into the scene from which the slices are made. All three channels are
    // 128, so inside it there is no detail by which one slice could win over another.
    const test::FocusSeries series = test::makeFocusSeries(120, 90, 8, 0.9, 0.0, 5, [&](Bitmap24& scene) {
        for (int y = y0; y < y0 + side; ++y)
            std::fill_n(scene.row(y) + 3 * x0, 3 * side, uint8_t(128));
    });
    FusionOptions options;
    options.align = false;
    const FusionResult result = fuseFocusSeries(sourceOf(series.slices), options);
    // A rim of 5 pixels is left out, so of the 16 x 16 patch the inner 6 x 6 pixels are checked,
    // columns 75 to 80 and rows 35 to 40.
    for (int y = y0 + 5; y < y0 + side - 5; ++y)
        for (int x = x0 + 5; x < x0 + side - 5; ++x)
            ASSERT_NEAR(result.heightAt(x, y), series.height[static_cast<std::size_t>(y) * 120 + x], 1.0)
                << x << ", " << y;
}

TEST(FocusFusion, AlignmentIsWhatRescuesABreathingSeries)
{
    // The breathing is stronger than in the quality test: the last of the eight slices is off by 7
    // * 0.004, or 2.8 per cent. The unaligned run must lose more than 2 dB by it.
    const test::FocusSeries series = test::makeFocusSeries(160, 120, 8, 0.9, 0.004);
    FusionOptions unaligned;
    unaligned.align = false;
    const double aligned = test::psnr(fuseFocusSeries(sourceOf(series.slices)).picture, series.truth, 6);
    const FusionResult without = fuseFocusSeries(sourceOf(series.slices), unaligned);
    EXPECT_GT(aligned, test::psnr(without.picture, series.truth, 6) + 2.0);
    // With alignment off, any entries in the result must be the default ones, so a caller never
    // sees a scale that was not applied.
    for (const SliceAlignment& a : without.alignment)
        EXPECT_EQ(a, SliceAlignment{});
}

TEST(FocusFusion, OneSliceIsTheResultAsItIs)
{
    const std::vector<Bitmap24> slices{test::texturedPicture(37, 23)};
    // The pixel size differs per axis, so mixing up x and y on the way to the result would show.
    const FusionResult result = fuseFocusSeries(sourceOf(slices, PixelSize{0.25, 0.3}));
    EXPECT_TRUE(result.picture == slices[0]);
    EXPECT_EQ(result.pixelSize, (PixelSize{0.25, 0.3}));
    EXPECT_EQ(result.sliceCount, 1);
    ASSERT_EQ(result.height.size(), std::size_t(37 * 23));
    // The only slice has index 0, so each height is 0, and the preview is expected to be black at
    // the sampled place too.
    for (uint16_t v : result.height)
        ASSERT_EQ(v, 0);
    const Bitmap24 preview = heightPreview(result);
    EXPECT_EQ(preview.width(), 37);
    EXPECT_EQ(preview.row(5)[7], 0);
}

TEST(FocusFusion, TinyPicturesFuse)
{
    // One or two pixels leave hardly any neighbours to score or align with. No particular content
    // is expected, only that the fusion finishes and keeps the size.
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{1, 7}, std::pair{9, 1}, std::pair{2, 2}}) {
        const std::vector<Bitmap24> slices{test::texturedPicture(w, h, 1), test::texturedPicture(w, h, 2)};
        const FusionResult result = fuseFocusSeries(sourceOf(slices));
        EXPECT_EQ(result.picture.width(), w);
        EXPECT_EQ(result.picture.height(), h);
    }
}

TEST(FocusFusion, BadSeriesFailWithAMessageNamingTheSlice)
{
    const Bitmap24 good = test::texturedPicture(40, 30);
    struct Case {
        const char* name;
        int count;
        std::function<FocusSlice(int)> read;
        std::string expected;
    };
    // The limits are tried one step outside: no slice at all, and one more than kMaxFusionSlices.
    // The other cases put the bad slice after a good one, so its position and name must both
    // appear in the message.
    const Case cases[] = {
        {"no slices", 0,
         [&](int) {
             return FocusSlice{good, {}};
         },
         "No pictures to fuse"},
        {"too many", kMaxFusionSlices + 1,
         [&](int) {
             return FocusSlice{good, {}};
         },
         "at most 2047"},
        {"another size", 3,
         [&](int i) {
             return FocusSlice{i == 2 ? test::texturedPicture(41, 30) : good, {}};
         },
         "slice 3 of 3 (z2.tif) is 41 x 30 pixels, the first is 40 x 30"},
        {"does not decode", 4,
         [&](int i) {
             // The reader's own error must come out as a FusionError that keeps its text and adds
             // which slice it was; the catch below takes no other type.
             if (i == 1)
                 throw PictureError("JPEG: premature end of data");
             return FocusSlice{good, {}};
         },
         "slice 2 of 4 (z1.tif): JPEG: premature end of data"},
        {"empty picture", 2,
         [&](int i) {
             return FocusSlice{i == 0 ? good : Bitmap24(), {}};
         },
         "slice 2 of 2 (z1.tif): the picture is empty"},
    };
    for (const Case& c : cases) {
        FocusSliceSource source;
        source.count = c.count;
        source.read = c.read;
        source.name = sliceName;
        try {
            fuseFocusSeries(source);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const FusionError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(FocusFusion, StreamsThreeHundredSlicesInOrder)
{
    // All slices are blurred but slices 100 .. 109, each sharp in its own
    // strip of 6 columns: a strip's height is its slice and its pixels are
    // that slice's. The reader is asked once per slice, in order.
    const int count = 300;
    const Bitmap24 texture = test::texturedPicture(60, 16);
    const Bitmap24 blurred = test::gaussianBlur(texture, 2.0);
    std::vector<int> reads;
    FocusSliceSource source;
    source.count = count;
    source.read = [&](int index) {
        reads.push_back(index);
        Bitmap24 slice = blurred;
        if (index >= 100 && index < 110) {
            // Slice 103 is sharp in columns 18 to 23: x0 is 3 * 6 = 18, and 18 bytes are 6 pixels
            // of 3 bytes.
            const int x0 = (index - 100) * 6;
            for (int y = 0; y < 16; ++y)
                std::copy_n(texture.row(y) + 3 * x0, 18, slice.row(y) + 3 * x0);
        }
        return FocusSlice{std::move(slice), {}};
    };
    FusionOptions options;
    options.align = false;
    // A radius of 1 keeps the score window inside a strip when it is centred on the columns tested
    // below: for strip 3, column 21 needs columns 20 to 22 of 18 to 23.
    options.windowRadius = 1;
    const FusionResult result = fuseFocusSeries(source, options);
    ASSERT_EQ(reads.size(), std::size_t(count));
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(reads[static_cast<std::size_t>(i)], i);
    for (int strip = 0; strip < 10; ++strip) {
        const int x = strip * 6 + 3;
        EXPECT_NEAR(result.heightAt(x, 8), 100 + strip, 0.5) << "strip " << strip;
        EXPECT_EQ(0, std::memcmp(result.picture.row(8) + 3 * x, texture.row(8) + 3 * x, 3)) << "strip " << strip;
    }
    // The step is rounded down, 65535 / 299 = 219, so that the last slice, 299 * 219 = 65481,
    // still fits into 16 bits.
    EXPECT_EQ(result.heightUnitsPerSlice, 65535 / 299);
}

TEST(FocusFusion, CancelStopsBeforeTheNextSliceAndProgressRises)
{
    const test::FocusSeries series = test::makeFocusSeries(48, 32, 6, 0.8, 0.0);
    int reads = 0;
    FocusSliceSource source = sourceOf(series.slices);
    // The original function is kept as a copy because source.read is replaced by a wrapper that
    // calls it; calling source.read from inside the wrapper would never end.
    const auto read = source.read;
    source.read = [&](int index) {
        ++reads;
        return read(index);
    };
    std::vector<int> percents;
    int finished = 0;
    FusionOptions options;
    options.progress.onPercent = [&](int p) { percents.push_back(p); };
    options.progress.onFinished = [&] { ++finished; };
    // The answer turns true once the third slice has been read, so a reads count of 3 afterwards
    // proves that no fourth was fetched.
    options.cancelled = [&] { return reads == 3; };
    EXPECT_THROW(fuseFocusSeries(source, options), FusionCancelled);
    EXPECT_EQ(reads, 3);
    // The finish is reported once even when the fusion ends by an exception, so a progress display
    // can rely on it to close.
    EXPECT_EQ(finished, 1);

    // The callbacks still write to the same variables, so both are reset before the second run,
    // which has no cancel function and goes to the end.
    percents.clear();
    finished = 0;
    options.cancelled = {};
    fuseFocusSeries(sourceOf(series.slices), options);
    ASSERT_FALSE(percents.empty());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    // Sorted and without equal neighbours means that each report is higher than the one before.
    EXPECT_EQ(std::adjacent_find(percents.begin(), percents.end()), percents.end());
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(finished, 1);
}

TEST(FocusFusion, SameResultOnAnyNumberOfThreads)
{
    // Tall enough for several bands of rows and several chunks of the
    // alignment's points.
    const test::FocusSeries series = test::makeFocusSeries(90, 300, 5, 0.8, 0.002);
    setImagingThreadCount(1);
    const FusionResult single = fuseFocusSeries(sourceOf(series.slices));
    setImagingThreadCount(3);
    const FusionResult many = fuseFocusSeries(sourceOf(series.slices));
    // The thread count is not part of the options and outlasts the call, so it is set back to 0
    // before the checks, for the tests that follow.
    setImagingThreadCount(0);
    // Exact equality is asked for, not closeness: the order in which threads finish must not reach
    // even the last bit of the alignment.
    EXPECT_TRUE(single.picture == many.picture);
    EXPECT_EQ(single.height, many.height);
    EXPECT_EQ(single.alignment, many.alignment);
}

Bitmap24 upsideDown(const Bitmap24& picture)
{
    Bitmap24 out(picture.width(), picture.height());
    // Whole rows are exchanged, row 0 with the last one, and the pixels within a row keep their
    // order; turning twice gives the picture back.
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(out.row(y), picture.row(picture.height() - 1 - y), static_cast<std::size_t>(picture.width()) * 3);
    return out;
}

TEST(FocusFusion, RowsAreChosenAlikeWhereverTheBandsOfRowsMeet)
{
    // The rows stream through the scoring in bands; the score of a row near
    // a band's edge needs the rows across it. Turned upside down, the series
    // puts other rows at the edges, and every choice (the score window is
    // symmetric) must come out mirrored.
    const test::FocusSeries series = test::makeFocusSeries(40, 333, 5, 0.9, 0.0);
    std::vector<Bitmap24> turned;
    for (const Bitmap24& slice : series.slices)
        turned.push_back(upsideDown(slice));
    FusionOptions options;
    options.align = false;
    const FusionResult upright = fuseFocusSeries(sourceOf(series.slices), options);
    const FusionResult fromTurned = fuseFocusSeries(sourceOf(turned), options);
    // Row 0 of the turned series is row 332 of the upright one, so the fused picture is turned
    // back before the two are compared.
    EXPECT_TRUE(upsideDown(fromTurned.picture) == upright.picture);
}

} // namespace
} // namespace pixmira
