/*
 * Decodes Windows and OS/2 bitmaps held in memory into 24-bit pictures, and encodes pictures as
 * 24-bit bitmap files. Decoding settles the header, size limits, channel masks and palette before
 * it allocates the picture, so a refused file costs little. The pixels then come either from the
 * RLE interpreter or from the loop over uncompressed rows; both store blue, green, red and turn
 * the rows over unless the height was negative. Damage to headers or uncompressed data throws
 * PictureError, while RLE data that breaks off gives the picture as far as it was decoded.
 */
#include "BmpCodec.h"

#include "imaging/codec/DecodeLimits.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace pixmira {

namespace {

[[noreturn]] void fail(const char* message)
{
    throw PictureError(message);
}

uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t* p)
{
    // Each byte is widened before its shift; as an int, a top byte of 0x80 or more would run into
    // the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

constexpr uint32_t kRgb = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kAlphaBitFields = 6;

// One channel described by a bit mask: shift and width, scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    explicit Channel(uint32_t m = 0) : mask(m)
    {
        // A zero mask must skip this, as countr_zero would give 32 and a shift by 32 is undefined.
        // Mask 0x03E0 gives shift 5 and 5 bits.
        if (m) {
            shift = std::countr_zero(m);
            bits = std::popcount(m >> shift);
        }
    }
    uint8_t operator()(uint32_t v) const
    {
        if (!mask)
            return 0;
        const uint32_t x = (v & mask) >> shift;
        if (bits >= 8)
            return uint8_t(x >> (bits - 8));
        // Narrow channels are stretched with rounding so that full scale reaches 255: of five
        // bits, 31 gives 255 and 16 gives (4080 + 15) / 31 = 132.
        const uint32_t max = (1u << bits) - 1;
        return uint8_t((x * 255 + max / 2) / max);
    }
};

struct Bgr {
    uint8_t b = 0, g = 0, r = 0;
};

} // namespace

