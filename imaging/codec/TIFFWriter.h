#pragma once
// The TIFF writer: a 24-bit picture as a baseline RGB TIFF (8 bits per
// sample, one plane, little-endian, strips of about 256 KB), uncompressed,
// PackBits or Deflate (with horizontal differencing), optionally recording a
// pixel size (PixelSizeMetadata.h). libtiff writes the file and compresses
// it. Uncompressed and PackBits files read back through the program's own TIFF
// reader; every kind through libtiff.
//
// Files are written through writeFileAtomically, one strip at a time, so that
// no copy of the whole picture is made.

#include "imaging/core/PixelView.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace pixmira {

enum class TiffCompression { None, PackBits, Deflate };

struct TiffWriteOptions {
    TiffCompression compression = TiffCompression::None;
    // Micrometres per pixel; above 0 it is recorded (resolution and ImageJ
    // description), otherwise the file has no resolution tags.
    double umPerPixel = 0.0;
    // Micrometres per pixel down the picture when it differs; 0: the same.
    double umPerPixelDown = 0.0;
};

// The TIFF file of `picture` in memory. Throws EInvalidGraphic for an empty
// picture.
std::vector<uint8_t> EncodeTIFF(ConstPixelView picture, const TiffWriteOptions& options = {});

// Replaces `target` with the TIFF file of `picture`. Throws EInvalidGraphic
// for an empty picture and FileError when the file cannot be written; the
// target is then as it was.
void SaveTIFF(const std::filesystem::path& target, ConstPixelView picture, const TiffWriteOptions& options = {});

} // namespace pixmira
