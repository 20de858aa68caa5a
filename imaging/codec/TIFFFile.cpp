#include "TIFFFile.h"

#include "imaging/codec/DecodeLimits.h"
#include "imaging/codec/TIFFTags.h"
#include "imaging/core/GreyRows.h"
#include "imaging/core/ParallelRows.h"
#include "imaging/core/RgbRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace pixmira {

namespace {

constexpr uint32_t kWhiteIsZero = 0;
constexpr uint32_t kBlackIsZero = 1;
constexpr uint32_t kRgb = 2;
constexpr uint32_t kPalette = 3;
constexpr uint32_t kSeparated = 5;
constexpr uint32_t kYCbCr = 6;
constexpr uint32_t kCieLab = 8;

// PackBits makes at most 128 bytes of two input bytes (a run of 128).
constexpr uint64_t kMaxPackBitsExpansion = 64;

[[noreturn]] void fail(const char* message)
{
    throw EGraphicFormat(message);
}

[[noreturn]] void readError()
{
    fail("TIFF: Stream read error");
}

// Size in bytes of one value of a TIFF field type; 0 for unknown types.
uint32_t typeSize(uint16_t type)
{
    switch (type) {
    case 1: // BYTE
    case 2: // ASCII
    case 6: // SBYTE
    case 7: // UNDEFINED
        return 1;
    case 3: // SHORT
    case 8: // SSHORT
        return 2;
    case 4:  // LONG
    case 9:  // SLONG
    case 11: // FLOAT
    case 13: // IFD
        return 4;
    case 5:  // RATIONAL
    case 10: // SRATIONAL
    case 12: // DOUBLE
        return 8;
    default:
        return 0;
    }
}

struct Bgr {
    uint8_t b, g, r;
};

inline uint8_t clampByte(double v)
{
    if (!(v > 0.0)) // also NaN
        return 0;
    if (v >= 255.0)
        return 255;
    return static_cast<uint8_t>(std::nearbyint(v));
}

} // namespace

// Bounds-checked reads of the file's bytes in its byte order.
class TTIFFFile::Reader {
public:
    Reader(std::span<const uint8_t> bytes, bool bigEndian) : bytes_(bytes), big_(bigEndian) {}

    std::size_t size() const { return bytes_.size(); }
    const uint8_t* data() const { return bytes_.data(); }
    bool bigEndian() const { return big_; }

    bool fits(uint64_t offset, uint64_t length) const
    {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }
    void need(uint64_t offset, uint64_t length) const
    {
        if (!fits(offset, length))
            readError();
    }
    uint16_t u16(uint64_t offset) const
    {
        need(offset, 2);
        return u16At(bytes_.data() + offset);
    }
    uint32_t u32(uint64_t offset) const
    {
        need(offset, 4);
        return u32At(bytes_.data() + offset);
    }
    uint16_t u16At(const uint8_t* p) const
    {
        return big_ ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
    }
    uint32_t u32At(const uint8_t* p) const
    {
        return big_ ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                    : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    }

    // The bytes of an entry's values: inside the entry when they fit in four
    // bytes, otherwise at the offset the entry holds.
    const uint8_t* valueBytes(const DirEntry& e, uint32_t elementSize) const
    {
        const uint64_t length = uint64_t(e.count) * elementSize;
        if (length <= 4)
            return e.raw.data();
        need(e.value, length);
        return bytes_.data() + e.value;
    }

    // All values of an integer entry (BYTE, SHORT, LONG and their signed
    // forms) as unsigned 32-bit numbers. The count is bounded by the file's
    // size before anything is allocated.
    std::vector<uint32_t> integers(const DirEntry& e) const
    {
        const uint32_t size = typeSize(e.type);
        if (size == 0 || size > 4 || e.count == 0)
            return {};
        const uint8_t* p = valueBytes(e, size);
        std::vector<uint32_t> values(e.count);
        for (uint32_t i = 0; i < e.count; ++i, p += size)
            values[i] = size == 1 ? *p : size == 2 ? u16At(p) : u32At(p);
        return values;
    }

