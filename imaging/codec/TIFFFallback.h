#pragma once
// libtiff behind the program's own TIFF reader: a file that the reader
// refuses (LZW, Deflate, JPEG or CCITT compression, tiles, separate planes,
// other sample depths...) is read through libtiff's RGBA interface into the
// same 24-bit picture. Files the reader accepts never reach libtiff (tiled
// ones aside, below), so they read exactly as before.
//
// libtiff reads the bytes already in memory (it opens no file) under the
// limits of DecodeLimits.h, checked before the picture is allocated, and
// decodes in bands of strips or tiles, so that it needs little memory beyond
// the picture.

#include "imaging/core/Bitmap24.h"

#include <cstdint>
#include <span>

namespace pixmira {

// Reads the first image of a TIFF file with libtiff. Throws EGraphicFormat
// with libtiff's reason ("TIFF (libtiff): ...").
Bitmap24 ReadTIFFWithLibtiff(std::span<const uint8_t> bytes);

// The program's TIFF reader, and libtiff where it refuses the file. When
// libtiff refuses it too, the reader's own error is thrown. A tiled picture
// (tile offsets, no strip offsets), which the reader would take from offset
// 0 as one strip, goes to libtiff as well.
Bitmap24 ReadTIFFWithFallback(std::span<const uint8_t> bytes);

} // namespace pixmira
