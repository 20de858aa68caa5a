#pragma once
// Samples wider than a byte in grey and RGB TIFF pictures, as scientific
// cameras and image analysis programs write them: unsigned or signed integers
// of 9 to 16, 24 or 32 bits and 32- or 64-bit floating point. They have no
// fixed white, so they are shown through the picture's own range: its lowest
// value black, its highest white, linearly between.
//
// NaN and infinite values take no part in the range; NaN and -inf show
// black, +inf white. A picture of one value (or of none but NaN) shows black.
//
// Used by the program's TIFF reader on its strips and by libtiff's side on
// what libtiff decodes, so that both show a file alike.

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace pixmira {

enum class SampleKind { Unsigned, Signed, Float };

struct WideSamples {
    uint32_t bits = 16;
    SampleKind kind = SampleKind::Unsigned;
    // Byte order of 16-, 24-, 32- and 64-bit samples. Other widths are
    // packed without regard to bytes, high bit first.
    bool bigEndian = false;
    uint32_t samplesPerPixel = 1;
    // 1: grey from the first sample; 3: red, green and blue from the first
    // three. Further samples (alpha) are skipped.
    uint32_t colours = 1;
    bool whiteIsZero = false;
};

// The layout of a picture's samples when they are shown through their range;
// nothing for every other picture (8-bit and smaller samples, palette, CMYK,
// CIELab, YCbCr, 16-bit floating point...). `sampleFormat` is the TIFF
// SampleFormat tag (1 unsigned, 2 signed, 3 floating point; 0 when missing).
std::optional<WideSamples> WideSamplesOf(uint32_t bitsPerSample, uint32_t sampleFormat, uint32_t photometric,
                                         uint32_t samplesPerPixel, bool bigEndian);

// The lowest and highest finite value of a picture; empty until one is added.
struct SampleValueRange {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();

    bool empty() const { return low > high; }
    void merge(const SampleValueRange& other);
};

// Widens `range` by the colour samples of `pixels` pixels starting at `run`
// (the start of a row, or of a tile's row).
void AddSamplesToRange(const uint8_t* run, uint32_t pixels, const WideSamples& layout, SampleValueRange& range);

// Writes `pixels` pixels starting at `run` as blue, green and red bytes
// through `range`. `scratch` is a buffer the caller keeps between calls.
void MapSamplesToBgr(const uint8_t* run, uint32_t pixels, const WideSamples& layout, const SampleValueRange& range,
                     uint8_t* bgr, std::vector<double>& scratch);

} // namespace pixmira
