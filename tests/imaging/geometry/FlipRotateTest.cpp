// Flip, mirror and quarter turns: the exact cases and invariants over a table
// of sizes (odd, single row or column, wider than one tile, with and without
// row padding), on one and on several threads.
#include "imaging/geometry/FlipRotate.h"

#include "imaging/core/ParallelRows.h"

#include <gtest/gtest.h>
#include <random>
#include <tuple>
#include <vector>

using namespace pixmira;

namespace {

Bitmap24 randomPicture(int w, int h, unsigned seed)
{
    Bitmap24 b(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x)
            b.row(y)[x] = static_cast<uint8_t>(rng());
    return b;
}

// The source's pixel at (x, y) as a number, for readable comparisons.
uint32_t px(const Bitmap24& b, int x, int y)
{
    const uint8_t* p = b.row(y) + x * 3;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

bool paddingIsZero(const Bitmap24& b)
{
    for (int y = 0; y < b.height(); ++y)
        for (std::ptrdiff_t i = std::ptrdiff_t(b.width()) * 3; i < b.stride(); ++i)
            if (b.row(y)[i] != 0)
                return false;
    return true;
}

struct Recorder {
    std::vector<int> percents;
    int finished = 0;
    Progress progress()
    {
        return {[this](int p) { percents.push_back(p); }, [this] { ++finished; }};
    }
};

} // namespace

TEST(FlipRotate, RotatingFourByTwoPutsTheTopLeftPixelInPlace)
{
    const Bitmap24 src = randomPicture(4, 2, 1);
    const Bitmap24 left = Rotate90(90, src.view());
    ASSERT_EQ(left.width(), 2);
    ASSERT_EQ(left.height(), 4);
    EXPECT_EQ(px(left, 0, 3), px(src, 0, 0)); // bottom-left
    EXPECT_EQ(px(left, 1, 0), px(src, 3, 1));
    const Bitmap24 right = Rotate90(270, src.view());
    ASSERT_EQ(right.width(), 2);
    EXPECT_EQ(px(right, 1, 0), px(src, 0, 0)); // top-right
    EXPECT_EQ(px(right, 0, 3), px(src, 3, 1));
}

TEST(FlipRotate, FlipAndReverseMoveRowsAndColumns)
{
    const Bitmap24 src = randomPicture(5, 3, 2);
    const Bitmap24 flipped = FlipReverse(true, false, src.view());
    const Bitmap24 mirrored = FlipReverse(false, true, src.view());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(px(flipped, x, y), px(src, x, 2 - y));
            EXPECT_EQ(px(mirrored, x, y), px(src, 4 - x, y));
        }
}

TEST(FlipRotate, AnglesAndErrors)
{
    const Bitmap24 src = randomPicture(7, 3, 3);
    EXPECT_EQ(Rotate90(0, src.view()), src);
    EXPECT_EQ(Rotate90(360, src.view()), src);
    EXPECT_EQ(Rotate90(450, src.view()), Rotate90(90, src.view()));
    for (int angle : {45, -90, 91}) {
        Recorder r;
        try {
            Rotate90(angle, src.view(), r.progress());
            ADD_FAILURE() << "angle " << angle << " accepted";
        } catch (const EBitmapError& e) {
            EXPECT_STREQ(e.what(), "Rotate90:  Angle not positive multiple of 90 degrees");
        }
        EXPECT_TRUE(r.percents.empty());
        EXPECT_EQ(r.finished, 0);
    }
    const ConstPixelView broken(nullptr, 4, 4, 12);
    EXPECT_THROW(
        {
            try {
                FlipReverse(true, false, broken);
            } catch (const EBitmapError& e) {
                EXPECT_STREQ(e.what(), "Can Flip/Reverse only 24-bit bitmap");
                throw;
            }
        },
        EBitmapError);
    EXPECT_THROW(Rotate90(90, broken), EBitmapError);
}

