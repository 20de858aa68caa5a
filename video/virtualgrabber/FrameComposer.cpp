/*
 * Turns one YUY2 frame into the grabber's output picture, applying picture controls and
 * nearest-sample scaling in a single pass. Compose first checks both buffers, then takes the
 * control values from the snapshot, brings the lookup tables and the column and row maps up to
 * date, and walks the output two pixels at a time. Tables and maps are kept in the composer
 * between calls and rebuilt when controls or sizes change, so two threads must not run Compose on
 * the same object at once. MakeTestPattern produces an input frame of the same layout without any
 * signal.
 */
#include "video/virtualgrabber/FrameComposer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pixmira {

namespace {

uint8_t clampByte(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// BT.601 studio range to RGB, fixed point (8 fractional bits).
inline void yuvToBgr(int y, int u, int v, uint8_t* bgr)
{
    // Luma 16 is black and chroma 128 is colourless; the 128 added below rounds before the shift.
    // For example y = 180 with u = v = 128 gives (298 * 164 + 128) >> 8 = 191 in all three
    // channels. Saturated colours can leave 0 to 255, hence the clamp.
    const int c = 298 * (y - 16);
    const int d = u - 128;
    const int e = v - 128;
    bgr[2] = clampByte((c + 409 * e + 128) >> 8);
    bgr[1] = clampByte((c - 100 * d - 208 * e + 128) >> 8);
    bgr[0] = clampByte((c + 516 * d + 128) >> 8);
}

} // namespace

// Fills everything in the frame except CaptureTimeNs, which keeps its previous value.
void MakeTestPattern(TAnalogFrame& frame, int width, int height, uint32_t sequence)
{
    // 75 % colour bars (white, yellow, cyan, green, magenta, red, blue) in Y, U, V.
    static const uint8_t kBars[7][3] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                                        {84, 184, 198},  {65, 100, 212}, {35, 212, 114}};
    frame.Width = width;
    frame.Height = height;
    frame.Sequence = sequence;
    frame.OutputOff = false;
    frame.Yuy2.resize(static_cast<size_t>(width) * height * 2);
    // The marker advances four pixels per frame and wraps at the right edge: at width 720,
    // sequence 180 starts again from 0. The max keeps a width of 0 from dividing by zero.
    const int moving = static_cast<int>(sequence * 4 % static_cast<uint32_t>(std::max(width, 1)));
    for (int y = 0; y < height; ++y) {
        uint8_t* row = &frame.Yuy2[static_cast<size_t>(y) * width * 2];
        for (int x = 0; x < width; x += 2) {
            // Each bar takes a seventh of the width: at 720, x = 102 still gives bar 0 and x = 104
            // gives bar 1.
            const uint8_t* bar = kBars[std::min(6, x * 7 / width)];
            const bool marker = y > height * 3 / 4 && std::abs(x - moving) < 8;
            row[2 * x] = marker ? 235 : bar[0];
            row[2 * x + 1] = marker ? 128 : bar[1];
            // An odd width ends in a pixel with just Y and U; writing the second half of the pair
            // would run past the row.
            if (x + 1 < width) {
                row[2 * x + 2] = row[2 * x];
                row[2 * x + 3] = marker ? 128 : bar[2];
            }
        }
    }
}

TFrameComposer::TFrameComposer(const TGrabberDescription& description)
{
    const uint32_t ids[4] = {V4L2_CID_BRIGHTNESS, V4L2_CID_CONTRAST, V4L2_CID_SATURATION, V4L2_CID_HUE};
    for (int i = 0; i < 4; ++i) {
        // A control the description lacks still fills its slot, because the other methods address
        // picture_ by position: 0 brightness, 1 contrast, 2 saturation, 3 hue.
        picture_[i] = {ids[i], "", V4L2_CTRL_TYPE_INTEGER, 0, 0, 1, 0, {}};
        for (const TVirtualControl& c : description.Controls)
            if (c.Id == ids[i])
                picture_[i] = c;
    }
}

TFrameComposer::Controls TFrameComposer::controlsOf(const TGrabberSnapshot& snapshot) const
{
    int32_t value[4];
    for (int i = 0; i < 4; ++i) {
        const auto it = snapshot.Controls.find(picture_[i].Id);
        // A control missing from the snapshot counts as being at its default, so it doesn't
        // prevent the plain copy.
        value[i] = it != snapshot.Controls.end() ? it->second : picture_[i].Default;
    }
    return {value[0], value[1], value[2], value[3]};
}

