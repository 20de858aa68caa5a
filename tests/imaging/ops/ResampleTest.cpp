/*
 * Tests the resampler from single kernel weights up to whole pictures. The central check compares
 * ResampleBitmap bit for bit with referenceResample, which builds its weight lists with
 * referenceLists, filters the columns into a work picture and then filters the rows. Other tests
 * pin hand-computed rows, error cases, progress reports and agreement with Pillow, and the last
 * group compares the instruction-set paths with the baseline path. The thread count and the forced
 * path are settings that outlive a call, so the tests that change them put them back.
 */
#include "OpsTestSupport.h"
#include "imaging/core/Bitmap24.h"
#include "imaging/core/ParallelRows.h"
#include "imaging/ops/ResampleBitmap.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace pixmira;
using pixmira::test::noisePicture;

namespace {

// The resampler written out step by step, with no optimisation: lists built
// per column and per row, single-precision sums in list order, and the two
// settled points (indices reflected until inside, one destination sample
// from a larger source taken at the middle with the scale 1 / length).
struct Entry {
    int index;
    float weight;
};

// Builds, for each destination sample, the source samples and weights to add up. The weights are
// not normalised, so their sum may differ slightly from 1. Entries stay in order of j because
// single-precision addition depends on the order, and the comparison is exact.
std::vector<std::vector<Entry>> referenceLists(int dest, int src, ResampleKernel kernel, float support)
{
    // The first and last samples of both sides are laid on each other: 3 to 5 gives 4 / 2 = 2 and
    // centres 0, 0.5, 1, 1.5, 2. A single source sample would make the divisor zero, so the plain
    // ratio is used for it.
    float scale = src == 1 ? float(dest) / float(src) : float(dest - 1) / float(src - 1);
    const bool single = dest == 1 && src > 1;
    // Without this the scale would be 0 / (src - 1) = 0 and the centre 0 / 0. For src = 40 the
    // scale becomes 1 / 40 and the centre 19.5.
    if (single)
        scale = 1.0f / float(src);
    std::vector<std::vector<Entry>> lists(static_cast<size_t>(dest));
    for (int i = 0; i < dest; ++i) {
        const float centre = single ? float(src - 1) / 2.0f : float(i) / scale;
        float width = support, fscale = 1.0f;
        // When reducing, the kernel is stretched so that it covers all the source samples between
        // two destination samples. 81 to 37 gives 36 / 80 = 0.45, so Lanczos3 reaches 3 / 0.45 =
        // 6.67 samples to each side.
        if (scale < 1.0f) {
            width = support / scale;
            fscale = 1.0f / scale;
        }
        for (int j = int(std::floor(centre - width)); j <= int(std::ceil(centre + width)); ++j) {
            float weight;
            if (scale >= 1.0f)
                weight = KernelWeight(kernel, centre - float(j));
            else
                weight = KernelWeight(kernel, (centre - float(j)) / fscale) / fscale;
            if (weight == 0.0f)
                continue;
            int k = MirrorIndex(j, src);
            // One reflection is not enough when the kernel reaches further than the picture is
            // long. With src = 1, index -2 goes to 2, then -1, then 1 and finally 0.
            while (k < 0 || k >= src)
                k = MirrorIndex(k, src);
            lists[static_cast<size_t>(i)].push_back({k, weight});
        }
    }
    return lists;
}

// Limits the sum to the byte range before rounding, so that a kernel's overshoot cannot wrap
// round. Ties go to the even number: 2.5 becomes 2 and 127.5 becomes 128.
uint8_t referenceByte(float sum)
{
    if (sum > 255.0f)
        return 255;
    if (sum < 0.0f)
        return 0;
    return static_cast<uint8_t>(std::nearbyint(sum)); // default rounding: nearest, ties to even
}

// Filters across first and down second. The work picture holds bytes, so values are rounded and
// clamped between the passes, and swapping the passes or keeping floats in between would change
// the result.
Bitmap24 referenceResample(const Bitmap24& source, int dw, int dh, ResampleKernel kernel, float support)
{
    const int sw = source.width(), sh = source.height();
    // The work picture already has the new width but still the old height: 64 x 48 to 13 x 100
    // goes through 13 x 48.
    Bitmap24 work(dw, sh), result(dw, dh);
    const auto columns = referenceLists(dw, sw, kernel, support);
    for (int k = 0; k < sh; ++k)
        for (int i = 0; i < dw; ++i) {
            float sum[3] = {0, 0, 0};
            for (const Entry& e : columns[static_cast<size_t>(i)])
                for (int c = 0; c < 3; ++c)
                    sum[c] += e.weight * float(source.row(k)[3 * e.index + c]);
            for (int c = 0; c < 3; ++c)
                work.row(k)[3 * i + c] = referenceByte(sum[c]);
        }
    const auto rows = referenceLists(dh, sh, kernel, support);
    for (int k = 0; k < dw; ++k)
        for (int i = 0; i < dh; ++i) {
            float sum[3] = {0, 0, 0};
            for (const Entry& e : rows[static_cast<size_t>(i)])
                for (int c = 0; c < 3; ++c)
                    sum[c] += e.weight * float(work.row(e.index)[3 * k + c]);
            for (int c = 0; c < 3; ++c)
                result.row(i)[3 * k + c] = referenceByte(sum[c]);
        }
    return result;
}

// Looks the kernel up by its table name and uses the support stored with it. An unknown name
// throws, so a typing error in a test is not taken for a resampling fault.
Bitmap24 resample(const Bitmap24& source, int dw, int dh, const char* kernelName, const Progress& progress = {})
{
    const KernelTableEntry* entry = findKernel(kernelName);
    if (!entry)
        throw std::invalid_argument(kernelName);
    Bitmap24 result(dw, dh);
    ResampleBitmap(source.view(), result.view(), entry->kernel, entry->support, progress);
    return result;
}

// Lists the bytes of a row in storage order, blue first, with a space after each one. A failed
// comparison then prints the whole row.
std::string rowText(const Bitmap24& picture, int y)
{
    std::string text;
    for (int x = 0; x < picture.width() * 3; ++x)
        text += std::to_string(picture.row(y)[x]) + " ";
    return text;
}

} // namespace

