/*
 * Builds each YUY2 frame in two stages. When the view differs from the one cached in sceneFor_,
 * frame() has renderScene() draw the specimen on canvas_, squeeze or stretch it to the output
 * width and store it as scene_; after that it only adds luma noise from noise_. Slides in relief
 * pass through renderInRelief(), which keeps a second cache under levelsFor_. The caches are
 * changed without a lock, so calls to frame() on one object must not overlap.
 */
#include "wrendll/sim/AnalogOutput.h"

#include "imaging/core/ParallelRows.h"
#include "wrendll/sim/SlideRelief.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pixmira::wren::sim {

namespace {

// A power of two, so the 32-bit sums that pick a row's start may wrap without disturbing the
// index. The table itself is one row longer, because a row starting at 65535 reads on past this
// size.
constexpr std::size_t kNoiseTable = 1 << 16;

// Each step can be undone, so different inputs give different results. 0 maps to 0, and both
// callers add a constant to their index or sequence number.
uint32_t mix(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// The key test of both caches, by exact equality. The seed is left out because renderScene() sets
// it to 1; noise counts because the noise table depends on it. Another field that changes the
// picture must be compared here, or frames would go on showing the old scene.
bool sameScene(const ShotConditions& a, const ShotConditions& b)
{
    return a.zoom == b.zoom && a.exposure == b.exposure && a.gains == b.gains && a.noise == b.noise &&
           a.reliefUm == b.reliefUm && a.reliefSeed == b.reliefSeed && a.focalPlaneUm == b.focalPlaneUm &&
           a.magnification == b.magnification;
}

uint8_t clampByte(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// BT.601 with the studio range (Y 16..235, U and V 16..240), in fixed point.
struct Yuv {
    // Kept as int so that the chroma of two pixels is averaged before it is clamped to a byte.
    int y, u, v;
};
// White (255, 255, 255) gives Y = 16 + (56228 >> 8) = 235 and U = V = 128; black gives 16, 128,
// 128. The shifts of negative sums round downwards: full yellow gives U = 128 - 112 = 16.
Yuv toYuv(int b, int g, int r)
{
    return {16 + ((66 * r + 129 * g + 25 * b + 128) >> 8), 128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8),
            128 + ((112 * r - 94 * g - 18 * b + 128) >> 8)};
}

// `in` seen `magnification` times larger about its centre (bilinear).
void magnify(const pixmira::Bitmap24& in, double magnification, pixmira::Bitmap24& out)
{
    // `in` and `out` must be different bitmaps: below, `out` is resized and written while `in` is
    // still being read.
    if (magnification == 1.0) {
        out = in;
        return;
    }
    const int w = in.width(), h = in.height();
    out.resize(w, h);
    struct Tap {
        int lo, f; // the pixel and the next one's weight in 1/256
    };
    const auto taps = [magnification](int size) {
        std::vector<Tap> t(size);
        const double centre = (size - 1) / 2.0;
        for (int i = 0; i < size; ++i) {
            // With size 5 and magnification 2 the centre is 2, so pixel 0 reads position 1 and
            // pixel 1 reads 1.5, that is lo 1 and f 128. Below 1 the positions leave the picture
            // and the clamp repeats its edge.
            const double u = std::clamp(centre + (i - centre) / magnification, 0.0, size - 1.0);
            const int lo = std::min(static_cast<int>(u), std::max(size - 2, 0));
            t[i] = {lo, static_cast<int>(std::lround((u - lo) * 256))};
        }
        return t;
    };
    const std::vector<Tap> xs = taps(w), ys = taps(h);
    pixmira::parallelRows(h, 32, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const Tap ty = ys[y];
            const uint8_t* top = in.row(ty.lo);
            const uint8_t* bottom = in.row(std::min(ty.lo + 1, h - 1));
            uint8_t* dst = out.row(y);
            for (int x = 0; x < w; ++x) {
                const Tap tx = xs[x];
                const int a = 3 * tx.lo, b = 3 * std::min(tx.lo + 1, w - 1);
                for (int c = 0; c < 3; ++c) {
                    const int upper = top[a + c] * (256 - tx.f) + top[b + c] * tx.f;
                    const int lower = bottom[a + c] * (256 - tx.f) + bottom[b + c] * tx.f;
                    // The weights of both directions multiply to 65536 in total, so the shift by
                    // 16 restores the scale, 32768 rounds, and the result cannot exceed 255.
                    dst[3 * x + c] = static_cast<uint8_t>((upper * (256 - ty.f) + lower * ty.f + 32768) >> 16);
                }
            }
        }
    });
}

} // namespace

AnalogOutput::AnalogOutput(video::Standard standard) : timing_(video::timingOf(standard)) {}