    // Values of a RATIONAL entry as floating-point numbers.
    std::vector<double> rationals(const DirEntry& e) const
    {
        if (e.type != 5 || e.count == 0)
            return {};
        const uint8_t* p = valueBytes(e, 8);
        std::vector<double> values(e.count);
        for (uint32_t i = 0; i < e.count; ++i, p += 8) {
            const uint32_t den = u32At(p + 4);
            values[i] = den == 0 ? 0.0 : double(u32At(p)) / den;
        }
        return values;
    }

private:
    std::span<const uint8_t> bytes_;
    bool big_;
};

void TTIFFFile::read(std::span<const uint8_t> bytes)
{
    bigEndian_ = bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'M';
    Reader in(bytes, bigEndian_);
    readHeaderAndDirectory(in);
    takeValues(in);
    decodeStrips(in);
}

void TTIFFFile::readHeaderAndDirectory(Reader& in)
{
    in.need(0, 8);
    if (in.u16(2) != 42)
        fail("TIFF: Unsupported version");
    const uint32_t directory = in.u32(4);
    const uint16_t count = in.u16(directory);
    in.need(uint64_t(directory) + 2, uint64_t(count) * 12);
    entries_.clear();
    entries_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = uint64_t(directory) + 2 + uint64_t(i) * 12;
        DirEntry e;
        e.tag = in.u16(at);
        e.type = in.u16(at + 2);
        e.count = in.u32(at + 4);
        std::memcpy(e.raw.data(), in.data() + at + 8, 4);
        // A SHORT that fits the value field sits in its first two bytes.
        e.value = (typeSize(e.type) == 2 && e.count <= 2) ? in.u16(at + 8) : in.u32(at + 8);
        if (typeSize(e.type) == 1 && e.count <= 4)
            e.value = e.raw[0];
        entries_.push_back(e);
    }
}