TEST(OpsResampleKernels, TableAndLookup)
{
    const char* names[] = {"Box", "Triangle", "Hermite", "Bell", "B-Spline", "Lanczos3", "Mitchell"};
    const float supports[] = {0.5f, 1.0f, 1.0f, 1.5f, 2.0f, 3.0f, 2.0f};
    for (size_t i = 0; i < KernelTable.size(); ++i) {
        EXPECT_STREQ(KernelTable[i].name, names[i]);
        EXPECT_EQ(KernelTable[i].support, supports[i]);
        // The lookup must return the address of the table entry itself, not of a copy.
        EXPECT_EQ(findKernel(names[i]), &KernelTable[i]);
    }
    // Names are matched with regard to case.
    EXPECT_EQ(findKernel("lanczos3"), nullptr);
    EXPECT_EQ(findKernel(""), nullptr);
}

TEST(OpsResampleKernels, ValuesAtKnownPoints)
{
    struct Case {
        ResampleKernel kernel;
        float t;
        float expected;
    };
    // The box is open on one side: 0.5 counts and -0.5 does not. The argument is centre minus
    // index, so a centre half-way between two pixels takes exactly one of them, the lower one.
    const Case cases[] = {
        {ResampleKernel::Box, 0.0f, 1.0f},
        {ResampleKernel::Box, 0.5f, 1.0f},
        {ResampleKernel::Box, -0.5f, 0.0f},
        {ResampleKernel::Box, 0.75f, 0.0f},
        {ResampleKernel::Triangle, 0.25f, 0.75f},
        {ResampleKernel::Triangle, -0.5f, 0.5f},
        {ResampleKernel::Triangle, 1.0f, 0.0f},
        {ResampleKernel::Hermite, 0.5f, 0.5f},
        {ResampleKernel::Hermite, 0.0f, 1.0f},
        {ResampleKernel::Bell, 0.0f, 0.75f},
        {ResampleKernel::Bell, 1.0f, 0.125f},
        {ResampleKernel::Bell, 1.5f, 0.0f},
        {ResampleKernel::BSpline, 1.0f, 1.0f / 6.0f},
        {ResampleKernel::BSpline, 0.0f, 2.0f / 3.0f},
        {ResampleKernel::BSpline, 2.0f, 0.0f},
        {ResampleKernel::Lanczos3, 0.0f, 1.0f},
        {ResampleKernel::Lanczos3, 3.0f, 0.0f},
        {ResampleKernel::Lanczos3, -3.5f, 0.0f},
        {ResampleKernel::Mitchell, 0.0f, 8.0f / 9.0f},
        {ResampleKernel::Mitchell, 1.0f, 1.0f / 18.0f},
        {ResampleKernel::Mitchell, 2.0f, 0.0f},
    };
    // This comparison allows only a few units in the last place, which next to 0 is practically
    // nothing. Lanczos3 at 1 therefore has its own check with an absolute tolerance.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(KernelWeight(c.kernel, c.t), c.expected) << "kernel " << int(c.kernel) << " at " << c.t;
    // Lanczos3 near an integer is close to 0 but, with pi rounded to single
    // precision, not exactly 0; at 0.5 it is sinc(0.5) * sinc(1/6).
    EXPECT_NEAR(KernelWeight(ResampleKernel::Lanczos3, 1.0f), 0.0f, 1e-6f);
    const double expected = (std::sin(M_PI / 2) / (M_PI / 2)) * (std::sin(M_PI / 6) / (M_PI / 6));
    EXPECT_NEAR(KernelWeight(ResampleKernel::Lanczos3, 0.5f), expected, 1e-6);
    // Negative weights like this one are what makes results overshoot at sharp edges.
    EXPECT_LT(KernelWeight(ResampleKernel::Lanczos3, 1.5f), 0.0f);
}