TEST(FlipRotate, ProgressRisesToOneHundredAndFinishesOnce)
{
    const Bitmap24 src = randomPicture(300, 500, 4);
    for (int op = 0; op < 4; ++op) {
        Recorder r;
        if (op == 0)
            FlipReverse(true, true, src.view(), r.progress());
        else
            Rotate90(op == 1 ? 90 : op == 2 ? 270 : 0, src.view(), r.progress());
        ASSERT_FALSE(r.percents.empty()) << op;
        EXPECT_TRUE(std::is_sorted(r.percents.begin(), r.percents.end())) << op;
        EXPECT_EQ(r.percents.back(), 100) << op;
        EXPECT_EQ(r.finished, 1) << op;
    }
    // A half turn reports a single step before it starts.
    Recorder half;
    Rotate90(180, src.view(), half.progress());
    EXPECT_EQ(half.percents, std::vector<int>{0});
    EXPECT_EQ(half.finished, 1);
}

class Invariants : public ::testing::TestWithParam<std::tuple<std::pair<int, int>, int>> {};

TEST_P(Invariants, TurnsAndFlipsCompose)
{
    const auto [size, threads] = GetParam();
    const auto [w, h] = size;
    setImagingThreadCount(threads);
    const Bitmap24 src = randomPicture(w, h, unsigned(w * 7919 + h));
    const ConstPixelView v = src.view();

    Bitmap24 turned = src;
    for (int i = 0; i < 4; ++i) {
        turned = Rotate90(90, turned.view());
        EXPECT_EQ(turned.width(), i % 2 == 0 ? h : w);
        EXPECT_TRUE(paddingIsZero(turned));
    }
    EXPECT_EQ(turned, src);
    EXPECT_EQ(Rotate90(270, Rotate90(90, v).view()), src);
    EXPECT_EQ(Rotate90(90, Rotate90(90, v).view()), Rotate90(180, v));
    EXPECT_EQ(FlipReverse(true, true, v), Rotate90(180, v));
    EXPECT_EQ(FlipReverse(true, false, FlipReverse(true, false, v).view()), src);
    EXPECT_EQ(FlipReverse(false, true, FlipReverse(false, true, v).view()), src);
    // A quarter turn left is a mirror of the transposition; check a pixel
    // grid of the turned picture against the definition.
    const Bitmap24 left = Rotate90(90, v);
    const Bitmap24 right = Rotate90(270, v);
    for (int r = 0; r < h; r += std::max(1, h / 7))
        for (int i = 0; i < w; i += std::max(1, w / 7)) {
            EXPECT_EQ(px(left, r, w - 1 - i), px(src, i, r));
            EXPECT_EQ(px(right, h - 1 - r, i), px(src, i, r));
        }
    EXPECT_TRUE(paddingIsZero(FlipReverse(false, true, v)));
    setImagingThreadCount(0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Invariants,
                         ::testing::Combine(::testing::Values(std::pair{1, 1}, std::pair{1, 9}, std::pair{9, 1},
                                                              std::pair{2, 2}, std::pair{3, 5}, std::pair{4, 4},
                                                              std::pair{65, 63}, std::pair{130, 67},
                                                              std::pair{257, 129}, std::pair{1000, 700}),
                                            ::testing::Values(1, 2)));

TEST(FlipRotate, SubViewsWithALargerStrideAreRead)
{
    // A view into the middle of a larger picture: its rows are further apart
    // than its width needs.
    const Bitmap24 big = randomPicture(50, 40, 5);
    const ConstPixelView inner(big.row(5) + 10 * 3, 20, 30, big.stride());
    const Bitmap24 copy = Bitmap24::copyOf(inner);
    EXPECT_EQ(Rotate90(90, inner), Rotate90(90, copy.view()));
    EXPECT_EQ(Rotate90(270, inner), Rotate90(270, copy.view()));
    EXPECT_EQ(FlipReverse(true, true, inner), FlipReverse(true, true, copy.view()));
}
