#pragma once
// libtiff behind the program's own TIFF reader: a file that the reader
// refuses (LZW, Deflate, JPEG or CCITT compression, tiles, separate planes,
// other sample depths, predictors of wide samples...) is read through libtiff's RGBA interface into the
// same 24-bit picture. Files the reader accepts never reach libtiff (tiled
// ones aside, below), so they read exactly as before.
//
// libtiff reads the bytes already in memory (it opens no file) under the
// limits of DecodeLimits.h, checked before the picture is allocated, and
// decodes in bands of strips or tiles, so that it needs little memory beyond
// the picture.

#include "imaging/codec/TIFFSamples.h"
#include "imaging/core/Bitmap24.h"

#include <cstdint>
#include <optional>
#include <span>

namespace pixmira {

// A TIFF picture as read, with the range of values that a picture of wide
// samples (TIFFSamples.h) shows from black to white.
struct TIFFPicture {
    Bitmap24 picture;
    std::optional<SampleValueRange> valueRange;
};

// Reads the first image of a TIFF file with libtiff. Throws EGraphicFormat
// with libtiff's reason ("TIFF (libtiff): ..."). Grey and RGB pictures of
// wide samples are read as their samples and shown through their range, as
// the program's reader shows them; everything else through libtiff's RGBA
// interface.
TIFFPicture ReadTIFFPictureWithLibtiff(std::span<const uint8_t> bytes);
Bitmap24 ReadTIFFWithLibtiff(std::span<const uint8_t> bytes);

// The program's TIFF reader, and libtiff where it refuses the file. When
// libtiff refuses it too, the reader's own error is thrown. A tiled picture
// (tile offsets, no strip offsets), which the reader would take from offset
// 0 as one strip, goes to libtiff as well.
TIFFPicture ReadTIFFPicture(std::span<const uint8_t> bytes);
Bitmap24 ReadTIFFWithFallback(std::span<const uint8_t> bytes);

} // namespace pixmira
