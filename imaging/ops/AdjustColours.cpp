#include "AdjustColours.h"

#include "OpsSupport.h"
#include "imaging/core/Bitmap24.h"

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

// The per-byte arithmetic below is written for byte lanes that cannot
// overflow, so that the loops vectorise on whole vectors of bytes. Each row
// function has two forms: from one row into another (pointers that do not
// alias) and in place (one pointer), because a loop over two pointers that
// may alias falls back to scalar code when they are equal.

// clamp(v + offset) with offset = add - sub (one of them 0):
// v + min(add, 255 - v) clamps the sum to 255, t - min(sub, t) the
// difference to 0.
inline uint8_t shiftByte(uint8_t v, uint8_t add, uint8_t sub)
{
    const uint8_t room = static_cast<uint8_t>(255 - v);
    const uint8_t up = static_cast<uint8_t>(v + (add < room ? add : room));
    return static_cast<uint8_t>(up - (sub < up ? sub : up));
}

struct ShiftPattern {
    uint8_t add[kPatternBytes];
    uint8_t sub[kPatternBytes];
};

PIXMIRA_SIMD_CLONES
void shiftRow(const uint8_t* __restrict in, uint8_t* __restrict out, int count, const ShiftPattern& p)
{
    int x = 0;
    for (; x + kPatternBytes <= count; x += kPatternBytes)
        for (int k = 0; k < kPatternBytes; ++k)
            out[x + k] = shiftByte(in[x + k], p.add[k], p.sub[k]);
    for (int k = 0; x < count; ++x, ++k)
        out[x] = shiftByte(in[x], p.add[k], p.sub[k]);
}

PIXMIRA_SIMD_CLONES
void shiftRowInPlace(uint8_t* data, int count, const ShiftPattern& p)
{
    int x = 0;
    for (; x + kPatternBytes <= count; x += kPatternBytes)
        for (int k = 0; k < kPatternBytes; ++k)
            data[x + k] = shiftByte(data[x + k], p.add[k], p.sub[k]);
    for (int k = 0; x < count; ++x, ++k)
        data[x] = shiftByte(data[x], p.add[k], p.sub[k]);
}

// The contrast table computed in place of the lookup for |contrast| <= 255.
// With d = |128 - v| and m = |contrast|, q = d * m / 256 (truncated) is at
// most 127, and the entry is v - q or v + q clamped to 0..255. Which of the
// two depends only on v <= 126 and on the sign of the contrast.
struct ContrastPattern {
    uint16_t magnitude;
    uint8_t flip;                // 0 for contrast >= 0 (values below 127 go down), 0xFF otherwise
    uint8_t keep[kPatternBytes]; // 0xFF for bytes of channels copied unchanged, else 0
    bool all;                    // every channel changes (keep is all 0)
};

// Selections are byte masks rather than booleans, which keeps every step on
// byte lanes.
inline uint8_t contrastByte(uint8_t v, uint16_t m, uint8_t flip, uint8_t keep)
{
    const uint8_t d = static_cast<uint8_t>(v < 128 ? 128 - v : v - 128);
    const uint8_t q = static_cast<uint8_t>(static_cast<uint16_t>(d * m) >> 8);
    const uint8_t down = static_cast<uint8_t>((v <= 126 ? 0xFF : 0x00) ^ flip);
    const uint8_t room = static_cast<uint8_t>(255 - v);
    const uint8_t lowered = static_cast<uint8_t>(v - (q < v ? q : v));
    const uint8_t raised = static_cast<uint8_t>(v + (q < room ? q : room));
    const uint8_t changed = static_cast<uint8_t>((lowered & down) | (raised & ~down));
    return static_cast<uint8_t>((v & keep) | (changed & ~keep));
}

PIXMIRA_SIMD_CLONES
void contrastRow(const uint8_t* __restrict in, uint8_t* __restrict out, int count, const ContrastPattern& p)
{
    const uint16_t m = p.magnitude;
    const uint8_t flip = p.flip;
    if (p.all) {
        for (int x = 0; x < count; ++x)
            out[x] = contrastByte(in[x], m, flip, 0);
        return;
    }
    uint8_t keep[kPatternBytes];
    std::memcpy(keep, p.keep, sizeof keep);
    int x = 0;
    for (; x + kPatternBytes <= count; x += kPatternBytes)
        for (int k = 0; k < kPatternBytes; ++k)
            out[x + k] = contrastByte(in[x + k], m, flip, keep[k]);
    for (int k = 0; x < count; ++x, ++k)
        out[x] = contrastByte(in[x], m, flip, keep[k]);
}