void TTIFFFile::takeValues(Reader& in)
{
    auto find = [this](uint16_t tag) -> const DirEntry* {
        for (const auto& e : entries_)
            if (e.tag == tag)
                return &e;
        return nullptr;
    };
    auto first = [&](uint16_t tag, uint32_t missing) -> uint32_t {
        const DirEntry* e = find(tag);
        if (!e)
            return missing;
        const auto values = in.integers(*e);
        return values.empty() ? missing : values[0];
    };

    width_ = first(kTagImageWidth, 0);
    height_ = first(kTagImageLength, 0);
    const DirEntry* bitsEntry = find(kTagBitsPerSample);
    std::vector<uint32_t> bits = bitsEntry ? in.integers(*bitsEntry) : std::vector<uint32_t>{};
    bitsPerSample_ = bits.empty() ? 1 : bits[0];
    // Files without a Compression tag are uncompressed, as TIFF defines.
    compression_ = first(kTagCompression, kCompressionNone);
    photometric_ = first(kTagPhotometric, 0);
    samplesPerPixel_ = first(kTagSamplesPerPixel, 1);
    if (samplesPerPixel_ == 0)
        samplesPerPixel_ = 1;
    predictor_ = first(kTagPredictor, 0);
    planarConfiguration_ = first(kTagPlanarConfiguration, 1);
    sampleFormat_ = first(kTagSampleFormat, 1);
    wide_ = WideSamplesOf(bitsPerSample_, sampleFormat_, photometric_, samplesPerPixel_, bigEndian_);
    valueRange_.reset();

    if (width_ == 0 || height_ == 0)
        fail("TIFF: Illegal image dimensions");

    if (wide_) {
        for (uint32_t b : bits)
            if (b != bitsPerSample_)
                fail("TIFF: Unsupported Bits Per Sample");
        // Differencing of other widths, and of floating point, is left to
        // libtiff.
        if (predictor_ > 1 &&
            !(predictor_ == kPredictorHorizontal && bitsPerSample_ == 16 && wide_->kind != SampleKind::Float))
            fail("TIFF: Unsupported predictor");
    } else if (sampleFormat_ == 3) { // floating point of another width
        fail("TIFF: Unsupported Bits Per Sample");
    } else if (samplesPerPixel_ == 1) {
        if (bitsPerSample_ != 1 && bitsPerSample_ != 4 && bitsPerSample_ != 8 && bitsPerSample_ != 16)
            fail("TIFF: Unsupported Bits Per Sample");
    } else {
        // Several samples per pixel: all of 8 or all of 16 bits.
        if (bitsPerSample_ != 8 && bitsPerSample_ != 16)
            fail("TIFF: Unsupported Bits Per Sample");
        for (uint32_t b : bits)
            if (b != bitsPerSample_)
                fail("TIFF: Unsupported Bits Per Sample");
    }

    // The photometric interpretation decides how many of the samples are
    // colour; the rest (alpha and other extra samples) are dropped.
    bool photometricOk = false;
    switch (samplesPerPixel_) {
    case 1:
        photometricOk = photometric_ == kWhiteIsZero || photometric_ == kBlackIsZero || photometric_ == kPalette;
        break;
    case 2:
        photometricOk = photometric_ == kWhiteIsZero || photometric_ == kBlackIsZero ||
                        (photometric_ == kPalette && bitsPerSample_ == 8);
        break;
    case 3:
        photometricOk = photometric_ == kRgb || photometric_ == kYCbCr || photometric_ == kCieLab;
        break;
    case 4:
        photometricOk = photometric_ == kRgb || photometric_ == kSeparated;
        break;
    default:
        photometricOk = samplesPerPixel_ <= 16 && (photometric_ == kRgb || photometric_ == kSeparated);
        break;
    }
    if (!photometricOk)
        fail("TIFF: Unsupported photometric interpretation");

    if (compression_ != kCompressionNone && compression_ != kCompressionPackBits)
        fail("TIFF: Unsupported compression scheme");

    if (samplesPerPixel_ > 1 && planarConfiguration_ == 2)
        fail("TIFF: Unsupported planar configuration");

    // Without strip offsets the picture is one strip at offset 0, as a
    // missing tag reads as 0.
    const DirEntry* offsets = find(kTagStripOffsets);
    stripOffsets_ = offsets ? in.integers(*offsets) : std::vector<uint32_t>{};
    if (stripOffsets_.empty())
        stripOffsets_ = {0};
    const DirEntry* counts = find(kTagStripByteCounts);
    stripByteCounts_ = counts ? in.integers(*counts) : std::vector<uint32_t>{};
    const DirEntry* rows = find(kTagRowsPerStrip);
    rowsPerStrip_ = rows ? in.integers(*rows) : std::vector<uint32_t>{};

    colorMap_.clear();
    if (photometric_ == kPalette) {
        const DirEntry* map = find(kTagColorMap);
        const uint64_t needed = 3ull << bitsPerSample_;
        if (!map || map->count < needed)
            fail("TIFF: Invalid color map");
        const auto values = in.integers(*map);
        if (values.size() < needed) // not of an integer type
            fail("TIFF: Invalid color map");
        colorMap_.assign(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(needed));
    }

    if (photometric_ == kYCbCr) {
        if (bitsPerSample_ != 8)
            fail("TIFF: Unsupported Bits Per Sample");
        ycbcrSubsampling_ = {2, 2};
        if (const DirEntry* e = find(kTagYCbCrSubSampling)) {
            const auto values = in.integers(*e);
            if (values.size() >= 2)
                ycbcrSubsampling_ = {values[0], values[1]};
        }
        auto valid = [](uint32_t f) { return f == 1 || f == 2 || f == 4; };
        if (!valid(ycbcrSubsampling_[0]) || !valid(ycbcrSubsampling_[1]) || ycbcrSubsampling_[1] > ycbcrSubsampling_[0])
            fail("TIFF: Unsupported YCbCr subsampling");
        ycbcrCoefficients_ = {0.299, 0.587, 0.114};
        if (const DirEntry* e = find(kTagYCbCrCoefficients)) {
            const auto values = in.rationals(*e);
            if (values.size() >= 3 && values[1] > 0.0)
                ycbcrCoefficients_ = {values[0], values[1], values[2]};
        }
        referenceBlackWhite_ = {0, 255, 128, 255, 128, 255};
        if (const DirEntry* e = find(kTagReferenceBlackWhite)) {
            const auto values = in.rationals(*e);
            if (values.size() >= 6)
                std::copy(values.begin(), values.begin() + 6, referenceBlackWhite_.begin());
        }
    }
}

