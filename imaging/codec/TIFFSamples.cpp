/*
 * Turns runs of grey or RGB samples wider than a byte into 24-bit pixels in two passes over the
 * same data. WideSamplesOf decides whether a picture qualifies and fixes the layout both passes
 * read by. AddSamplesToRange has to see the whole picture first, because MapSamplesToBgr scales by
 * the final lowest and highest value. Both decode through readSamples, so they work on identical
 * numbers.
 */
#include "TIFFSamples.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace pixmira {

namespace {

constexpr uint32_t kWhiteIsZero = 0;
constexpr uint32_t kBlackIsZero = 1;
constexpr uint32_t kRgb = 2;

constexpr uint32_t kFormatUnsigned = 1;
constexpr uint32_t kFormatSigned = 2;
constexpr uint32_t kFormatFloat = 3;

// Assembles the integer from its most significant byte down: bytes 01 02 give 258 in big-endian
// order and 513 in little-endian order.
uint64_t bytesAt(const uint8_t* p, uint32_t count, bool bigEndian)
{
    uint64_t v = 0;
    if (bigEndian)
        for (uint32_t i = 0; i < count; ++i)
            v = v << 8 | p[i];
    else
        for (uint32_t i = count; i-- > 0;)
            v = v << 8 | p[i];
    return v;
}

// `bits` bits starting `bitOffset` bits into `run`, high bit first.
uint64_t packedAt(const uint8_t* run, uint64_t bitOffset, uint32_t bits)
{
    uint64_t v = 0;
    for (uint32_t i = 0; i < bits; ++i) {
        const uint64_t at = bitOffset + i;
        // Bit 0 of a byte is its highest. The second 12-bit sample starts at bit 12, so reading
        // begins in run[1] with a shift of 3, the low half of that byte.
        v = v << 1 | ((run[at >> 3] >> (7 - (at & 7))) & 1u);
    }
    return v;
}

double valueOf(uint64_t raw, const WideSamples& layout)
{
    switch (layout.kind) {
    case SampleKind::Float:
        if (layout.bits == 32)
            return double(std::bit_cast<float>(uint32_t(raw)));
        return std::bit_cast<double>(raw);
    case SampleKind::Signed: {
        const uint64_t sign = uint64_t(1) << (layout.bits - 1);
        // Flipping the sign bit and subtracting its weight extends the sign at any width: 12-bit
        // 0xFFF becomes 0x7FF, and 2047 - 2048 is -1.
        return double(int64_t(raw ^ sign) - int64_t(sign));
    }
    case SampleKind::Unsigned:
        break;
    }
    return double(raw);
}

// The colour samples of a run of pixels as numbers, `colours` per pixel.
void readSamples(const uint8_t* run, uint32_t pixels, const WideSamples& layout, std::vector<double>& out)
{
    // Sized to exactly this run, so a buffer reused after a longer run leaves no old values for
    // AddSamplesToRange to count.
    out.resize(std::size_t(pixels) * layout.colours);
    const bool whole = layout.bits % 8 == 0;
    const uint32_t bytes = layout.bits / 8;
    double* o = out.data();
    for (uint32_t x = 0; x < pixels; ++x)
        for (uint32_t c = 0; c < layout.colours; ++c) {
            const uint64_t sample = uint64_t(x) * layout.samplesPerPixel + c;
            const uint64_t raw = whole ? bytesAt(run + sample * bytes, bytes, layout.bigEndian)
                                       : packedAt(run, sample * layout.bits, layout.bits);
            *o++ = valueOf(raw, layout);
        }
}

} // namespace

std::optional<WideSamples> WideSamplesOf(uint32_t bitsPerSample, uint32_t sampleFormat, uint32_t photometric,
                                         uint32_t samplesPerPixel, bool bigEndian)
{
    WideSamples layout;
    layout.bits = bitsPerSample;
    layout.bigEndian = bigEndian;
    layout.samplesPerPixel = samplesPerPixel;
    switch (sampleFormat) {
    case 0:
    case kFormatUnsigned:
    case kFormatSigned:
        if (!((bitsPerSample > 8 && bitsPerSample <= 16) || bitsPerSample == 24 || bitsPerSample == 32))
            return std::nullopt;
        layout.kind = sampleFormat == kFormatSigned ? SampleKind::Signed : SampleKind::Unsigned;
        break;
    case kFormatFloat:
        if (bitsPerSample != 32 && bitsPerSample != 64)
            return std::nullopt;
        layout.kind = SampleKind::Float;
        break;
    default:
        return std::nullopt;
    }
    // The minimum sample counts keep readSamples inside each pixel, since it reads `colours`
    // samples from every one.
    if ((photometric == kWhiteIsZero || photometric == kBlackIsZero) && samplesPerPixel >= 1) {
        layout.colours = 1;
        layout.whiteIsZero = photometric == kWhiteIsZero;
    } else if (photometric == kRgb && samplesPerPixel >= 3) {
        layout.colours = 3;
    } else {
        return std::nullopt;
    }
    return layout;
}

void SampleValueRange::merge(const SampleValueRange& other)
{
    // An empty range holds +inf and -inf, so merging one in changes nothing and merging into one
    // copies the other.
    low = std::min(low, other.low);
    high = std::max(high, other.high);
}

void AddSamplesToRange(const uint8_t* run, uint32_t pixels, const WideSamples& layout, SampleValueRange& range)
{
    // One buffer per thread saves an allocation for each run and lets threads measure separate
    // ranges, to be joined by merge().
    thread_local std::vector<double> values;
    readSamples(run, pixels, layout, values);
    double low = range.low;
    double high = range.high;
    for (double v : values)
        if (std::isfinite(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    range.low = low;
    range.high = high;
}

void MapSamplesToBgr(const uint8_t* run, uint32_t pixels, const WideSamples& layout, const SampleValueRange& range,
                     uint8_t* bgr, std::vector<double>& scratch)
{
    readSamples(run, pixels, layout, scratch);
    // A constant picture has no scale: everything at its lowest value.
    const double scale = range.empty() || range.high <= range.low ? 0.0 : 255.0 / (range.high - range.low);
    // For a range of 100 to 1100 the scale is 0.255, so 300 gives 51, or 204 when white is zero.
    // NaN returns before that inversion and is 0 either way. The clamp matters when `range` does
    // not cover this run.
    const auto level = [&](double v) -> uint8_t {
        if (std::isnan(v))
            return 0;
        uint8_t byte = 0;
        if (v == std::numeric_limits<double>::infinity())
            byte = 255;
        else if (std::isfinite(v) && scale > 0.0)
            byte = uint8_t(std::clamp(std::nearbyint((v - range.low) * scale), 0.0, 255.0));
        return layout.whiteIsZero ? uint8_t(255 - byte) : byte;
    };
    const double* v = scratch.data();
    if (layout.colours == 1) {
        for (uint32_t x = 0; x < pixels; ++x, bgr += 3) {
            const uint8_t grey = level(*v++);
            bgr[0] = bgr[1] = bgr[2] = grey;
        }
        return;
    }
    for (uint32_t x = 0; x < pixels; ++x, v += 3, bgr += 3) {
        // Samples come as red, green, blue; the output stores blue first.
        bgr[0] = level(v[2]);
        bgr[1] = level(v[1]);
        bgr[2] = level(v[0]);
    }
}

} // namespace pixmira
