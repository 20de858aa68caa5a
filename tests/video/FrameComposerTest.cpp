// The frame composer at every small size: frames of 1 to 9 pixels across
// and odd heights, through each of its paths (plain copy, same size with
// controls, scaled up, scaled down) into each pixel format, with the output
// rows padded. Buffers are exactly as large as needed, so that a read or
// write past one shows under the sanitizers; the padding shows a write past
// a row in any build.
#include "video/virtualgrabber/FrameComposer.h"

#include "video/virtualgrabber/VirtualGrabber.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pixmira {
namespace {

// Output buffers are filled with this before composing, so a padding byte that still holds it
// counts as not written. A stray write of this very value would go unnoticed.
constexpr uint8_t kUnwritten = 0xEE;
// Being odd, it makes the line length of the two-byte formats odd as well: 4 pixels of YUYV take 8
// bytes and the next row begins at 11. Code that steps by the pixel bytes alone lands in the wrong
// place.
constexpr int kPadding = 3;

// Each row repeats luma, which needs at least width entries. Even pixels carry U and odd ones V,
// so width 3 with luma 20, 40, 60, U 90 and V 170 gives 20 90 40 170 60 90, and a frame one pixel
// wide holds no V at all.
TAnalogFrame frameOf(int width, int height, const std::vector<uint8_t>& luma, uint8_t u, uint8_t v)
{
    TAnalogFrame frame;
    frame.Width = width;
    frame.Height = height;
    frame.Yuy2.resize(static_cast<size_t>(width) * height * 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &frame.Yuy2[(static_cast<size_t>(y) * width + x) * 2];
            p[0] = luma[static_cast<size_t>(x)];
            p[1] = x % 2 == 0 ? u : v;
        }
    return frame;
}

TGrabberSnapshot snapshotOf(uint32_t pixelFormat, int width, int height, bool controls)
{
    TGrabberSnapshot snapshot;
    TGrabberFormat& f = snapshot.Format;
    f.PixelFormat = pixelFormat;
    f.Width = width;
    f.Height = height;
    // The padding follows each row, the last one included: BGR24 at 5 x 3 has 5 * 3 + 3 = 18 bytes
    // a line and 54 in all.
    f.BytesPerLine = static_cast<uint32_t>(width * TVirtualGrabber::BytesPerPixel(pixelFormat) + kPadding);
    f.SizeImage = f.BytesPerLine * static_cast<uint32_t>(height);
    if (controls) {
        snapshot.Controls[V4L2_CID_BRIGHTNESS] = 150;
        snapshot.Controls[V4L2_CID_HUE] = 30;
    }
    return snapshot;
}

struct Path {
    const char* name;
    int (*width)(int);
    int (*height)(int);
};
// Output size as a function of the input size. Scaling up gives odd sizes (1 to 3, 9 to 19), so a
// 4:2:2 row ends in half a pair. Scaling down rounds up and so never reaches 0: 9 gives 5, 2 gives
// 1, and 1 stays 1.
const Path kPaths[] = {
    {"same size", [](int w) { return w; }, [](int h) { return h; }},
    {"scaled up", [](int w) { return 2 * w + 1; }, [](int h) { return 2 * h + 1; }},
    {"scaled down", [](int w) { return (w + 1) / 2; }, [](int h) { return (h + 1) / 2; }},
};
const uint32_t kFormats[] = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_UYVY, V4L2_PIX_FMT_BGR24};

// Every pixel of every row equals the first one (for YUYV and UYVY: every
// luma byte, every U and every V alike), and the row padding is untouched.
void expectUniform(const std::vector<uint8_t>& out, const TGrabberFormat& f, const std::string& where)
{
    const int bpp = TVirtualGrabber::BytesPerPixel(f.PixelFormat);
    for (int y = 0; y < f.Height; ++y) {
        const uint8_t* row = &out[static_cast<size_t>(y) * f.BytesPerLine];
        for (int x = 0; x < f.Width; ++x)
            for (int b = 0; b < bpp; ++b) {
                // In 4:2:2 the byte at b of an odd pixel is the same kind
                // as the one at b of pixel 1.
                const int reference = bpp == 2 && x % 2 == 1 ? 2 + b : b;
                if (reference < f.Width * bpp) {
                    // The reference is taken from the first row, so this ties the rows to each
                    // other as well as the pixels within one. A failed assertion leaves only this
                    // helper; the calling test goes on with its next combination.
                    ASSERT_EQ(row[x * bpp + b], out[static_cast<size_t>(reference)])
                        << where << ", pixel " << x << "," << y << " byte " << b;
                }
            }
        for (int b = f.Width * bpp; b < static_cast<int>(f.BytesPerLine); ++b)
            ASSERT_EQ(row[b], kUnwritten) << where << ", padding of row " << y;
    }
}

