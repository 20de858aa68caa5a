#pragma once
// TTIFFFile: the program's own reader of strip-organised TIFF pictures
// (first image directory only): uncompressed or PackBits strips, horizontal
// differencing, bilevel, greyscale and palette pictures of 1, 4 or 8 bits,
// 16-bit palette pictures, RGB (extra samples such as alpha are dropped),
// CMYK, CIELab and YCbCr with 8 or 16 bits per sample, and grey and RGB
// pictures of wider samples (integers of 9 to 16, 24 or 32 bits, floating
// point of 32 or 64 bits: TIFFSamples.h), in either byte order. The result is
// always a 24-bit picture: palette and grey pictures expand through their
// palette, wide samples through the picture's own range of values.
//
// Every offset and count in the file is checked against the bytes before it
// is used, and the pixel count is capped before anything is allocated.

#include "imaging/codec/PictureError.h"
#include "imaging/codec/TIFFSamples.h"
#include "imaging/core/Bitmap24.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pixmira {

// Errors of the TIFF reader, with messages such as
// "TIFF: Unsupported compression scheme".
class EGraphicFormat : public PictureError {
public:
    using PictureError::PictureError;
};

class TTIFFFile {
public:
    // One 12-byte directory entry, in host byte order. `value` holds the
    // entry's value field: the value itself when it fits in four bytes
    // (a SHORT value in its first two bytes, as in the file), otherwise the
    // offset of the values.
    struct DirEntry {
        uint16_t tag = 0;
        uint16_t type = 0;
        uint32_t count = 0;
        uint32_t value = 0;
        std::array<uint8_t, 4> raw{}; // the value field as stored in the file
    };

    // Reads a whole TIFF file held in memory and fills bitmap(). Throws
    // EGraphicFormat. A strip whose data ends early leaves its remaining
    // rows black, also when not one row of the picture has data.
    void read(std::span<const uint8_t> bytes);

    const Bitmap24& bitmap() const { return bitmap_; }
    // Hands the picture over to the caller.
    Bitmap24 takeBitmap() { return std::move(bitmap_); }

    bool bigEndian() const { return bigEndian_; }
    const std::vector<DirEntry>& entries() const { return entries_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint32_t samplesPerPixel() const { return samplesPerPixel_; }
    uint32_t bitsPerSample() const { return bitsPerSample_; }
    uint32_t compression() const { return compression_; }
    uint32_t photometric() const { return photometric_; }
    uint32_t predictor() const { return predictor_; }
    uint32_t sampleFormat() const { return sampleFormat_; }
    // The lowest and highest value of a picture of wide samples, which the
    // picture shows as black and white; nothing for other pictures.
    const std::optional<SampleValueRange>& valueRange() const { return valueRange_; }
    const std::vector<uint32_t>& stripOffsets() const { return stripOffsets_; }
    const std::vector<uint32_t>& stripByteCounts() const { return stripByteCounts_; }
    const std::vector<uint32_t>& rowsPerStrip() const { return rowsPerStrip_; }

private:
    class Reader;
    void readHeaderAndDirectory(Reader& in);
    void takeValues(Reader& in);
    void decodeStrips(Reader& in);

    bool bigEndian_ = false;
    std::vector<DirEntry> entries_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t samplesPerPixel_ = 1;
    uint32_t bitsPerSample_ = 1;
    uint32_t compression_ = 0;
    uint32_t photometric_ = 0;
    uint32_t predictor_ = 0;
    uint32_t planarConfiguration_ = 1;
    uint32_t sampleFormat_ = 1;
    std::optional<WideSamples> wide_;
    std::optional<SampleValueRange> valueRange_;
    std::vector<uint32_t> stripOffsets_;
    std::vector<uint32_t> stripByteCounts_;
    std::vector<uint32_t> rowsPerStrip_;
    std::vector<uint16_t> colorMap_;
    std::array<uint32_t, 2> ycbcrSubsampling_{2, 2};
    std::array<double, 3> ycbcrCoefficients_{0.299, 0.587, 0.114};
    std::array<double, 6> referenceBlackWhite_{0, 255, 128, 255, 128, 255};
    Bitmap24 bitmap_;
};

// Reads a TIFF picture; throws EGraphicFormat.
Bitmap24 ReadTIFF(std::span<const uint8_t> bytes);

} // namespace pixmira