TEST(OpsResampleKernels, MirrorIndex)
{
    // The two ends reflect differently. Before the start, -i becomes i and pixel 0 is not
    // repeated. Past the end, 5 becomes 4 in a picture of 5, so the last pixel is repeated.
    EXPECT_EQ(MirrorIndex(-1, 5), 1);
    EXPECT_EQ(MirrorIndex(-3, 5), 3);
    EXPECT_EQ(MirrorIndex(0, 5), 0);
    EXPECT_EQ(MirrorIndex(4, 5), 4);
    EXPECT_EQ(MirrorIndex(5, 5), 4);
    EXPECT_EQ(MirrorIndex(7, 5), 2);
    EXPECT_EQ(MirrorIndex(-2, 1), 2); // still outside: the resampler reflects again
}

TEST(OpsResampleBitmap, BoxEnlargingRepeatsPixelsAndHalfWayTakesTheLowerOne)
{
    // 3 x 1 -> 5 x 1: xscale 2, centres 0, 0.5, 1, 1.5, 2. Half-way centres
    // (0.5, 1.5) take the lower source pixel.
    Bitmap24 source(3, 1);
    const uint8_t values[9] = {10, 20, 30, 100, 110, 120, 200, 210, 220};
    std::copy(values, values + 9, source.row(0));
    const Bitmap24 result = resample(source, 5, 1, "Box");
    EXPECT_EQ(rowText(result, 0), "10 20 30 10 20 30 100 110 120 100 110 120 200 210 220 ");
}

TEST(OpsResampleBitmap, TriangleEnlargingInterpolatesLinearly)
{
    Bitmap24 source(2, 1);
    const uint8_t values[6] = {0, 2, 255, 40, 3, 0};
    std::copy(values, values + 6, source.row(0));
    // 2 -> 5: centres 0, 0.25, 0.5, 0.75, 1. Green 2.25 -> 2, 2.5 -> 2 (tie
    // to even), 2.75 -> 3; red 191.25 -> 191, 127.5 -> 128 (tie to even),
    // 63.75 -> 64.
    const Bitmap24 result = resample(source, 5, 1, "Triangle");
    EXPECT_EQ(rowText(result, 0), "0 2 255 10 2 191 20 2 128 30 3 64 40 3 0 ");
}

TEST(OpsResampleBitmap, SameSizeWithInterpolatingKernelsIsTheIdentity)
{
    const Bitmap24 source = noisePicture(23, 17, 3);
    // At the same size the centres fall on whole pixels, where these kernels are 1 at distance 0
    // and 0 at distance 1. Bell, by contrast, has only 0.75 in the middle and blurs.
    for (const char* name : {"Triangle", "Hermite"})
        EXPECT_TRUE(resample(source, 23, 17, name) == source) << name;
}

TEST(OpsResampleBitmap, OnePixelWideSourceIsRepeatedByBox)
{
    const Bitmap24 source = noisePicture(1, 4, 9);
    // With one source column the scale is 6 and the centres run from 0 to 5 / 6. The upper ones
    // pick index 1, which is reflected back to 0.
    const Bitmap24 result = resample(source, 6, 4, "Box");
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(result.row(y)[3 * x + c], source.row(y)[c]) << x << "," << y;
}