// In a frame of one colour, neither picking nor blending neighbours can bring in a new value, so a
// pixel that differs was read from outside the picture or never written. One composer serves all
// the sizes in turn, which also covers anything it may keep from one call to the next.
TEST(FrameComposerSizes, UniformFrameStaysUniformAtEverySize)
{
    const TGrabberDescription description = SimulatedGrabber();
    TFrameComposer composer(description);
    for (int w = 1; w <= 9; ++w)
        for (int h : {1, 2, 3, 5, 7})
            for (const Path& path : kPaths)
                for (uint32_t format : kFormats)
                    for (bool controls : {false, true}) {
                        const TAnalogFrame frame = frameOf(w, h, std::vector<uint8_t>(w, 100), 90, 170);
                        const TGrabberSnapshot s = snapshotOf(format, path.width(w), path.height(h), controls);
                        std::vector<uint8_t> out(s.Format.SizeImage, kUnwritten);
                        const std::string where = std::to_string(w) + " x " + std::to_string(h) + " " + path.name +
                                                  " format " + std::to_string(format) +
                                                  (controls ? " with controls" : "");
                        ASSERT_TRUE(composer.Compose(frame, s, out.data(), out.size())) << where;
                        expectUniform(out, s.Format, where);
                        // Exact values are checked only where the input comes through as it is:
                        // controls may change it, BGR24 converts it and UYVY holds it at other
                        // offsets.
                        if (!controls && format == V4L2_PIX_FMT_YUYV) {
                            EXPECT_EQ(out[0], 100) << where;
                            EXPECT_EQ(out[1], 90) << where;
                            // A one-pixel row carries no V: neutral then.
                            if (s.Format.Width > 1) {
                                // With a single output pixel byte 3 would already be padding. A
                                // source one pixel wide gets here only when scaled up to 3, and
                                // the V it never had must then be 128.
                                EXPECT_EQ(out[3], w > 1 ? 170 : 128) << where;
                            }
                        }
                    }
}

// The luma rises by 20 a pixel, from 20 to at most 180 at width 9, so each output value tells
// which column it came from. BGR24 is left out because it has no luma byte to read back.
TEST(FrameComposerSizes, LumaKeepsItsOrderUpToTheLastColumn)
{
    const TGrabberDescription description = SimulatedGrabber();
    TFrameComposer composer(description);
    for (int w = 1; w <= 9; ++w)
        for (int h : {1, 3})
            for (const Path& path : kPaths)
                for (uint32_t format : {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_UYVY}) {
                    std::vector<uint8_t> ramp;
                    for (int x = 0; x < w; ++x)
                        ramp.push_back(static_cast<uint8_t>(20 + 20 * x));
                    const TAnalogFrame frame = frameOf(w, h, ramp, 128, 128);
                    const TGrabberSnapshot s = snapshotOf(format, path.width(w), path.height(h), false);
                    std::vector<uint8_t> out(s.Format.SizeImage, kUnwritten);
                    const std::string where = std::to_string(w) + " x " + std::to_string(h) + " " + path.name;
                    ASSERT_TRUE(composer.Compose(frame, s, out.data(), out.size())) << where;
                    const int lumaAt = format == V4L2_PIX_FMT_YUYV ? 0 : 1;
                    for (int y = 0; y < s.Format.Height; ++y) {
                        std::vector<uint8_t> luma;
                        for (int x = 0; x < s.Format.Width; ++x)
                            luma.push_back(out[y * s.Format.BytesPerLine + 2 * x + lumaAt]);
                        // This also holds for width 1 scaled down, where only the height shrinks.
                        if (s.Format.Width == w) {
                            EXPECT_EQ(luma, ramp) << where;
                        }
                        EXPECT_TRUE(std::is_sorted(luma.begin(), luma.end())) << where;
                        // Together with the sorted order this demands picked pixels, not blended
                        // ones: a mean of 20 and 40 would be 30, which is not in the ramp.
                        for (uint8_t l : luma)
                            EXPECT_NE(std::find(ramp.begin(), ramp.end(), l), ramp.end()) << where;
                        // A narrower output may drop an end column, as 2 pixels scaled down to 1
                        // must.
                        if (s.Format.Width >= w) {
                            EXPECT_EQ(luma.front(), ramp.front()) << where;
                            EXPECT_EQ(luma.back(), ramp.back()) << where;
                        }
                    }
                }
}

