#pragma once
// Windows bitmap files: reading 1, 4, 8, 16, 24 and 32 bits per pixel
// (bottom-up and top-down, RLE4 and RLE8), writing 24 bits per pixel.

#include "imaging/codec/PictureError.h"
#include "imaging/core/Bitmap24.h"

#include <cstdint>
#include <span>
#include <vector>

namespace pixmira {

// Throws PictureError ("BMP: ...") for a damaged or unsupported file.
Bitmap24 DecodeBmp(std::span<const uint8_t> bytes);

// A complete bottom-up 24-bit bitmap file.
std::vector<uint8_t> EncodeBmp(ConstPixelView source);

} // namespace pixmira