TEST(OpsResampleBitmap, OvershootIsClampedAtSharpEdges)
{
    // A hard black-white edge: Lanczos3 and Mitchell ring beyond 0 and 255.
    Bitmap24 source(12, 1);
    // Only the right half is filled. The left half counts on a new bitmap being black.
    for (int x = 6; x < 12; ++x)
        std::fill(source.row(0) + 3 * x, source.row(0) + 3 * x + 3, 255);
    for (const char* name : {"Lanczos3", "Mitchell"}) {
        const Bitmap24 result = resample(source, 40, 1, name);
        EXPECT_TRUE(result == referenceResample(source, 40, 1, findKernel(name)->kernel, findKernel(name)->support));
        int zeros = 0, whites = 0;
        for (int x = 0; x < 40 * 3; ++x) {
            zeros += result.row(0)[x] == 0;
            whites += result.row(0)[x] == 255;
        }
        // The counts are of bytes, three to a pixel, so more than 3 means that more than one pixel
        // is involved.
        EXPECT_GT(zeros, 3) << name;
        EXPECT_GT(whites, 3) << name;
    }
}

TEST(OpsResampleBitmap, EmptySourceFailsBeforeAnythingHappens)
{
    Bitmap24 destination = noisePicture(4, 4, 1);
    const Bitmap24 before = destination;
    int reports = 0;
    // Both callbacks count, so the check further down also shows that no finished call is made for
    // a refused source.
    Progress progress{[&](int) { ++reports; }, [&] { ++reports; }};
    for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}}) {
        Bitmap24 source(w, h);
        try {
            ResampleBitmap(source.view(), destination.view(), ResampleKernel::Lanczos3, 3.0f, progress);
            FAIL() << "no error for " << w << " x " << h;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Source bitmap too small");
        }
    }
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(destination == before);
}

TEST(OpsResampleBitmap, OverlappingPicturesAreRefused)
{
    Bitmap24 picture = noisePicture(8, 8, 2);
    // A 4 x 4 view that starts in row 2 of the source picture itself. Unlike ApplyConvolution, the
    // resampler does not accept shared memory.
    PixelView part{picture.row(2), 4, 4, picture.stride()};
    EXPECT_THROW(ResampleBitmap(picture.view(), part, ResampleKernel::Box, 0.5f), std::invalid_argument);
}

// Every kernel, enlarging and reducing, odd sizes and pictures smaller than
// the kernel's reach: bit-identical to the step-by-step arithmetic, with one
// thread and with two.
TEST(OpsResampleBitmap, MatchesTheStepByStepArithmetic)
{
    struct Size {
        int sw, sh, dw, dh;
    };
    // {30, 400, 7, 9} reduces strongly down the picture; {1000, 3, 2, 3}
    // reaches several picture lengths beyond the edges.
    const Size sizes[] = {
        {37, 29, 81, 64}, {81, 64, 37, 29},   {50, 40, 50, 40},   {64, 48, 13, 100}, {1, 1, 7, 5},
        {2, 3, 9, 8},     {5, 4, 2, 3},       {40, 33, 1, 1},     {40, 33, 1, 7},    {7, 40, 5, 1},
        {3, 2, 17, 1},    {300, 40, 299, 41}, {200, 160, 23, 19}, {30, 400, 7, 9},   {1000, 3, 2, 3},
    };
    for (int threads : {1, 2}) {
        setImagingThreadCount(threads);
        // The sizes include single samples on either side, which take the special cases for scale
        // and centre in referenceLists.
        for (const Size& s : sizes) {
            const Bitmap24 source = noisePicture(s.sw, s.sh, static_cast<uint32_t>(s.sw * 131 + s.dh));
            for (const KernelTableEntry& entry : KernelTable) {
                Bitmap24 result(s.dw, s.dh);
                ResampleBitmap(source.view(), result.view(), entry.kernel, entry.support);
                const Bitmap24 expected = referenceResample(source, s.dw, s.dh, entry.kernel, entry.support);
                // The comparison is exact, so adding the weights in another order or with another
                // precision can already fail here.
                ASSERT_TRUE(result == expected) << entry.name << " " << s.sw << "x" << s.sh << " -> " << s.dw << "x"
                                                << s.dh << " threads " << threads;
            }
        }
    }
    setImagingThreadCount(0);
}