namespace {

// Decodes one PackBits strip into `out` (at most out.size() bytes); returns
// the number of bytes produced.
std::size_t unpackBits(const uint8_t* in, std::size_t inSize, uint8_t* out, std::size_t outSize)
{
    std::size_t i = 0;
    std::size_t o = 0;
    // While a whole run of 128 fits on both sides, runs are copied as fixed
    // 128-byte blocks; the bytes past a shorter run are overwritten by the
    // next one.
    while (i + 129 <= inSize && o + 128 <= outSize) {
        const int n = static_cast<int8_t>(in[i++]);
        if (n >= 0) {
            std::memcpy(out + o, in + i, 128);
            i += std::size_t(n) + 1;
            o += std::size_t(n) + 1;
        } else if (n != -128) {
            std::memset(out + o, in[i++], 128);
            o += std::size_t(1 - n);
        }
    }
    while (i < inSize && o < outSize) {
        const int n = static_cast<int8_t>(in[i++]);
        if (n >= 0) {
            std::size_t run = std::min<std::size_t>({std::size_t(n) + 1, inSize - i, outSize - o});
            std::memcpy(out + o, in + i, run);
            i += std::size_t(n) + 1;
            o += run;
        } else if (n != -128) {
            if (i >= inSize)
                break;
            const std::size_t run = std::min<std::size_t>(std::size_t(1 - n), outSize - o);
            std::memset(out + o, in[i++], run);
            o += run;
        }
    }
    return o;
}

// Undoes horizontal differencing on one row in place.
void undoPredictor(uint8_t* row, uint32_t width, uint32_t samples, uint32_t bits, bool bigEndian)
{
    if (bits == 8) {
        const std::size_t n = std::size_t(width) * samples;
        for (std::size_t i = samples; i < n; ++i)
            row[i] = static_cast<uint8_t>(row[i] + row[i - samples]);
    } else if (bits == 16) {
        const std::size_t n = std::size_t(width) * samples;
        for (std::size_t i = samples; i < n; ++i) {
            uint8_t* p = row + 2 * i;
            const uint8_t* q = row + 2 * (i - samples);
            uint16_t v, prev;
            if (bigEndian) {
                v = uint16_t(p[0] << 8 | p[1]);
                prev = uint16_t(q[0] << 8 | q[1]);
            } else {
                v = uint16_t(p[1] << 8 | p[0]);
                prev = uint16_t(q[1] << 8 | q[0]);
            }
            v = uint16_t(v + prev);
            if (bigEndian) {
                p[0] = uint8_t(v >> 8);
                p[1] = uint8_t(v);
            } else {
                p[1] = uint8_t(v >> 8);
                p[0] = uint8_t(v);
            }
        }
    }
}

// CIELab (8-bit L*, signed a* and b*) to blue, green, red.
Bgr labToBgr(uint8_t lByte, int8_t aByte, int8_t bByte)
{
    const double L = lByte / 2.56;
    const double a = aByte;
    const double b = bByte;
    double X, Y, Z;
    if (L < 7.9996) {
        Y = L / 903.3;
        X = Y + a / 3893.5;
        Z = Y - b / 1557.4;
    } else {
        const double f = (L + 16.0) / 116.0;
        const double fx = f + a / 500.0;
        const double fz = f - b / 200.0;
        X = fx * fx * fx;
        Y = f * f * f;
        Z = fz * fz * fz;
    }
    return {clampByte(255.0 * (0.099 * X - 0.198 * Y + 1.099 * Z)),
            clampByte(255.0 * (-0.952 * X + 1.893 * Y + 0.059 * Z)),
            clampByte(255.0 * (2.998 * X - 1.458 * Y - 0.541 * Z))};
}

} // namespace