bool TFrameComposer::neutral(const Controls& c) const
{
    return c.brightness == picture_[0].Default && c.contrast == picture_[1].Default &&
           c.saturation == picture_[2].Default && c.hue == picture_[3].Default;
}

void TFrameComposer::prepareTables(const Controls& c)
{
    // The flag is needed besides the comparison, since the initial -1 values could also be real
    // control settings.
    if (tablesReady_ && c == tablesFor_)
        return;
    // Brightness moves black by up to half the range either way; contrast
    // and saturation are gains of 0 to 2 with the default as 1; hue turns
    // the colours by up to half a turn either way.
    auto relative = [](const TVirtualControl& control, int32_t value) {
        const double span = std::max(1, control.Max - control.Min);
        return (value - control.Default) / span;
    };
    auto gain = [](const TVirtualControl& control, int32_t value) {
        // With Min 0 and Default 64, a value of 96 gives a gain of 1.5. A default at the minimum
        // leaves nothing to divide by, so the gain stays 1.
        return control.Default > control.Min
                   ? static_cast<double>(value - control.Min) / (control.Default - control.Min)
                   : 1.0;
    };
    // Contrast pivots on black level 16, so it leaves black in place: at gain 1.5, luma 116
    // becomes 100 * 1.5 + 16 = 166 before the brightness offset is added.
    const double offset = relative(picture_[0], c.brightness) * 255;
    const double contrast = gain(picture_[1], c.contrast);
    for (int y = 0; y < 256; ++y)
        luma_[y] = clampByte(static_cast<int>(std::lround((y - 16) * contrast + 16 + offset)));
    const double saturation = gain(picture_[2], c.saturation);
    for (int u = 0; u < 256; ++u)
        chroma_[u] = clampByte(static_cast<int>(std::lround((u - 128) * saturation + 128)));
    const double angle = relative(picture_[3], c.hue) * 2 * 3.14159265358979;
    // Saturation is already multiplied into both factors, so the hue path in Compose must not go
    // through chroma_ as well.
    hueCos_ = static_cast<int>(std::lround(std::cos(angle) * saturation * 256));
    hueSin_ = static_cast<int>(std::lround(std::sin(angle) * saturation * 256));
    tablesFor_ = c;
    tablesReady_ = true;
}

void TFrameComposer::prepareMaps(int srcWidth, int srcHeight, int dstWidth, int dstHeight)
{
    // mapFor_ starts as zeros, which no checked size equals, so the first call builds the maps.
    if (mapFor_[0] == srcWidth && mapFor_[1] == srcHeight && mapFor_[2] == dstWidth && mapFor_[3] == dstHeight)
        return;
    columns_.resize(dstWidth);
    rows_.resize(dstHeight);
    // Samples at pixel centres: shrinking 720 to 360 takes columns 1, 3, 5, while doubling 360 to
    // 720 takes 0, 0, 1, 1. The min keeps the index inside the source.
    for (int x = 0; x < dstWidth; ++x)
        columns_[x] = std::min(srcWidth - 1, static_cast<int>((x + 0.5) * srcWidth / dstWidth));
    for (int y = 0; y < dstHeight; ++y)
        rows_[y] = std::min(srcHeight - 1, static_cast<int>((y + 0.5) * srcHeight / dstHeight));
    mapFor_[0] = srcWidth;
    mapFor_[1] = srcHeight;
    mapFor_[2] = dstWidth;
    mapFor_[3] = dstHeight;
}

