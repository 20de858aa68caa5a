#pragma once
// JPEG decoding and encoding with libjpeg-turbo, straight from and into the
// blue-green-red rows of a Bitmap24.

#include "imaging/codec/PictureError.h"
#include "imaging/core/Bitmap24.h"
#include "imaging/core/DecodeProgress.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace pixmira {

// Decodes a JPEG (baseline or progressive, greyscale, YCbCr, CMYK) into a
// 24-bit picture. Pictures of more than Bitmap24::kMaxPixels pixels are
// refused before any allocation. A damaged file, including one that ends
// before its last row, throws PictureError with libjpeg's message; warnings
// about a slightly damaged but complete file do not stop the decoding.
Bitmap24 DecodeJpeg(std::span<const uint8_t> bytes);

// Fills `buffer` with up to `capacity` bytes of input and returns how many;
// 0 at the end of the input. An exception it throws ends the decoding.
using JpegBlockReader = std::function<std::size_t(uint8_t* buffer, std::size_t capacity)>;

// As DecodeJpeg(bytes), with the input read in blocks from `read`, so that a
// file is never held whole; `inputBytes` is its length as far as known. An
// exception of the reader becomes a PictureError with the reader's message.
// A `progress` is told the rows as they are finished, and ended before this
// returns or throws.
Bitmap24 DecodeJpeg(const JpegBlockReader& read, std::uint64_t inputBytes, DecodeProgress* progress = nullptr);

// Encodes at a quality of 1 to 100 (clamped) with libjpeg's defaults
// (4:2:0, baseline, JFIF header). Throws EInvalidGraphic for an empty picture
// or one beyond JPEG's 65500-pixel limit.
std::vector<uint8_t> EncodeJpeg(ConstPixelView source, int quality);

// Width and height from a JPEG's frame header without decoding it; false
// when the bytes hold no readable frame header.
bool ReadJpegSize(std::span<const uint8_t> bytes, int& width, int& height);

// A copy of `jpeg` without the marker segments before its first scan whose
// marker (the byte after 0xFF, e.g. 0xE0 for APP0) is in `markers`. Throws
// PictureError when the segments cannot be walked.
std::vector<uint8_t> RemoveJpegSegments(std::span<const uint8_t> jpeg, std::span<const uint8_t> markers);

} // namespace pixmira