TEST(OpsResampleBitmap, TallPictureWithManyWorkersMatches)
{
    // Many destination rows per worker and strips shared between workers.
    const Bitmap24 source = noisePicture(90, 700, 11);
    setImagingThreadCount(2);
    for (auto [dw, dh] : {std::pair{45, 350}, std::pair{130, 1000}}) {
        Bitmap24 result(dw, dh);
        ResampleBitmap(source.view(), result.view(), ResampleKernel::Lanczos3, 3.0f);
        EXPECT_TRUE(result == referenceResample(source, dw, dh, ResampleKernel::Lanczos3, 3.0f)) << dw << "x" << dh;
    }
    setImagingThreadCount(0);
}

TEST(OpsResampleBitmap, ViewsWithPaddingAndBottomUpRows)
{
    // A view into a larger buffer, and a bottom-up view (negative stride).
    const Bitmap24 big = noisePicture(40, 30, 5);
    // Starts at row 3, column 4 and keeps the stride of the large picture, so the bytes between
    // two rows of the view belong to other pixels. Taking the width for the row distance would mix
    // them in.
    ConstPixelView inner{big.row(3) + 3 * 4, 25, 20, big.stride()};
    // The reference works on bitmaps, so each view is first copied into one of its own.
    const Bitmap24 innerCopy = Bitmap24::copyOf(inner);
    // Row 0 of this view is the bottom row of the picture, and each step down the view moves back
    // by one stride.
    ConstPixelView upsideDown{big.row(29), 40, 30, -big.stride()};
    const Bitmap24 flipped = Bitmap24::copyOf(upsideDown);

    Bitmap24 a(31, 18), b(13, 44);
    ResampleBitmap(inner, a.view(), ResampleKernel::Mitchell, 2.0f);
    EXPECT_TRUE(a == referenceResample(innerCopy, 31, 18, ResampleKernel::Mitchell, 2.0f));
    ResampleBitmap(upsideDown, b.view(), ResampleKernel::Lanczos3, 3.0f);
    EXPECT_TRUE(b == referenceResample(flipped, 13, 44, ResampleKernel::Lanczos3, 3.0f));
}

TEST(OpsResampleBitmap, ProgressRisesFromTheCallingThreadToHundredThenFinishes)
{
    const Bitmap24 source = noisePicture(60, 50, 4);
    for (int threads : {1, 2}) {
        setImagingThreadCount(threads);
        std::vector<int> values;
        int finished = 0;
        bool otherThread = false;
        const auto caller = std::this_thread::get_id();
        Progress progress{[&](int p) {
                              values.push_back(p);
                              // The flag stays set once a single report has come from another
                              // thread.
                              otherThread |= std::this_thread::get_id() != caller;
                          },
                          [&] { ++finished; }};
        resample(source, 200, 150, "Lanczos3", progress);
        ASSERT_FALSE(values.empty());
        EXPECT_FALSE(otherThread);
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(values.back(), 100);
        // Rising strictly also means that no percentage is reported twice.
        for (size_t i = 1; i < values.size(); ++i)
            EXPECT_LT(values[i - 1], values[i]);
        if (threads == 1) {
            // One thread: exactly the distinct values of counter * 100 / total
            // for every step, total = 2 * 200 + 50 + 150 = 600.
            std::vector<int> expected;
            // Steps 1 to 5 give 0, step 6 gives 1 and step 600 gives 100, so the list holds the
            // 101 values from 0 to 100.
            for (int c = 1; c <= 600; ++c)
                if (expected.empty() || expected.back() != c * 100 / 600)
                    expected.push_back(c * 100 / 600);
            EXPECT_EQ(values, expected);
        }
    }
    setImagingThreadCount(0);
}

TEST(OpsResampleBitmap, FinishedIsDeliveredWhenProgressFails)
{
    const Bitmap24 source = noisePicture(30, 30, 4);
    Bitmap24 result(60, 60);
    int finished = 0;
    // Throws from the callback once half the work is reported. The exception has to reach the
    // caller, and the finished callback still has to run exactly once.
    Progress progress{[](int p) {
                          if (p >= 50)
                              throw std::runtime_error("stop");
                      },
                      [&] { ++finished; }};
    EXPECT_THROW(ResampleBitmap(source.view(), result.view(), ResampleKernel::Lanczos3, 3.0f, progress),
                 std::runtime_error);
    EXPECT_EQ(finished, 1);
}

