/*
 * Turns a picture of BGR pixels and the record of a shot into the bytes of a JPEG or TIFF file.
 * For JPEG, TurboJPEG compresses the pixels, Exiv2 encodes the metadata, and the two are spliced
 * by hand behind a new start marker. For TIFF, two directories are filled in memory, their sizes
 * fix the file offsets, the offsets are patched in, and only then is anything written. Both paths
 * share the date text and the exposure fraction, so the two formats agree on these. No state is
 * kept between calls.
 */
#include "wrendll/sim/PictureWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exiv2/exiv2.hpp>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <turbojpeg.h>

namespace pixmira::wren::sim {

std::string exifDateTime(int64_t cameraTime)
{
    // The clock value is already in camera time, so it is broken down without a time zone: 0 gives
    // "1970:01:01 00:00:00" wherever the program runs.
    const std::time_t t = static_cast<std::time_t>(cameraTime);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

namespace {

void append(Bytes& out, std::initializer_list<uint8_t> bytes)
{
    for (uint8_t b : bytes)
        out.push_back(b);
}

struct Fraction {
    uint32_t num;
    uint32_t den;
};

// Exposure times as photographers write them: 1/60 rather than 16667/1000000.
Fraction exposureFraction(int microseconds)
{
    // Zero and negative times count as one microsecond, which keeps the division below defined.
    const uint32_t us = static_cast<uint32_t>(std::max(microseconds, 1));
    if (us < 1000000) {
        const double n = 1e6 / us;
        // A reciprocal within two per cent of a whole number is rounded to it: 16667 gives 59.9988
        // and so 1/60, while 700000 gives 1.43 and falls through to the exact fraction 7/10. Above
        // n = 25 the rounding error of at most 0.5 lies inside the margin, so short exposures take
        // the 1/n form.
        if (std::abs(n - std::round(n)) < 0.02 * n)
            return {1, static_cast<uint32_t>(std::lround(n))};
    }
    // Exact fraction of a second in lowest terms: 1500000 shares the divisor 500000 with a million
    // and becomes 3/2.
    const uint32_t g = std::gcd(us, 1000000u);
    return {us / g, 1000000u / g};
}

// Owns a TurboJPEG handle so that it is destroyed when an exception leaves compress. Copying is
// disabled because two owners would destroy the same handle twice.
struct TjHandle {
    tjhandle h;
    explicit TjHandle(tjhandle handle) : h(handle)
    {
        if (!h)
            throw std::runtime_error("JPEG encoder could not be created");
    }
    ~TjHandle() { tjDestroy(h); }
    TjHandle(const TjHandle&) = delete;
    TjHandle& operator=(const TjHandle&) = delete;
};

Bytes compress(pixmira::ConstPixelView picture, int quality)
{
    TjHandle tj(tjInitCompress());
    // A null buffer makes TurboJPEG allocate the output itself and store the address and size
    // here.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(tj.h, picture.data, picture.width, static_cast<int>(picture.stride), picture.height,
                               TJPF_BGR, &out, &size, TJSAMP_422, std::clamp(quality, 1, 100), 0);
    // Ownership is taken before rc is looked at, so a buffer left by a failed call is released as
    // well. It has to go back through tjFree, not delete.
    std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(out, [](unsigned char* p) { tjFree(p); });
    if (rc != 0)
        throw std::runtime_error(std::string("JPEG encoding failed: ") + tjGetErrorStr2(tj.h));
    return Bytes(out, out + size);
}

// The C++ type on the right of each assignment decides the EXIF type that is stored, hence the
// explicit uint16_t and uint32_t conversions. A plain int would be written as a different type
// than the tag calls for.
Exiv2::ExifData buildExif(const ShotMetadata& meta, int width, int height)
{
    Exiv2::ExifData exif;
    const std::string date = exifDateTime(meta.cameraTime);
    exif["Exif.Image.ImageDescription"] = meta.description;
    exif["Exif.Image.Make"] = meta.make;
    exif["Exif.Image.Model"] = meta.model;
    exif["Exif.Image.Orientation"] = uint16_t(1);
    exif["Exif.Image.XResolution"] = Exiv2::URational(72, 1);
    exif["Exif.Image.YResolution"] = Exiv2::URational(72, 1);
    exif["Exif.Image.ResolutionUnit"] = uint16_t(2);
    exif["Exif.Image.Software"] = meta.software;
    exif["Exif.Image.DateTime"] = date;
    exif["Exif.Image.YCbCrPositioning"] = uint16_t(2);

    const Fraction t = exposureFraction(meta.exposureMicroseconds);
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(t.num, t.den);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(meta.apertureCode, 10);
    exif["Exif.Photo.ExposureProgram"] = uint16_t(meta.exposureProgram);
    exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(meta.iso);
    // Values of type undefined are read from text as decimal byte values separated by blanks. add
    // stores a copy, so the pointer here may free its own value at the end of the function.
    Exiv2::Value::AutoPtr version = Exiv2::Value::create(Exiv2::undefined);
    version->read("48 50 50 48"); // "0220"
    exif.add(Exiv2::ExifKey("Exif.Photo.ExifVersion"), version.get());
    Exiv2::Value::AutoPtr components = Exiv2::Value::create(Exiv2::undefined);
    components->read("1 2 3 0"); // Y Cb Cr
    exif.add(Exiv2::ExifKey("Exif.Photo.ComponentsConfiguration"), components.get());
    exif["Exif.Photo.DateTimeOriginal"] = date;
    exif["Exif.Photo.DateTimeDigitized"] = date;
    // The bias can be negative and needs the signed rational: -3 tenths is stored as -3/10.
    exif["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(meta.exposureBiasTenths, 10);
    exif["Exif.Photo.MeteringMode"] = uint16_t(meta.meteringMode);
    exif["Exif.Photo.LightSource"] = uint16_t(meta.lightSource);
    exif["Exif.Photo.Flash"] = uint16_t(meta.flash);
    exif["Exif.Photo.FocalLength"] = Exiv2::URational(meta.focalLengthTenthsMm, 10);
    // The charset prefix is Exiv2 syntax. It becomes the eight-byte character code in front of the
    // comment and does not appear in the text.
    exif["Exif.Photo.UserComment"] = "charset=Ascii " + meta.userComment;
    Exiv2::Value::AutoPtr flashpix = Exiv2::Value::create(Exiv2::undefined);
    flashpix->read("48 49 48 48"); // "0100"
    exif.add(Exiv2::ExifKey("Exif.Photo.FlashpixVersion"), flashpix.get());
    exif["Exif.Photo.ColorSpace"] = uint16_t(1);
    exif["Exif.Photo.PixelXDimension"] = uint32_t(width);
    exif["Exif.Photo.PixelYDimension"] = uint32_t(height);
    exif["Exif.Photo.WhiteBalance"] = uint16_t(meta.whiteBalanceManual ? 1 : 0);
    return exif;
}

// ------------------------------------------------------------- TIFF IFDs ---

enum TiffType : uint16_t { kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7, kSRational = 10 };

// One directory entry. The count is in values, not bytes: a rational has count 1 and eight bytes
// of value.
struct TiffEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    Bytes value; // little-endian, count * size of type bytes
};

// Collects the entries of one directory before its place in the file is known. size must predict
// exactly the bytes write appends, since the caller computes all file offsets from it before
// writing.
class TiffDirectory {
public:
    void ascii(uint16_t tag, const std::string& text)
    {
        Bytes v(text.begin(), text.end());
        // The terminating zero belongs to a TIFF text and is included in its count, so an empty
        // text still has count 1.
        v.push_back(0);
        const auto n = static_cast<uint32_t>(v.size());
        add(tag, kAscii, n, std::move(v));
    }
    void shorts(uint16_t tag, std::initializer_list<uint16_t> values)
    {
        Bytes v;
        for (uint16_t s : values)
            appendLe16(v, s);
        add(tag, kShort, static_cast<uint32_t>(values.size()), std::move(v));
    }
    void longs(uint16_t tag, const std::vector<uint32_t>& values)
    {
        Bytes v;
        for (uint32_t l : values)
            appendLe32(v, l);
        add(tag, kLong, static_cast<uint32_t>(values.size()), std::move(v));
    }
    void rational(uint16_t tag, uint32_t num, uint32_t den, bool isSigned = false)
    {
        Bytes v;
        appendLe32(v, num);
        appendLe32(v, den);
        add(tag, isSigned ? kSRational : kRational, 1, std::move(v));
    }
    void undefined(uint16_t tag, Bytes bytes)
    {
        const auto n = static_cast<uint32_t>(bytes.size());
        add(tag, kUndefined, n, std::move(bytes));
    }
    // Replaces the value of an entry (same size) once offsets are known.
    void setLongs(uint16_t tag, const std::vector<uint32_t>& values)
    {
        // The count field is not touched, so the new list needs as many values as the placeholder
        // had. Another length would also change size after offsets were derived from it. A tag
        // that is not present changes nothing.
        for (auto& e : entries_)
            if (e.tag == tag) {
                e.value.clear();
                for (uint32_t l : values)
                    appendLe32(e.value, l);
            }
    }

    // Bytes of the directory with its out-of-line values.
    uint32_t size() const
    {
        // Two bytes for the number of entries, twelve for each entry, four for the offset of a
        // next directory. Values over four bytes follow, padded to an even length, so a seven-byte
        // text adds eight.
        uint32_t n = 2 + 12 * static_cast<uint32_t>(entries_.size()) + 4;
        for (const auto& e : entries_)
            if (e.value.size() > 4)
                n += static_cast<uint32_t>((e.value.size() + 1) & ~std::size_t(1));
        return n;
    }

    // Appends the directory at file offset `at` (== out.size()).
    void write(Bytes& out) const
    {
        // TIFF requires ascending tags. Sorting a copy lets callers add entries in any order and
        // keeps the method const.
        auto sorted = entries_;
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.tag < b.tag; });
        const uint32_t at = static_cast<uint32_t>(out.size());
        // Out-of-line values start directly behind the directory, and this offset moves on as each
        // one is assigned its place.
        uint32_t overflow = at + 2 + 12 * static_cast<uint32_t>(sorted.size()) + 4;
        appendLe16(out, static_cast<uint16_t>(sorted.size()));
        for (const auto& e : sorted) {
            appendLe16(out, e.tag);
            appendLe16(out, e.type);
            appendLe32(out, e.count);
            if (e.value.size() <= 4) {
                // Short values sit in the offset field itself, left-aligned and filled with zeros:
                // a single short of 1 becomes 01 00 00 00.
                Bytes inline4 = e.value;
                inline4.resize(4, 0);
                out.insert(out.end(), inline4.begin(), inline4.end());
            } else {
                appendLe32(out, overflow);
                overflow += static_cast<uint32_t>((e.value.size() + 1) & ~std::size_t(1));
            }
        }
        appendLe32(out, 0); // no further directory
        // Runs in the same order and with the same padding as the loop that handed out the
        // offsets; otherwise entries would point at the wrong bytes.
        for (const auto& e : sorted)
            if (e.value.size() > 4) {
                out.insert(out.end(), e.value.begin(), e.value.end());
                if (e.value.size() & 1)
                    out.push_back(0);
            }
    }

private:
    void add(uint16_t tag, uint16_t type, uint32_t count, Bytes value)
    {
        entries_.push_back({tag, type, count, std::move(value)});
    }
    std::vector<TiffEntry> entries_;
};

} // namespace