PIXMIRA_SIMD_CLONES
void contrastRowInPlace(uint8_t* data, int count, const ContrastPattern& p)
{
    const uint16_t m = p.magnitude;
    const uint8_t flip = p.flip;
    if (p.all) {
        for (int x = 0; x < count; ++x)
            data[x] = contrastByte(data[x], m, flip, 0);
        return;
    }
    uint8_t keep[kPatternBytes];
    std::memcpy(keep, p.keep, sizeof keep);
    int x = 0;
    for (; x + kPatternBytes <= count; x += kPatternBytes)
        for (int k = 0; k < kPatternBytes; ++k)
            data[x + k] = contrastByte(data[x + k], m, flip, keep[k]);
    for (int k = 0; x < count; ++x, ++k)
        data[x] = contrastByte(data[x], m, flip, keep[k]);
}

// Table lookup of every byte of a row on processors with byte permutes over
// 128 entries (AVX-512 VBMI): two permutes and a select per 64 bytes. `in`
// may equal `out`.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
typedef uint8_t Byte64 __attribute__((vector_size(64)));

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void lookupRowWide(const uint8_t* in, uint8_t* out, int count,
                                                                          const uint8_t* table)
{
    Byte64 t0, t1, t2, t3;
    std::memcpy(&t0, table, 64);
    std::memcpy(&t1, table + 64, 64);
    std::memcpy(&t2, table + 128, 64);
    std::memcpy(&t3, table + 192, 64);
    int x = 0;
    for (; x + 64 <= count; x += 64) {
        Byte64 v;
        std::memcpy(&v, in + x, 64);
        // The permutes use the low 7 bits of each index.
        const Byte64 low = __builtin_shuffle(t0, t1, v);
        const Byte64 high = __builtin_shuffle(t2, t3, v);
        const Byte64 result = v >= 128 ? high : low;
        std::memcpy(out + x, &result, 64);
    }
    for (; x < count; ++x)
        out[x] = table[in[x]];
}

bool haveWideLookup()
{
    static const bool available =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    return available;
}
#else
void lookupRowWide(const uint8_t*, uint8_t*, int, const uint8_t*) {}
bool haveWideLookup()
{
    return false;
}
#endif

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
    ShiftPattern pattern;
    for (int k = 0; k < kPatternBytes; ++k) {
        const int o = offsets[k % kBytesPerPixel];
        pattern.add[k] = static_cast<uint8_t>(std::max(0, o));
        pattern.sub[k] = static_cast<uint8_t>(std::max(0, -o));
    }
    const int count = source.width * kBytesPerPixel;
    const bool inPlace = source.data == destination.data;
    ops::forEachRowChunk(source.height, kGrainRows, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            if (inPlace)
                shiftRowInPlace(destination.row(y), count, pattern);
            else
                shiftRow(source.row(y), destination.row(y), count, pattern);
        }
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

    ContrastPattern pattern;
    pattern.magnitude = static_cast<uint16_t>(std::min(255, std::abs(std::clamp(contrast, -255, 255))));
    pattern.flip = contrast >= 0 ? 0x00 : 0xFF;
    const bool on[3] = {blue, green, red};
    for (int k = 0; k < kPatternBytes; ++k)
        pattern.keep[k] = on[k % kBytesPerPixel] ? 0x00 : 0xFF;
    pattern.all = red && green && blue;
    const int count = source.width * kBytesPerPixel;
    const bool computed = contrast >= -255 && contrast <= 255;
    const bool inPlace = source.data == destination.data;
    const auto table = ContrastTable(contrast);
    // All channels through the table: a direct lookup where the processor
    // permutes bytes across whole registers, otherwise the arithmetic.
    const bool wide = pattern.all && haveWideLookup() && ops::wideVectorsAllowed();
    ops::forEachRowChunk(source.height, kGrainRows, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            if (wide)
                lookupRowWide(source.row(y), destination.row(y), count, table.data());
            else if (!computed)
                tableRow(source.row(y), destination.row(y), count, table, pattern.keep);
            else if (inPlace)
                contrastRowInPlace(destination.row(y), count, pattern);
            else
                contrastRow(source.row(y), destination.row(y), count, pattern);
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
