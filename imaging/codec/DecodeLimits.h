#pragma once
// The bounds on the work of decoding a picture, one policy for the TIFF, JPEG
// and bitmap readers. A damaged or hostile file can announce any size; what
// it can make the reader allocate and compute is bounded here, before the
// picture is allocated:
//
//  - No picture has more than Bitmap24::kMaxPixels pixels (1.2 GB).
//  - Up to kFreePixels pixels (48 MB of picture) a file may be as small as it
//    likes: a cut-short file still opens, its missing rows black.
//  - Beyond that, a picture may have at most kMaxPixelsPerInputByte pixels per
//    byte of its file. The densest real encodings stay at half of it or
//    less: a flat greyscale JPEG with optimised tables about 255 pixels a
//    byte (at least one bit per 8 x 8 block for its DC value, so never more
//    than 512), a white 1-bit PackBits TIFF 512 (128 bytes of 8 pixels from
//    every two bytes), a bitmap's RLE runs 127. A bitmap whose RLE codes skip
//    most of a picture beyond 16 megapixels is the one real file refused.
//  - A progressive JPEG is decoded in at most kMaxJpegScans scans: each scan
//    runs over the whole picture, so a small file that repeats one scan
//    thousands of times would otherwise take minutes.
//
// The readers name the failure in their own words ("TIFF: Image data is
// missing or truncated", "JPEG: Premature end of JPEG file", "BMP: File is
// truncated"); the decision is this one.

#include "imaging/core/Bitmap24.h"

#include <cstdint>

namespace pixmira {

inline constexpr std::int64_t kFreePixels = 16LL * 1000 * 1000;
inline constexpr std::int64_t kMaxPixelsPerInputByte = 1024;
inline constexpr int kMaxJpegScans = 100;

// True when a picture of `pixels` pixels (width times height, both 32-bit
// at most, so the product cannot overflow) is beyond Bitmap24::kMaxPixels.
constexpr bool pictureTooLarge(std::uint64_t pixels)
{
    return pixels > std::uint64_t(Bitmap24::kMaxPixels);
}

// True when `inputBytes` bytes of file cannot hold a picture of `pixels`
// pixels by the rule above.
constexpr bool inputTooSmallFor(std::uint64_t pixels, std::uint64_t inputBytes)
{
    if (pixels <= std::uint64_t(kFreePixels))
        return false;
    const std::uint64_t room = inputBytes > std::uint64_t(Bitmap24::kMaxPixels)
                                   ? std::uint64_t(Bitmap24::kMaxPixels)
                                   : inputBytes * std::uint64_t(kMaxPixelsPerInputByte);
    return pixels > room;
}

} // namespace pixmira