Bitmap24 DecodeBmp(std::span<const uint8_t> bytes)
{
    const std::size_t size = bytes.size();
    const uint8_t* p = bytes.data();
    // 26 bytes are the 14-byte file header and the smallest info header of 12, so the reads up to
    // the header size stay inside the file.
    if (size < 26 || p[0] != 'B' || p[1] != 'M')
        fail("BMP: Not a bitmap file");
    const uint32_t dataOffset = le32(p + 10);
    const uint32_t headerSize = le32(p + 14);
    // The sum is taken in 64 bits, since a header size near 4 GB would wrap in 32 and pass.
    if (headerSize < 12 || uint64_t(14) + headerSize > size)
        fail("BMP: File is truncated");
    const uint8_t* h = p + 14;

    int64_t width, height;
    uint32_t bitCount, compression = kRgb, colorsUsed = 0;
    std::size_t paletteEntrySize = 4;
    if (headerSize == 12) { // OS/2 core header
        width = le16(h + 4);
        // The core header's height is read as signed, so that a negative one marks a top-down
        // picture here too.
        height = static_cast<int16_t>(le16(h + 6));
        bitCount = le16(h + 10);
        paletteEntrySize = 3;
    } else {
        // 40 bytes cover every field read below, the last being the colour count at offset 32.
        if (headerSize < 40)
            fail("BMP: Unsupported header");
        width = static_cast<int32_t>(le32(h + 4));
        height = static_cast<int32_t>(le32(h + 8));
        bitCount = le16(h + 14);
        compression = le32(h + 16);
        colorsUsed = le32(h + 32);
    }
    const bool topDown = height < 0;
    // Held in 64 bits, even the lowest 32-bit height, -2147483648, can be negated without
    // overflow.
    height = height < 0 ? -height : height;
    if (width <= 0 || height <= 0)
        fail("BMP: Illegal image dimensions");
    const auto pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (pictureTooLarge(pixels))
        fail("BMP: Picture too large");
    // RLE codes can skip any part of a picture in a few bytes; the one bound
    // of every reader applies to all bitmaps alike.
    if (inputTooSmallFor(pixels, size))
        fail("BMP: File is truncated");

    // Channel masks of 16- and 32-bit pictures.
    Channel red, green, blue;
    // These masks hold for uncompressed pictures, five bits or eight bits a channel; bit-field
    // compression replaces them below.
    if (bitCount == 16) {
        red = Channel(0x7C00), green = Channel(0x03E0), blue = Channel(0x001F);
    } else if (bitCount == 32) {
        red = Channel(0xFF0000), green = Channel(0xFF00), blue = Channel(0xFF);
    }
    std::size_t paletteStart = 14 + headerSize;
    if (compression == kBitFields || compression == kAlphaBitFields) {
        if (bitCount != 16 && bitCount != 32)
            fail("BMP: Unsupported compression");
        // Offset 40 serves both layouts: the masks lie inside a header of 52 bytes or more, or
        // directly behind one of 40. Only the second case needs its own bounds check.
        const uint8_t* masks = h + 40;
        if (headerSize < 52) { // masks follow a 40-byte header
            const std::size_t maskBytes = compression == kAlphaBitFields ? 16 : 12;
            if (14 + headerSize + maskBytes > size)
                fail("BMP: File is truncated");
            paletteStart += maskBytes;
        }
        red = Channel(le32(masks)), green = Channel(le32(masks + 4)), blue = Channel(le32(masks + 8));
    } else if (compression == kRle8) {
        if (bitCount != 8)
            fail("BMP: Unsupported compression");
    } else if (compression == kRle4) {
        if (bitCount != 4)
            fail("BMP: Unsupported compression");
    } else if (compression != kRgb) {
        fail("BMP: Unsupported compression");
    }
    // The palette size and the switch over row formats below rely on these six depths being the
    // only ones left.
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        fail("BMP: Unsupported bits per pixel");

    // The palette of 1-, 4- and 8-bit pictures; missing entries are black.
    std::array<Bgr, 256> palette{};
    if (bitCount <= 8) {
        const uint32_t maxEntries = 1u << bitCount;
        // A colour count of zero stands for the full palette, and a larger one is capped, so 4-bit
        // pictures load at most 16 entries.
        uint32_t entries = colorsUsed == 0 ? maxEntries : std::min(colorsUsed, maxEntries);
        // The palette ends where the pixel data starts, if that lies behind it, otherwise at the
        // end of the file. With the palette at 54 and the pixels at 118, (118 - 54) / 4 leaves 16
        // entries.
        const std::size_t end = std::min<std::size_t>(size, dataOffset > paletteStart ? dataOffset : size);
        if (paletteStart < end)
            entries = static_cast<uint32_t>(std::min<std::size_t>(entries, (end - paletteStart) / paletteEntrySize));
        else
            entries = 0;
        for (uint32_t i = 0; i < entries; ++i) {
            const uint8_t* e = p + paletteStart + i * paletteEntrySize;
            palette[i] = {e[0], e[1], e[2]};
        }
    }

    if (dataOffset >= size)
        fail("BMP: File is truncated");
    const uint8_t* data = p + dataOffset;
    const std::size_t dataSize = size - dataOffset;
    const int w = static_cast<int>(width);
    const int hgt = static_cast<int>(height);

    if (compression == kRle8 || compression == kRle4) {
        Bitmap24 result(w, hgt);
        int x = 0, y = 0; // y counts rows from the bottom unless top-down
        std::size_t i = 0;
        // Pixels outside the picture are dropped, but x still advances, so a run that is too long
        // does not wrap into the next row.
        auto put = [&](uint8_t index) {
            if (x < w && y < hgt) {
                const int row = topDown ? y : hgt - 1 - y;
                uint8_t* o = result.row(row) + std::size_t(x) * 3;
                o[0] = palette[index].b, o[1] = palette[index].g, o[2] = palette[index].r;
            }
            ++x;
        };
        const bool four = compression == kRle4;
        while (i + 1 < dataSize && y < hgt) {
            const uint8_t count = data[i], value = data[i + 1];
            i += 2;
            if (count > 0) {
                // An RLE4 run alternates the two halves of its byte, the high one first: count 5
                // with value 0x1A gives 1, 10, 1, 10, 1.
                for (int k = 0; k < count; ++k)
                    put(four ? ((k & 1) ? value & 15 : value >> 4) : value);
            } else if (value == 0) { // end of line
                x = 0;
                ++y;
            } else if (value == 1) { // end of bitmap
                break;
            } else if (value == 2) { // delta
                if (i + 1 >= dataSize)
                    break;
                // A delta moves the position without painting; the skipped pixels stay as the new
                // picture held them.
                x += data[i];
                y += data[i + 1];
                i += 2;
            } else { // absolute run of `value` pixels, padded to a word
                const std::size_t n = value;
                const std::size_t runBytes = four ? (n + 1) / 2 : n;
                if (i + runBytes > dataSize)
                    break;
                for (std::size_t k = 0; k < n; ++k)
                    put(four ? ((k & 1) ? data[i + k / 2] & 15 : data[i + k / 2] >> 4) : data[i + k]);
                // Runs are padded to an even number of bytes: five 4-bit pixels take 3 bytes and i
                // moves on by 4.
                i += (runBytes + 1) & ~std::size_t(1);
            }
        }
        return result;
    }

    // Rows are padded to 32 bits: 5 pixels of 24 bits are 120 bits, which gives a row of 16 bytes,
    // of which the last row needs only 15.
    const std::size_t rowBytes = (std::size_t(bitCount) * std::size_t(w) + 31) / 32 * 4;
    // The last row needs only its pixels, not its padding.
    const std::size_t lastRowBytes = (std::size_t(bitCount) * std::size_t(w) + 7) / 8;
    if (rowBytes * std::size_t(hgt - 1) + lastRowBytes > dataSize)
        fail("BMP: File is truncated");
    Bitmap24 result(w, hgt);
    for (int row = 0; row < hgt; ++row) {
        const uint8_t* s = data + rowBytes * std::size_t(row);
        uint8_t* o = result.row(topDown ? row : hgt - 1 - row);
        switch (bitCount) {
        case 1:
        case 4:
        case 8: {
            const int perByte = 8 / static_cast<int>(bitCount);
            const uint8_t mask = uint8_t((1 << bitCount) - 1);
            for (int x = 0; x < w; ++x, o += 3) {
                // The leftmost pixel sits in the highest bits: with 4 bits a pixel, x = 0 shifts
                // by 4 and x = 1 by 0.
                const int shift = static_cast<int>(bitCount) * (perByte - 1 - x % perByte);
                const Bgr& c = palette[(s[x / perByte] >> shift) & mask];
                o[0] = c.b, o[1] = c.g, o[2] = c.r;
            }
            break;
        }
        case 16:
            for (int x = 0; x < w; ++x, o += 3) {
                const uint32_t v = le16(s + 2 * x);
                o[0] = blue(v), o[1] = green(v), o[2] = red(v);
            }
            break;
        case 24:
            // The file already stores blue, green, red, so the row is copied as it is, without its
            // padding.
            std::memcpy(o, s, std::size_t(w) * 3);
            break;
        case 32:
            for (int x = 0; x < w; ++x, o += 3) {
                const uint32_t v = le32(s + 4 * x);
                o[0] = blue(v), o[1] = green(v), o[2] = red(v);
            }
            break;
        }
    }
    return result;
}