TEST(FrameComposerSizes, FramesAndFormatsThatDoNotFitAreRefused)
{
    const TGrabberDescription description = SimulatedGrabber();
    TFrameComposer composer(description);
    const TAnalogFrame good = frameOf(4, 2, std::vector<uint8_t>(4, 100), 90, 170);
    const TGrabberSnapshot fits = snapshotOf(V4L2_PIX_FMT_BGR24, 5, 3, false);

    TAnalogFrame shortPicture = good;
    shortPicture.Yuy2.pop_back();
    TAnalogFrame noWidth = good;
    noWidth.Width = 0;
    TAnalogFrame negative = good;
    negative.Height = -2;
    TAnalogFrame huge = good;
    huge.Width = kMaxAnalogWidth + 1;
    for (const auto& [what, frame] :
         std::vector<std::pair<const char*, TAnalogFrame>>{{"picture shorter than its size", shortPicture},
                                                           {"no width", noWidth},
                                                           {"negative height", negative},
                                                           {"wider than any frame", huge}}) {
        std::vector<uint8_t> out(fits.Format.SizeImage, kUnwritten);
        EXPECT_FALSE(FrameFits(frame)) << what;
        EXPECT_FALSE(composer.Compose(frame, fits, out.data(), out.size())) << what;
        // The refusal has to come before the first write: all 54 bytes are still as they were
        // filled.
        EXPECT_EQ(std::count(out.begin(), out.end(), kUnwritten), static_cast<long>(out.size())) << what;
    }

    auto with = [&](auto change) {
        TGrabberSnapshot s = fits;
        change(s.Format);
        return s;
    };
    // Each case breaks one thing in a copy of the 5 x 3 BGR24 format. A row needs 15 bytes, so 14
    // is one too few; the image needs 18 * 2 + 15 = 51, so 18 * 2 + 14 = 50 is one too few.
    const std::vector<std::pair<const char*, TGrabberSnapshot>> formats = {
        {"rows shorter than their pixels", with([](TGrabberFormat& f) { f.BytesPerLine = 14; })},
        {"size short of the last row", with([](TGrabberFormat& f) { f.SizeImage = f.BytesPerLine * 2 + 14; })},
        {"unknown pixel format", with([](TGrabberFormat& f) { f.PixelFormat = V4L2_PIX_FMT_GREY; })},
        {"no height", with([](TGrabberFormat& f) { f.Height = 0; })},
    };
    for (const auto& [what, s] : formats) {
        std::vector<uint8_t> out(fits.Format.SizeImage, kUnwritten);
        // The buffer keeps its full 54 bytes here, so the refusal is due to the format alone.
        EXPECT_FALSE(OutputFits(s.Format, out.size())) << what;
        EXPECT_FALSE(composer.Compose(good, s, out.data(), out.size())) << what;
    }
    // The length passed in decides, not the memory behind it: 53 is refused and 54 accepted for
    // the same buffer, which also shows that the unchanged frame and format are good.
    std::vector<uint8_t> out(fits.Format.SizeImage);
    EXPECT_FALSE(composer.Compose(good, fits, out.data(), out.size() - 1)) << "a buffer short of the size";
    EXPECT_TRUE(composer.Compose(good, fits, out.data(), out.size()));
    // The last row needs its pixels only, not its padding.
    EXPECT_TRUE(OutputFits(with([](TGrabberFormat& f) { f.SizeImage = f.BytesPerLine * 2 + 15; }).Format,
                           fits.Format.SizeImage));
}

} // namespace
} // namespace pixmira