bool TFrameComposer::Compose(const TAnalogFrame& frame, const TGrabberSnapshot& snapshot, uint8_t* out, size_t outSize)
{
    const TGrabberFormat& format = snapshot.Format;
    // All indexing below relies on these two checks, and nothing may be written to out before
    // them.
    if (!FrameFits(frame) || !OutputFits(format, outSize))
        return false;
    const int bpp = TVirtualGrabber::BytesPerPixel(format.PixelFormat);
    const Controls controls = controlsOf(snapshot);
    const bool plain = neutral(controls);
    prepareTables(controls);
    const bool sameSize = frame.Width == format.Width && frame.Height == format.Height;
    prepareMaps(frame.Width, frame.Height, format.Width, format.Height);
    const size_t srcStride = static_cast<size_t>(frame.Width) * 2;

    for (int y = 0; y < format.Height; ++y) {
        const uint8_t* src = frame.Yuy2.data() + static_cast<size_t>(rows_[y]) * srcStride;
        uint8_t* dst = out + static_cast<size_t>(y) * format.BytesPerLine;
        // Equal sizes make the row map an identity, so whole rows can be copied. Padding up to
        // BytesPerLine is left unwritten here and in the pixel loop.
        if (plain && sameSize && format.PixelFormat == V4L2_PIX_FMT_YUYV) {
            std::memcpy(dst, src, srcStride);
            continue;
        }
        for (int x = 0; x < format.Width; x += 2) {
            // An odd output width ends in a lone pixel, written on its own.
            const bool lone = x + 1 == format.Width;
            const int s0 = columns_[x];
            const int s1 = lone ? s0 : columns_[x + 1];
            // Both output pixels share the chroma of the source pair holding the first one. For s0
            // = 5 the pair starts at 4: luma is byte 10, U byte 9 and V byte 11.
            const int pair = s0 & ~1;
            int y0 = src[2 * s0];
            int y1 = src[2 * s1];
            int u = src[2 * pair + 1];
            // The last pair of an odd source row has no V of its own: it
            // takes its neighbour's, or none at all in a row of one pixel.
            int v = pair + 1 < frame.Width ? src[2 * pair + 3] : (pair >= 2 ? src[2 * pair - 1] : 128);
            if (!plain) {
                y0 = luma_[y0];
                y1 = luma_[y1];
                if (controls.hue == picture_[3].Default) {
                    u = chroma_[u];
                    v = chroma_[v];
                } else {
                    // Rotates the colour around the neutral point 128. A quarter turn at normal
                    // saturation has hueCos_ 0 and hueSin_ 256, so du = 40, dv = 0 becomes nu = 0,
                    // nv = 40.
                    const int du = u - 128, dv = v - 128;
                    const int nu = (du * hueCos_ - dv * hueSin_) >> 8;
                    const int nv = (du * hueSin_ + dv * hueCos_) >> 8;
                    u = clampByte(nu + 128);
                    v = clampByte(nv + 128);
                }
            }
            uint8_t* p = dst + static_cast<size_t>(x) * bpp;
            switch (format.PixelFormat) {
            case V4L2_PIX_FMT_YUYV:
                p[0] = static_cast<uint8_t>(y0);
                p[1] = static_cast<uint8_t>(u);
                if (!lone) {
                    p[2] = static_cast<uint8_t>(y1);
                    p[3] = static_cast<uint8_t>(v);
                }
                break;
            case V4L2_PIX_FMT_UYVY:
                p[0] = static_cast<uint8_t>(u);
                p[1] = static_cast<uint8_t>(y0);
                if (!lone) {
                    p[2] = static_cast<uint8_t>(v);
                    p[3] = static_cast<uint8_t>(y1);
                }
                break;
            // What remains is three bytes per pixel in blue, green, red order, hence p + 3 for the
            // second pixel.
            default:
                yuvToBgr(y0, u, v, p);
                if (!lone)
                    yuvToBgr(y1, u, v, p + 3);
                break;
            }
        }
    }
    return true;
}

bool FrameFits(const TAnalogFrame& frame)
{
    // The buffer may be larger than the picture needs; 720 x 576 asks for 829440 bytes.
    return frame.Width >= 1 && frame.Height >= 1 && frame.Width <= kMaxAnalogWidth &&
           frame.Height <= kMaxAnalogHeight &&
           frame.Yuy2.size() >= static_cast<size_t>(frame.Width) * static_cast<size_t>(frame.Height) * 2;
}

bool OutputFits(const TGrabberFormat& format, size_t outSize)
{
    const int bpp = TVirtualGrabber::BytesPerPixel(format.PixelFormat);
    if (bpp == 0 || format.Width <= 0 || format.Height <= 0 || format.Width > kMaxAnalogWidth ||
        format.Height > kMaxAnalogHeight)
        return false;
    // The last row needs only its pixels, not a whole stride; the size the
    // format gives must hold what its own rows take.
    const uint64_t row = static_cast<uint64_t>(format.Width) * static_cast<uint64_t>(bpp);
    // Computed in 64 bits so that a large stride cannot wrap. For 720 x 576 at two bytes per pixel
    // and a stride of 1472 this is 1472 * 575 + 1440 = 847840.
    const uint64_t needed = static_cast<uint64_t>(format.BytesPerLine) * static_cast<uint64_t>(format.Height - 1) + row;
    return format.BytesPerLine >= row && format.SizeImage >= needed && outSize >= format.SizeImage;
}

} // namespace pixmira