std::vector<uint8_t> EncodeBmp(ConstPixelView source)
{
    if (source.empty() || !source.data)
        throw EInvalidGraphic("BMP: The picture is empty");
    const std::size_t rowBytes = (std::size_t(source.width) * 3 + 3) / 4 * 4;
    const uint64_t imageBytes = uint64_t(rowBytes) * uint64_t(source.height);
    // The file and image sizes are 32-bit fields, so a file they cannot express is refused before
    // anything is allocated.
    if (imageBytes + 54 > 0xFFFFFFFFull)
        throw EInvalidGraphic("BMP: The picture is too large for a bitmap file");
    std::vector<uint8_t> out;
    out.reserve(54 + imageBytes);
    out.push_back('B');
    out.push_back('M');
    put32(out, static_cast<uint32_t>(54 + imageBytes));
    put32(out, 0);
    // The pixels follow the 14-byte file header and the 40-byte info header directly, as 24-bit
    // pictures have no palette.
    put32(out, 54);
    put32(out, 40);
    put32(out, static_cast<uint32_t>(source.width));
    put32(out, static_cast<uint32_t>(source.height)); // bottom-up
    put16(out, 1);
    put16(out, 24);
    put32(out, kRgb);
    put32(out, static_cast<uint32_t>(imageBytes));
    put32(out, 2835); // 72 dpi
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    const std::size_t pixelBytes = std::size_t(source.width) * 3;
    out.resize(54 + imageBytes);
    for (int y = 0; y < source.height; ++y) {
        // The positive height above promises bottom-up rows, so source row 0 goes to the end of
        // the file.
        uint8_t* dst = out.data() + 54 + rowBytes * std::size_t(source.height - 1 - y);
        std::memcpy(dst, source.row(y), pixelBytes);
        std::memset(dst + pixelBytes, 0, rowBytes - pixelBytes);
    }
    return out;
}

} // namespace pixmira