Bytes encodeJpeg(pixmira::ConstPixelView picture, int quality)
{
    return compress(picture, quality);
}

Bytes encodeJpegWithExif(pixmira::ConstPixelView picture, int quality, const ShotMetadata& meta)
{
    const Bytes jpeg = compress(picture, quality);
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, buildExif(meta, picture.width, picture.height));
    // The length field counts its own two bytes and the six of the "Exif" signature, but not the
    // marker. It has 16 bits, hence the limit below.
    const std::size_t segment = 2 + 6 + blob.size();
    if (segment > 0xFFFF)
        throw std::runtime_error("EXIF block too large");

    // Drop the encoder's JFIF APP0: a camera file starts with its EXIF APP1.
    std::size_t rest = 2;
    // The APP0 length at bytes 4 and 5 counts from its own position, so a segment of 16 ends at
    // byte 20. Without an APP0, rest stays 2 and only the start marker is skipped, which is
    // written anew below.
    if (jpeg.size() > 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0)
        rest = 4 + ((jpeg[4] << 8) | jpeg[5]);
    if (rest > jpeg.size())
        throw std::runtime_error("JPEG encoder output malformed");

    Bytes out;
    out.reserve(jpeg.size() + segment + 2);
    append(out, {0xFF, 0xD8, 0xFF, 0xE1});
    // JPEG segment lengths are big-endian, although the EXIF data inside is little-endian.
    out.push_back(static_cast<uint8_t>(segment >> 8));
    out.push_back(static_cast<uint8_t>(segment));
    append(out, {'E', 'x', 'i', 'f', 0, 0});
    out.insert(out.end(), blob.begin(), blob.end());
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(rest), jpeg.end());
    return out;
}