// Plausibility against an independent resampler: Pillow's Lanczos on a
// photograph-like picture. Pillow samples pixel centres and normalises its
// weights, so the results differ slightly, but a wrong weight or index shows
// at once as a large drop in PSNR.
TEST(OpsResampleBitmap, LooksLikePillowsLanczos)
{
    // The exit status is non-zero when Python or the module cannot be found, and the test is then
    // skipped, not failed.
    if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
        GTEST_SKIP() << "Pillow is not installed";
    const std::string folder = pixmira::test::testFolder("pillow");
    const Bitmap24 source = pixmira::test::photoLikePicture(640, 480);
    pixmira::test::writePpm(folder + "/source.ppm", source);
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before it is run. In aligned mode the centre of destination pixel i lies at m + 0.5 -
    // 0.5 * sx + (i + 0.5) * sx = m + 0.5 + i * sx, the centre of source position i * sx behind
    // the padding. The strongest reduction, 640 to 213, makes Lanczos reach 3 * 639 / 212, about 9
    // pixels, which the 16 pixels of padding cover.
    std::ofstream(folder + "/resize.py") << R"(import sys
from PIL import Image
src, dst, w, h, aligned = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5] == '1'
im = Image.open(src)
box = None
if aligned:
    # Extend the picture as our resampler does (reflected without the edge
    # pixel at the start, with it at the end) and put destination pixel i on
    # source position i * (n - 1) / (m - 1), like our grid.
    import numpy as np
    m = 16
    a = np.asarray(im)
    a = np.pad(a, ((m, 0), (m, 0), (0, 0)), mode='reflect')
    a = np.pad(a, ((0, m), (0, m), (0, 0)), mode='symmetric')
    sx, sy = (im.width - 1) / (w - 1), (im.height - 1) / (h - 1)
    box = (m + 0.5 - 0.5 * sx, m + 0.5 - 0.5 * sy, m + 0.5 - 0.5 * sx + w * sx, m + 0.5 - 0.5 * sy + h * sy)
    im = Image.fromarray(a)
im.resize((w, h), Image.LANCZOS, box=box).save(dst)
)";
    struct Case {
        int w, h;
        bool aligned;
        double minimum;
    };
    // Same grid: only the normalisation and the edge handling differ. Pixel
    // centres: the grids differ by up to half a source pixel as well.
    const Case cases[] = {{320, 240, true, 44.0},
                          {960, 720, true, 44.0},
                          {320, 240, false, 33.0},
                          {960, 720, false, 33.0},
                          {213, 160, true, 44.0}};
    for (const Case& c : cases) {
        const std::string out = folder + "/pillow.ppm";
        const std::string command = "/usr/bin/python3 " + folder + "/resize.py " + folder + "/source.ppm " + out + " " +
                                    std::to_string(c.w) + " " + std::to_string(c.h) + (c.aligned ? " 1" : " 0");
        // Stops the test here, because readPpm below needs the file that this command writes. The
        // file is replaced for each case.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const Bitmap24 theirs = pixmira::test::readPpm(out);
        const Bitmap24 ours = resample(source, c.w, c.h, "Lanczos3");
        // The figure is printed for passing cases too, so a slow loss of quality can be seen
        // before it falls below the minimum.
        const double value = pixmira::test::psnr(ours, theirs);
        std::printf("Lanczos3 %dx%d -> %dx%d (%s): PSNR %.1f dB against Pillow\n", source.width(), source.height(), c.w,
                    c.h, c.aligned ? "same grid" : "pixel centres", value);
        EXPECT_GT(value, c.minimum) << c.w << "x" << c.h << (c.aligned ? " aligned" : "");
    }
    std::filesystem::remove_all(folder);
}

