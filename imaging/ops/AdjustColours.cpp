#include "AdjustColours.h"

#include "OpsSupport.h"
#include "imaging/core/Bitmap24.h"
#include "imaging/core/ParallelRows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace pixmira {

namespace {

// Bytes of one run of whole pixels that is also a multiple of 16 bytes, so
// that the per-channel patterns below line up with vector registers.
constexpr int kPatternBytes = 48;
constexpr int kGrainRows = 64;

void checkSizes(ConstPixelView destination, ConstPixelView source, const char* what)
{
    ops::checkView(source, what);
    ops::checkView(destination, what);
    if (destination.width < source.width || destination.height < source.height)
        throw std::invalid_argument(std::string(what) + ": the destination is smaller than the source");
}

// Pixel-wise operations may run in place when both views start at the same
// pixel with the same stride. Any other overlap would let a row be
// overwritten before it is read, so the source is copied first.
std::optional<Bitmap24> detachSource(ConstPixelView& source, ConstPixelView destination)
{
    if (source.data == destination.data && source.stride == destination.stride)
        return std::nullopt;
    if (!ops::viewsOverlap(source, ConstPixelView(destination.data, source.width, source.height, destination.stride)))
        return std::nullopt;
    std::optional<Bitmap24> copy(Bitmap24::copyOf(source));
    source = copy->constView();
    return copy;
}

// out = clamp(in + offset) per byte, with the offsets repeating every pixel:
// adding the positive part with saturation and subtracting the negative part
// with saturation gives exactly the clamped sum.
PIXMIRA_SIMD_CLONES
void shiftRow(const uint8_t* in, uint8_t* out, int count, const uint8_t* add, const uint8_t* sub)
{
    int x = 0;
    for (; x + kPatternBytes <= count; x += kPatternBytes) {
        for (int k = 0; k < kPatternBytes; ++k) {
            const int up = in[x + k] + add[k];
            const int clamped = up > 255 ? 255 : up;
            const int down = clamped - sub[k];
            out[x + k] = static_cast<uint8_t>(down < 0 ? 0 : down);
        }
    }
    for (int k = 0; x < count; ++x, ++k) {
        const int up = std::min(255, in[x] + add[k]);
        out[x] = static_cast<uint8_t>(std::max(0, up - sub[k]));
    }
}

// The contrast table computed in place of the lookup for |contrast| <= 255:
// d = |128 - v| and |d * contrast| <= 32640, so the whole computation fits in
// 16-bit lanes. `keep` marks the bytes of channels that are copied unchanged.
PIXMIRA_SIMD_CLONES
void contrastRow(const uint8_t* in, uint8_t* out, int count, int contrast, const uint8_t* keep)
{
    const int magnitude = std::abs(contrast);
    const bool spread = contrast >= 0;
    int x = 0;
    for (; x + kPatternBytes <= count; x += kPatternBytes) {
        for (int k = 0; k < kPatternBytes; ++k) {
            const int v = in[x + k];
            const int d = v < 128 ? 128 - v : v - 128;
            const int q = (d * magnitude) >> 8; // truncation towards zero of |d * contrast| / 256
            const bool low = v <= 126;
            const int r = (low == spread) ? v - q : v + q;
            const int clamped = r < 0 ? 0 : (r > 255 ? 255 : r);
            out[x + k] = keep[k] ? static_cast<uint8_t>(v) : static_cast<uint8_t>(clamped);
        }
    }
    const auto table = ContrastTable(contrast);
    for (int k = 0; x < count; ++x, ++k)
        out[x] = keep[k] ? in[x] : table[in[x]];
}

void tableRow(const uint8_t* in, uint8_t* out, int count, const std::array<uint8_t, 256>& table, const uint8_t* keep)
{
    for (int x = 0, k = 0; x < count; ++x, k = (k + 1) % kPatternBytes)
        out[x] = keep[k] ? in[x] : table[in[x]];
}

} // namespace

void ShiftColours(PixelView destination, ConstPixelView source, int blueShift, int greenShift, int redShift,
                  int brightness)
{
    checkSizes(destination, source, "ShiftColours");
    if (source.empty())
        return;
    auto copy = detachSource(source, destination);

    // Offsets beyond +-255 saturate every value; clamp them (in 64 bits, so
    // no input overflows) to a range where the byte arithmetic is exact.
    auto channelOffset = [brightness](int shift) {
        return static_cast<int>(std::clamp(static_cast<long long>(shift) + brightness, -255LL, 255LL));
    };
    const int offsets[3] = {channelOffset(blueShift), channelOffset(greenShift), channelOffset(redShift)};
    uint8_t add[kPatternBytes];
    uint8_t sub[kPatternBytes];
    for (int k = 0; k < kPatternBytes; ++k) {
        const int o = offsets[k % kBytesPerPixel];
        add[k] = static_cast<uint8_t>(std::max(0, o));
        sub[k] = static_cast<uint8_t>(std::max(0, -o));
    }
    const int count = source.width * kBytesPerPixel;
    parallelRows(source.height, kGrainRows, [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            shiftRow(source.row(y), destination.row(y), count, add, sub);
    });
}

std::array<uint8_t, 256> ContrastTable(int contrast)
{
    std::array<uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        // 64-bit, so that any contrast value is safe; C++ division truncates
        // towards zero.
        const long long q = static_cast<long long>(std::abs(128 - v)) * contrast / 256;
        const long long entry = v <= 126 ? v - q : v + q;
        table[static_cast<size_t>(v)] = static_cast<uint8_t>(std::clamp(entry, 0LL, 255LL));
    }
    return table;
}

void ApplyContrast(PixelView destination, ConstPixelView source, int contrast, bool red, bool green, bool blue)
{
    checkSizes(destination, source, "ApplyContrast");
    if (source.empty())
        return;
    auto copy = detachSource(source, destination);

    uint8_t keep[kPatternBytes];
    const bool on[3] = {blue, green, red};
    for (int k = 0; k < kPatternBytes; ++k)
        keep[k] = on[k % kBytesPerPixel] ? 0 : 1;
    const int count = source.width * kBytesPerPixel;
    const bool computed = contrast >= -255 && contrast <= 255;
    const auto table = ContrastTable(contrast);
    parallelRows(source.height, kGrainRows, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            if (computed)
                contrastRow(source.row(y), destination.row(y), count, contrast, keep);
            else
                tableRow(source.row(y), destination.row(y), count, table, keep);
        }
    });
}

void ApplyAdjustment(PixelView destination, ConstPixelView source, const AdjustValues& values)
{
    checkSizes(destination, source, "ApplyAdjustment");
    if (values.red != 0 || values.green != 0 || values.blue != 0 || values.brightness != 0) {
        ShiftColours(destination, source, values.blue, values.green, values.red, values.brightness);
        if (values.contrast != 0) {
            PixelView area{destination.data, source.width, source.height, destination.stride};
            ApplyContrast(area, area, values.contrast);
        }
    } else if (values.contrast != 0) {
        ApplyContrast(destination, source, values.contrast);
    } else {
        ShiftColours(destination, source, 0, 0, 0, 0);
    }
}

} // namespace pixmira