void AnalogOutput::renderScene(const ShotConditions& view)
{
    // The 4:3 field with square pixels, then resampled to 720 columns.
    const int h = timing_.height;
    // 768 columns for 576 rows, 640 for 480.
    const int squareWidth = h * 4 / 3;
    ShotConditions shot = view;
    shot.noise = 0; // the analogue noise moves; it is added per frame
    shot.seed = 1;
    canvas_.resize(squareWidth, h);
    if (shot.reliefUm > 0)
        renderInRelief(shot);
    else
        renderSpecimen(shot, canvas_);

    const int w = timing_.width;
    scene_.resize(static_cast<std::size_t>(w) * h * 2);
    std::vector<int> x0(w), frac(w);
    for (int x = 0; x < w; ++x) {
        // Maps pixel centres, not left edges. From 768 columns to 720, x = 0 falls at 0.033
        // (weight 9 of 256); from 640 it would fall at -0.056 and is clamped to 0.
        const double sx = std::clamp((x + 0.5) * squareWidth / w - 0.5, 0.0, squareWidth - 1.0);
        // Stops one short of the last column, since the interpolation also reads the pixel to the
        // right.
        x0[x] = std::min(static_cast<int>(sx), squareWidth - 2);
        frac[x] = static_cast<int>(std::lround((sx - x0[x]) * 256));
    }
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = canvas_.row(y);
        uint8_t* dst = &scene_[static_cast<std::size_t>(y) * w * 2];
        // Two pixels share one U and one V, so the width has to be even.
        for (int x = 0; x < w; x += 2) {
            Yuv yuv[2];
            for (int k = 0; k < 2; ++k) {
                const uint8_t* p = src + 3 * x0[x + k];
                const int f = frac[x + k];
                auto lerp = [f](int a, int b) { return (a * (256 - f) + b * f + 128) >> 8; };
                yuv[k] = toYuv(lerp(p[0], p[3]), lerp(p[1], p[4]), lerp(p[2], p[5]));
            }
            dst[2 * x + 0] = clampByte(yuv[0].y);
            dst[2 * x + 1] = clampByte((yuv[0].u + yuv[1].u + 1) / 2);
            dst[2 * x + 2] = clampByte(yuv[1].y);
            dst[2 * x + 3] = clampByte((yuv[0].v + yuv[1].v + 1) / 2);
        }
    }

    // The analogue chain adds a little to the sensor's own noise.
    const int amplitude = static_cast<int>(std::lround(view.noise * 1.5)) + 1;
    // The entries depend only on index and amplitude, and the width never changes, so a new
    // amplitude is the only reason to refill the table.
    if (noise_.empty() || amplitude != noiseAmplitude_) {
        noiseAmplitude_ = amplitude;
        noise_.resize(kNoiseTable + static_cast<std::size_t>(w) * 2);
        for (std::size_t i = 0; i < noise_.size(); ++i) {
            // A triangular distribution: the sum of two uniform values.
            const uint32_t r = mix(static_cast<uint32_t>(i) * 2654435761u + 12345u);
            // Subtracting 255 centres the sum on zero. Noise 2 gives amplitude 4 and entries from
            // -4 to 4; the amplitude has to stay within 127 to fit int8_t.
            const int a = static_cast<int>(r & 0xFF) + static_cast<int>((r >> 8) & 0xFF) - 255;
            noise_[i] = static_cast<int8_t>(a * amplitude / 255);
        }
    }
    // Stores the caller's view, not `shot` with its noise set to 0, because frame() compares
    // against the former.
    sceneFor_ = view;
    ++scenesRendered_;
}

// Fills canvas_, which renderScene() must have sized before.
void AnalogOutput::renderInRelief(const ShotConditions& shot)
{
    // The sharp specimen at the nominal scale, and its blur levels, stay
    // while only the focus changes.
    ShotConditions sharp = shot;
    // With these three fields neutral, a change of focal plane, magnification or relief height
    // leaves the key equal and the levels in use; zoom, exposure or gains rebuild them.
    sharp.reliefUm = 0;
    sharp.focalPlaneUm = 0;
    sharp.magnification = 1.0;
    if (!levels_ || !levelsFor_ || !sameScene(*levelsFor_, sharp)) {
        pixmira::Bitmap24 picture(canvas_.width(), canvas_.height());
        renderSpecimen(sharp, picture);
        levels_ = std::make_unique<DefocusLevels>(picture);
        // Set after the new levels exist, so if rendering throws, the old levels and their key
        // still match.
        levelsFor_ = sharp;
    }
    const SpecimenGeometry geo = specimenGeometry(shot.zoom, canvas_.width(), canvas_.height());
    levels_->render(blurred_, geo, shot.zoom, Relief(shot.reliefUm, shot.reliefSeed), shot.focalPlaneUm);
    magnify(blurred_, shot.magnification, canvas_);
}

// `out` must have room for frameBytes() bytes. The noise pattern follows from `sequence` alone, so
// repeating a number under the same view repeats its noise.
void AnalogOutput::frame(const std::optional<ShotConditions>& view, uint32_t sequence, uint8_t* out)
{
    const std::size_t bytes = frameBytes();
    // The cached scene is left alone, so switching the output on again with the same view needs no
    // rendering.
    if (!view) {
        for (std::size_t i = 0; i < bytes; i += 2) {
            out[i] = 16;
            out[i + 1] = 128;
        }
        return;
    }
    if (!sceneFor_ || !sameScene(*sceneFor_, *view))
        renderScene(*view);
    const int w = timing_.width;
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 2;
    const uint32_t frameOffset = mix(sequence * 0x9E3779B9u + 7u);
    for (int y = 0; y < timing_.height; ++y) {
        const uint8_t* src = &scene_[y * rowBytes];
        uint8_t* dst = out + y * rowBytes;
        // Noise on the luma only; each row starts somewhere else in the table.
        const int8_t* n = &noise_[(frameOffset + static_cast<uint32_t>(y) * 40503u) % kNoiseTable];
        for (std::size_t i = 0; i < rowBytes; i += 2) {
            const int v = src[i] + n[i];
            // Limits to the studio range instead of 0 to 255, so noise cannot push black below 16
            // or white above 235.
            dst[i] = static_cast<uint8_t>(v < 16 ? 16 : (v > 235 ? 235 : v));
            dst[i + 1] = src[i + 1];
        }
    }
}

} // namespace pixmira::wren::sim