// Every instruction-set path this processor can run gives the bits of the
// baseline path, for every kernel: sources and destinations of every size
// from 1 to 97 pixels (each side odd or even, enlarged and reduced), and a
// camera-sized picture reduced and enlarged to odd sizes.
namespace {

// Gives the choice of path back to the resampler when a test ends. ASSERT_TRUE returns from the
// test at once, and the destructor runs in that case too, so a forced path cannot leak into later
// tests.
class ResamplePathGuard {
public:
    ~ResamplePathGuard() { setResamplePath(std::nullopt); }
};

// Forces the path and leaves it forced on return, so the calling test needs a ResamplePathGuard. A
// path that the processor lacks makes setResamplePath throw.
Bitmap24 resampleOn(ResamplePath path, const Bitmap24& source, int dw, int dh, const KernelTableEntry& entry)
{
    setResamplePath(path);
    Bitmap24 result(dw, dh);
    ResampleBitmap(source.view(), result.view(), entry.kernel, entry.support);
    return result;
}

// Lists the paths beyond the baseline that this processor supports. The list is empty on a
// processor without them, and the comparing tests then skip.
std::vector<ResamplePath> fasterPaths()
{
    std::vector<ResamplePath> paths;
    for (ResamplePath path : {ResamplePath::Avx2, ResamplePath::Avx512})
        if (resamplePathSupported(path))
            paths.push_back(path);
    return paths;
}

} // namespace

TEST(OpsResamplePaths, EveryPathMatchesTheBaselineOnSmallOddSizes)
{
    const std::vector<ResamplePath> paths = fasterPaths();
    if (paths.empty())
        GTEST_SKIP() << "this processor runs the baseline path only";
    ResamplePathGuard guard;
    for (int k = 1; k <= 97; ++k) {
        // 97 is prime, so k * 37 and k * 59 run through all the remainders and each destination
        // side takes every size from 1 to 97 once. k = 1 gives 1 x 97 to 38 x 60, and k = 97 gives
        // 97 x 1 to 1 x 1.
        const int sw = k, sh = 98 - k, dw = (k * 37) % 97 + 1, dh = (k * 59) % 97 + 1;
        const Bitmap24 source = noisePicture(sw, sh, static_cast<uint32_t>(k));
        for (const KernelTableEntry& entry : KernelTable) {
            // Computed once per kernel and then compared with each faster path.
            const Bitmap24 expected = resampleOn(ResamplePath::Baseline, source, dw, dh, entry);
            for (ResamplePath path : paths)
                ASSERT_TRUE(resampleOn(path, source, dw, dh, entry) == expected)
                    << resamplePathName(path) << " " << entry.name << " " << sw << "x" << sh << " -> " << dw << "x"
                    << dh;
        }
    }
}

TEST(OpsResamplePaths, EveryPathMatchesTheBaselineOnACameraPicture)
{
    const std::vector<ResamplePath> paths = fasterPaths();
    if (paths.empty())
        GTEST_SKIP() << "this processor runs the baseline path only";
    ResamplePathGuard guard;
    const Bitmap24 source = noisePicture(4000, 3000, 7);
    for (const KernelTableEntry& entry : KernelTable)
        for (auto [dw, dh] : {std::pair{1999, 1501}, std::pair{4801, 3599}}) {
            const Bitmap24 expected = resampleOn(ResamplePath::Baseline, source, dw, dh, entry);
            for (ResamplePath path : paths)
                ASSERT_TRUE(resampleOn(path, source, dw, dh, entry) == expected)
                    << resamplePathName(path) << " " << entry.name << " -> " << dw << "x" << dh;
        }
}

TEST(OpsResamplePaths, TheFastestPathRunsUnlessOneIsForced)
{
    ResamplePathGuard guard;
    // Read before anything is forced, so this is the resampler's own choice.
    const ResamplePath fastest = activeResamplePath();
    EXPECT_TRUE(resamplePathSupported(fastest));
    for (ResamplePath path : fasterPaths())
        EXPECT_GE(static_cast<int>(fastest), static_cast<int>(path)) << resamplePathName(path);
    setResamplePath(ResamplePath::Baseline);
    EXPECT_EQ(activeResamplePath(), ResamplePath::Baseline);
    // An empty optional ends the forcing, and the choice must be the same as at the start.
    setResamplePath(std::nullopt);
    EXPECT_EQ(activeResamplePath(), fastest);
    for (ResamplePath path : {ResamplePath::Avx2, ResamplePath::Avx512}) {
        if (!resamplePathSupported(path)) {
            // Forcing must fail at once, because running instructions that the processor lacks
            // would end the process.
            EXPECT_THROW(setResamplePath(path), std::invalid_argument) << resamplePathName(path);
        }
    }
}