void TTIFFFile::decodeStrips(Reader& in)
{
    const bool ycbcr = photometric_ == kYCbCr;
    const uint32_t subH = ycbcr ? ycbcrSubsampling_[0] : 1;
    const uint32_t subV = ycbcr ? ycbcrSubsampling_[1] : 1;
    const bool subsampled = subH * subV > 1;

    // Bytes of one row, or of one row of data units (subV rows) for
    // subsampled YCbCr.
    const uint64_t bitsPerPixel = uint64_t(bitsPerSample_) * samplesPerPixel_;
    const uint64_t rowBytes =
        subsampled ? (uint64_t(width_) + subH - 1) / subH * (subH * subV + 2) : (bitsPerPixel * width_ + 7) / 8;
    const uint64_t rowsPerUnit = subV;

    const uint64_t pixels = uint64_t(width_) * height_;
    if (pictureTooLarge(pixels))
        fail("TIFF: Image too large");
    if (inputTooSmallFor(pixels, in.size()))
        fail("TIFF: Image data is missing or truncated");

    // Every row is either converted or cleared below: no need to clear the
    // whole picture first.
    bitmap_ = Bitmap24();
    bitmap_.resize(static_cast<int>(width_), static_cast<int>(height_));

    // Palette of grey and palette pictures: one entry per sample value.
    std::vector<Bgr> palette;
    const bool indexed =
        !wide_ && (photometric_ == kWhiteIsZero || photometric_ == kBlackIsZero || photometric_ == kPalette);
    const uint32_t indexBits = indexed ? bitsPerSample_ : 0;
    if (indexed) {
        const uint32_t entries = 1u << indexBits;
        palette.resize(entries);
        for (uint32_t i = 0; i < entries; ++i) {
            if (photometric_ == kPalette) {
                // All reds, then all greens, then all blues; the high bytes.
                palette[i] = {uint8_t(colorMap_[2 * entries + i] >> 8), uint8_t(colorMap_[entries + i] >> 8),
                              uint8_t(colorMap_[i] >> 8)};
                continue;
            }
            // A grey ramp over the full range (4 bits: 0, 17, ..., 255),
            // from white to black when white is zero.
            uint8_t grey = 0;
            switch (indexBits) {
            case 1:
                grey = i ? 255 : 0;
                break;
            case 4:
                grey = uint8_t(i * 17);
                break;
            case 8:
                grey = uint8_t(i);
                break;
            default:
                grey = uint8_t(i >> 8); // 16 bits: the high byte
                break;
            }
            if (photometric_ == kWhiteIsZero)
                grey = uint8_t(255 - grey);
            palette[i] = {grey, grey, grey};
        }
    }

    // Lookup tables of whole bytes for 1- and 4-bit pictures (the pixels of
    // one byte), and the palette as four-byte groups for 8-bit pictures.
    std::vector<uint8_t> byteTable;
    std::array<std::array<uint8_t, 4>, 256> palette32{};
    if (indexed && samplesPerPixel_ == 1 && (indexBits == 1 || indexBits == 4)) {
        const int perByte = 8 / static_cast<int>(indexBits);
        byteTable.resize(256 * std::size_t(perByte) * 3);
        for (int v = 0; v < 256; ++v)
            for (int k = 0; k < perByte; ++k) {
                const int index = indexBits == 1 ? (v >> (7 - k)) & 1 : (k == 0 ? v >> 4 : v & 15);
                uint8_t* e = &byteTable[(std::size_t(v) * perByte + k) * 3];
                e[0] = palette[index].b, e[1] = palette[index].g, e[2] = palette[index].r;
            }
    }
    if (indexed && indexBits == 8)
        for (int i = 0; i < 256; ++i)
            palette32[i] = {palette[i].b, palette[i].g, palette[i].r, 0};

    // Tables of the YCbCr conversion: as TIFF 6.0 defines it, with the
    // reference black and white scaling the codes first.
    const double lumaRed = ycbcrCoefficients_[0];
    const double lumaGreen = ycbcrCoefficients_[1];
    const double lumaBlue = ycbcrCoefficients_[2];
    auto code = [](uint8_t c, double black, double white, double range) {
        const double span = white - black != 0.0 ? white - black : 1.0;
        return (double(c) - black) * range / span;
    };
    auto ycbcrToBgr = [&](uint8_t y, uint8_t cb, uint8_t cr) -> Bgr {
        const double Y = code(y, referenceBlackWhite_[0], referenceBlackWhite_[1], 255.0);
        const double Cb = code(cb, referenceBlackWhite_[2], referenceBlackWhite_[3], 127.0);
        const double Cr = code(cr, referenceBlackWhite_[4], referenceBlackWhite_[5], 127.0);
        const double R = Y + Cr * (2.0 - 2.0 * lumaRed);
        const double B = Y + Cb * (2.0 - 2.0 * lumaBlue);
        const double G = (Y - lumaBlue * B - lumaRed * R) / lumaGreen;
        return {clampByte(B), clampByte(G), clampByte(R)};
    };

    const uint32_t spp = samplesPerPixel_;
    const bool wide = bitsPerSample_ == 16;
    const uint32_t hi = (wide && !bigEndian_) ? 1 : 0; // the high byte of a 16-bit sample
    const uint32_t step = wide ? 2 : 1;

    // Converts one unpacked row (or one row of data units) into bitmap rows.
    auto convertRow = [&](const uint8_t* src, uint32_t y) {
        uint8_t* dst = bitmap_.row(static_cast<int>(y));
        const uint32_t w = width_;
        if (subsampled) {
            const uint32_t units = (w + subH - 1) / subH;
            const uint32_t unitBytes = subH * subV + 2;
            for (uint32_t u = 0; u < units; ++u) {
                const uint8_t* unit = src + std::size_t(u) * unitBytes;
                const uint8_t cb = unit[subH * subV];
                const uint8_t cr = unit[subH * subV + 1];
                for (uint32_t dy = 0; dy < subV && y + dy < height_; ++dy) {
                    uint8_t* out = bitmap_.row(static_cast<int>(y + dy));
                    for (uint32_t dx = 0; dx < subH && u * subH + dx < w; ++dx) {
                        const Bgr p = ycbcrToBgr(unit[dy * subH + dx], cb, cr);
                        uint8_t* o = out + std::size_t(u * subH + dx) * 3;
                        o[0] = p.b;
                        o[1] = p.g;
                        o[2] = p.r;
                    }
                }
            }
            return;
        }
        if (indexed && spp == 1) {
            switch (indexBits) {
            case 1: {
                // Whole bytes through the table of eight pixels each.
                const uint32_t whole = w / 8;
                for (uint32_t i = 0; i < whole; ++i, dst += 24)
                    std::memcpy(dst, &byteTable[std::size_t(src[i]) * 24], 24);
                for (uint32_t x = whole * 8; x < w; ++x) {
                    const Bgr& p = palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
                    dst[0] = p.b, dst[1] = p.g, dst[2] = p.r, dst += 3;
                }
                break;
            }
            case 4: {
                const uint32_t whole = w / 2;
                for (uint32_t i = 0; i < whole; ++i, dst += 6)
                    std::memcpy(dst, &byteTable[std::size_t(src[i]) * 6], 6);
                if (w & 1) {
                    const Bgr& p = palette[src[whole] >> 4];
                    dst[0] = p.b, dst[1] = p.g, dst[2] = p.r;
                }
                break;
            }
            case 8: {
                if (photometric_ != kPalette) {
                    SpreadGreyRow8(src, w, photometric_ == kWhiteIsZero, dst);
                    break;
                }
                // Four-byte stores; each one's last byte is overwritten by
                // the next pixel, and the row's last pixel is stored alone.
                for (uint32_t x = 0; x + 1 < w; ++x, dst += 3)
                    std::memcpy(dst, palette32[src[x]].data(), 4);
                const Bgr& p = palette[src[w - 1]];
                dst[0] = p.b, dst[1] = p.g, dst[2] = p.r;
                break;
            }
            default: // 16-bit palette; 16-bit grey is read as wide samples
                for (uint32_t x = 0; x < w; ++x) {
                    const uint8_t* s = src + 2 * std::size_t(x);
                    const Bgr& p = palette[bigEndian_ ? (s[0] << 8 | s[1]) : (s[1] << 8 | s[0])];
                    dst[0] = p.b, dst[1] = p.g, dst[2] = p.r, dst += 3;
                }
                break;
            }
            return;
        }
        const std::size_t pixelBytes = std::size_t(spp) * step;
        if (indexed) { // 8-bit grey or palette with extra samples
            for (uint32_t x = 0; x < w; ++x, src += pixelBytes) {
                const Bgr& p = palette[src[0]];
                dst[0] = p.b, dst[1] = p.g, dst[2] = p.r, dst += 3;
            }
            return;
        }
        switch (photometric_) {
        case kRgb:
            if (!wide && spp == 3) {
                RgbToBgrRow(src, w, dst);
            } else { // with extra samples; 16-bit RGB is read as wide samples
                for (uint32_t x = 0; x < w; ++x, src += pixelBytes, dst += 3) {
                    dst[0] = src[2 * step + hi];
                    dst[1] = src[step + hi];
                    dst[2] = src[hi];
                }
            }
            break;
        case kSeparated:
            if (!wide && spp == 4) {
                for (uint32_t x = 0; x < w; ++x, src += 4, dst += 3) {
                    const int k = src[3];
                    dst[0] = uint8_t(std::max(0, 255 - src[2] - k));
                    dst[1] = uint8_t(std::max(0, 255 - src[1] - k));
                    dst[2] = uint8_t(std::max(0, 255 - src[0] - k));
                }
                break;
            }
            for (uint32_t x = 0; x < w; ++x, src += pixelBytes, dst += 3) {
                const int c = src[hi], m = src[step + hi], ye = src[2 * step + hi], k = src[3 * step + hi];
                dst[0] = uint8_t(ye + k >= 255 ? 0 : 255 - ye - k);
                dst[1] = uint8_t(m + k >= 255 ? 0 : 255 - m - k);
                dst[2] = uint8_t(c + k >= 255 ? 0 : 255 - c - k);
            }
            break;
        case kCieLab:
            for (uint32_t x = 0; x < w; ++x, src += pixelBytes, dst += 3) {
                const Bgr p =
                    labToBgr(src[hi], static_cast<int8_t>(src[step + hi]), static_cast<int8_t>(src[2 * step + hi]));
                dst[0] = p.b, dst[1] = p.g, dst[2] = p.r;
            }
            break;
        case kYCbCr: // not subsampled
            for (uint32_t x = 0; x < w; ++x, src += pixelBytes, dst += 3) {
                const Bgr p = ycbcrToBgr(src[0], src[1], src[2]);
                dst[0] = p.b, dst[1] = p.g, dst[2] = p.r;
            }
            break;
        default:
            break;
        }
    };

    const bool predict = predictor_ == 2 && !subsampled && (bitsPerSample_ == 8 || bitsPerSample_ == 16);

    // The strips' places in the picture, then their rows converted in
    // parallel: every strip writes only its own rows.
    struct Strip {
        uint64_t firstRow = 0;
        uint64_t rows = 0;
        uint64_t rowsDone = 0;
    };
    std::vector<Strip> strips;
    {
        uint64_t y = 0;
        for (std::size_t i = 0; i < stripOffsets_.size() && y < height_; ++i) {
            uint64_t rows = (stripOffsets_.size() == 1 || rowsPerStrip_.empty())
                                ? height_
                                : rowsPerStrip_[std::min(i, rowsPerStrip_.size() - 1)];
            if (rows == 0)
                rows = height_;
            rows = std::min<uint64_t>(rows, height_ - y);
            strips.push_back({y, rows, 0});
            y += rows;
        }
    }

    const std::size_t fileSize = in.size();
    auto decodeStrip = [&](std::size_t index, auto& sink, std::vector<uint8_t>& stripBuffer,
                           std::vector<uint8_t>& rowBuffer) {
        Strip& strip = strips[index];
        const uint64_t units = (strip.rows + rowsPerUnit - 1) / rowsPerUnit;
        const uint64_t wanted = units * rowBytes;
        // The strip's bytes, as far as the file holds them.
        const uint64_t offset = stripOffsets_[index];
        const uint8_t* data = nullptr;
        uint64_t available = 0;
        if (offset < fileSize) {
            const uint64_t inFile = fileSize - offset;
            if (compression_ == kCompressionNone) {
                data = in.data() + offset;
                available = std::min(wanted, inFile);
            } else {
                uint64_t packed = index < stripByteCounts_.size() ? stripByteCounts_[index] : 0;
                if (packed == 0 || packed > inFile)
                    packed = inFile;
                // No more room than the packed bytes can fill.
                const uint64_t room = std::min(wanted, packed * kMaxPackBitsExpansion + 128);
                stripBuffer.resize(room);
                available = unpackBits(in.data() + offset, packed, stripBuffer.data(), room);
                data = stripBuffer.data();
            }
        }
        const uint64_t completeUnits = available / rowBytes;
        for (uint64_t u = 0; u < completeUnits; ++u) {
            const uint8_t* src = data + u * rowBytes;
            if (predict) {
                rowBuffer.resize(rowBytes);
                std::memcpy(rowBuffer.data(), src, rowBytes);
                undoPredictor(rowBuffer.data(), width_, spp, bitsPerSample_, bigEndian_);
                src = rowBuffer.data();
            }
            sink(index, src, static_cast<uint32_t>(strip.firstRow + u * rowsPerUnit));
        }
        strip.rowsDone = std::min(strip.rows, completeUnits * rowsPerUnit);
    };

    // Strips are handed out in groups of about a megapixel, so that small
    // pictures stay on one thread.
    const uint64_t rowsPerStripGuess = strips.empty() ? 1 : std::max<uint64_t>(1, strips[0].rows);
    const int grain = static_cast<int>(
        std::clamp<uint64_t>((uint64_t(1) << 20) / std::max<uint64_t>(1, rowsPerStripGuess * width_), 1, 1u << 20));
    auto runStrips = [&](auto sink) {
        parallelRows(static_cast<int>(strips.size()), grain, [&](int begin, int end) {
            std::vector<uint8_t> stripBuffer;
            std::vector<uint8_t> rowBuffer;
            for (int i = begin; i < end; ++i)
                decodeStrip(static_cast<std::size_t>(i), sink, stripBuffer, rowBuffer);
        });
    };
    if (wide_) {
        // Wide samples: the range of the whole picture first, then the rows
        // through it, each strip decoded twice.
        std::vector<SampleValueRange> ranges(strips.size());
        runStrips([&](std::size_t index, const uint8_t* src, uint32_t) {
            AddSamplesToRange(src, width_, *wide_, ranges[index]);
        });
        SampleValueRange range;
        for (const SampleValueRange& r : ranges)
            range.merge(r);
        valueRange_ = range;
        runStrips([&](std::size_t, const uint8_t* src, uint32_t y) {
            thread_local std::vector<double> scratch;
            MapSamplesToBgr(src, width_, *wide_, range, bitmap_.row(static_cast<int>(y)), scratch);
        });
    } else {
        runStrips([&](std::size_t, const uint8_t* src, uint32_t y) { convertRow(src, y); });
    }

    // Rows without data (a strip that ends early, or lies beyond the end of
    // the file) stay black, as does a row whose data ends inside it; the row
    // padding is cleared.
    std::vector<bool> done(height_, false);
    for (const Strip& strip : strips)
        for (uint64_t r = 0; r < strip.rowsDone; ++r)
            done[strip.firstRow + r] = true;
    const std::size_t used = std::size_t(width_) * 3;
    for (uint32_t r = 0; r < height_; ++r) {
        uint8_t* row = bitmap_.row(static_cast<int>(r));
        if (!done[r])
            std::memset(row, 0, std::size_t(bitmap_.stride()));
        else if (std::size_t(bitmap_.stride()) > used)
            std::memset(row + used, 0, std::size_t(bitmap_.stride()) - used);
    }
}

Bitmap24 ReadTIFF(std::span<const uint8_t> bytes)
{
    TTIFFFile file;
    file.read(bytes);
    return file.takeBitmap();
}

} // namespace pixmira