// The file is laid out as an eight-byte header, IFD0, the EXIF directory and the pixels. Strip
// offsets (273) and the EXIF pointer (34665) go in as zeros of the final length first, because
// their values depend on the size of the directories that contain them.
Bytes encodeTiff(pixmira::ConstPixelView picture, const ShotMetadata& meta)
{
    const uint32_t w = static_cast<uint32_t>(picture.width);
    const uint32_t h = static_cast<uint32_t>(picture.height);
    const uint32_t rowBytes = w * 3;
    // Strips hold about 64 KiB of whole rows, and at least one row. At 640 by 480 a row has 1920
    // bytes, which gives 34 rows per strip and 15 strips.
    const uint32_t rowsPerStrip = std::max<uint32_t>(1, std::min<uint32_t>(h, 65536 / std::max<uint32_t>(rowBytes, 1)));
    const uint32_t strips = (h + rowsPerStrip - 1) / rowsPerStrip;
    const std::string date = exifDateTime(meta.cameraTime);

    TiffDirectory ifd0;
    ifd0.longs(254, {0});
    ifd0.longs(256, {w});
    ifd0.longs(257, {h});
    ifd0.shorts(258, {8, 8, 8});
    ifd0.shorts(259, {1});
    ifd0.shorts(262, {2});
    ifd0.ascii(270, meta.description);
    ifd0.ascii(271, meta.make);
    ifd0.ascii(272, meta.model);
    ifd0.longs(273, std::vector<uint32_t>(strips, 0));
    ifd0.shorts(274, {1});
    ifd0.shorts(277, {3});
    ifd0.longs(278, {rowsPerStrip});
    std::vector<uint32_t> counts(strips);
    // The last strip holds what is left: in the 640 by 480 case 480 - 14 * 34 = 4 rows, or 7680
    // bytes.
    for (uint32_t s = 0; s < strips; ++s)
        counts[s] = std::min(rowsPerStrip, h - s * rowsPerStrip) * rowBytes;
    ifd0.longs(279, counts);
    ifd0.rational(282, 72, 1);
    ifd0.rational(283, 72, 1);
    ifd0.shorts(284, {1});
    ifd0.shorts(296, {2});
    ifd0.ascii(305, meta.software);
    ifd0.ascii(306, date);
    ifd0.longs(34665, {0});

    TiffDirectory exif;
    const Fraction t = exposureFraction(meta.exposureMicroseconds);
    exif.rational(33434, t.num, t.den);
    exif.rational(33437, static_cast<uint32_t>(meta.apertureCode), 10);
    exif.shorts(34850, {static_cast<uint16_t>(meta.exposureProgram)});
    exif.shorts(34855, {static_cast<uint16_t>(meta.iso)});
    exif.undefined(36864, {'0', '2', '2', '0'});
    exif.ascii(36867, date);
    exif.ascii(36868, date);
    // The cast keeps the bit pattern of a negative bias, which the signed type flag lets readers
    // interpret again: -3 is stored as 0xFFFFFFFD.
    exif.rational(37380, static_cast<uint32_t>(meta.exposureBiasTenths), 10, true);
    exif.shorts(37383, {static_cast<uint16_t>(meta.meteringMode)});
    exif.shorts(37384, {static_cast<uint16_t>(meta.lightSource)});
    exif.shorts(37385, {static_cast<uint16_t>(meta.flash)});
    exif.rational(37386, static_cast<uint32_t>(meta.focalLengthTenthsMm), 10);
    // EXIF puts an eight-byte character code before the comment text: "ASCII" and three zeros.
    Bytes comment = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
    comment.insert(comment.end(), meta.userComment.begin(), meta.userComment.end());
    exif.undefined(37510, std::move(comment));
    exif.undefined(40960, {'0', '1', '0', '0'});
    exif.shorts(40961, {1});
    exif.shorts(41987, {static_cast<uint16_t>(meta.whiteBalanceManual ? 1 : 0)});

    // Each part starts where the one before ends, so both directories must be complete,
    // placeholders included, before this point.
    const uint32_t ifd0At = 8;
    const uint32_t exifAt = ifd0At + ifd0.size();
    const uint32_t pixelsAt = exifAt + exif.size();
    std::vector<uint32_t> offsets(strips);
    for (uint32_t s = 0; s < strips; ++s)
        offsets[s] = pixelsAt + s * rowsPerStrip * rowBytes;
    ifd0.setLongs(273, offsets);
    ifd0.setLongs(34665, {exifAt});

    Bytes out;
    out.reserve(pixelsAt + static_cast<std::size_t>(rowBytes) * h);
    append(out, {'I', 'I', 42, 0});
    appendLe32(out, ifd0At);
    ifd0.write(out);
    exif.write(out);
    // Catches a directory whose written length differs from its size, which would shift the pixels
    // away from the recorded strip offsets.
    if (out.size() != pixelsAt)
        throw std::logic_error("TIFF layout mismatch");
    out.resize(pixelsAt + static_cast<std::size_t>(rowBytes) * h);
    uint8_t* dst = out.data() + pixelsAt;
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* src = picture.row(static_cast<int>(y));
        for (uint32_t x = 0; x < w; ++x, dst += 3, src += 3) {
            // The picture is stored as BGR and the file declares RGB, so the outer two bytes
            // change places.
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
    return out;
}

} // namespace pixmira::wren::sim
