// The TIFF reader against libtiff on files from independent writers, on
// hand-built byte-level files, and on damaged files.
#include "LibtiffReference.h"
#include "TestSupport.h"
#include "imaging/codec/PictureFile.h"
#include "imaging/codec/TIFFFile.h"

#include <map>
#include <tiffio.h>

using namespace pixmira;
using namespace codec_test;

namespace {

Bitmap24 readOurs(const std::filesystem::path& file)
{
    const auto bytes = readBytes(file);
    return ReadTIFF(bytes);
}

std::string errorOf(const std::vector<uint8_t>& bytes)
{
    try {
        ReadTIFF(bytes);
    } catch (const EGraphicFormat& e) {
        return e.what();
    }
    return "no error";
}

// Builds small TIFF files byte by byte, in either byte order.
class TiffBuilder {
public:
    explicit TiffBuilder(bool bigEndian = false) : big_(bigEndian)
    {
        bytes_ = {uint8_t(big_ ? 'M' : 'I'), uint8_t(big_ ? 'M' : 'I'), 0, 0, 0, 0, 0, 0};
        put16At(2, 42);
    }
    // Appends raw bytes (strip data) and returns their offset.
    uint32_t data(const std::vector<uint8_t>& d)
    {
        const uint32_t at = uint32_t(bytes_.size());
        bytes_.insert(bytes_.end(), d.begin(), d.end());
        return at;
    }
    TiffBuilder& tag(uint16_t tag, uint16_t type, std::vector<uint32_t> values)
    {
        entries_[tag] = {type, std::move(values)};
        return *this;
    }
    TiffBuilder& shortTag(uint16_t t, std::vector<uint32_t> v) { return tag(t, 3, std::move(v)); }
    TiffBuilder& longTag(uint16_t t, std::vector<uint32_t> v) { return tag(t, 4, std::move(v)); }
    TiffBuilder& remove(uint16_t t)
    {
        entries_.erase(t);
        return *this;
    }

    std::vector<uint8_t> build() const
    {
        std::vector<uint8_t> out = bytes_;
        // Arrays that do not fit in an entry go before the directory.
        std::map<uint16_t, uint32_t> arrays;
        for (const auto& [t, e] : entries_) {
            const uint32_t size = e.type == 3 ? 2 : e.type == 1 ? 1 : 4;
            if (e.values.size() * size > 4) {
                if (out.size() % 2)
                    out.push_back(0);
                arrays[t] = uint32_t(out.size());
                for (uint32_t v : e.values)
                    putValue(out, v, size);
            }
        }
        if (out.size() % 2)
            out.push_back(0);
        const uint32_t ifd = uint32_t(out.size());
        put(out, uint32_t(entries_.size()), 2);
        for (const auto& [t, e] : entries_) {
            const uint32_t size = e.type == 3 ? 2 : e.type == 1 ? 1 : 4;
            put(out, t, 2);
            put(out, e.type, 2);
            put(out, uint32_t(e.values.size()), 4);
            if (arrays.count(t)) {
                put(out, arrays[t], 4);
            } else {
                std::size_t used = 0;
                for (uint32_t v : e.values) {
                    putValue(out, v, size);
                    used += size;
                }
                for (; used < 4; ++used)
                    out.push_back(0);
            }
        }
        put(out, 0, 4); // no next directory
        std::vector<uint8_t> result = out;
        for (int i = 0; i < 4; ++i)
            result[4 + (big_ ? 3 - i : i)] = uint8_t(ifd >> (8 * i));
        return result;
    }

private:
    struct Entry {
        uint16_t type;
        std::vector<uint32_t> values;
    };
    void put(std::vector<uint8_t>& out, uint32_t v, int size) const
    {
        for (int i = 0; i < size; ++i)
            out.push_back(uint8_t(v >> (8 * (big_ ? size - 1 - i : i))));
    }
    void putValue(std::vector<uint8_t>& out, uint32_t v, uint32_t size) const { put(out, v, int(size)); }
    void put16At(std::size_t at, uint16_t v)
    {
        bytes_[at + (big_ ? 1 : 0)] = uint8_t(v);
        bytes_[at + (big_ ? 0 : 1)] = uint8_t(v >> 8);
    }

    bool big_;
    std::vector<uint8_t> bytes_;
    std::map<uint16_t, Entry> entries_;
};

// Rewrites the count and value of a little-endian file's entry.
void patchEntry(std::vector<uint8_t>& bytes, uint16_t tag, uint32_t count, uint32_t value)
{
    const std::size_t dir = bytes[4] | bytes[5] << 8;
    const std::size_t n = bytes[dir] | bytes[dir + 1] << 8;
    for (std::size_t i = 0; i < n; ++i) {
        uint8_t* e = bytes.data() + dir + 2 + i * 12;
        if ((e[0] | e[1] << 8) == tag) {
            for (int k = 0; k < 4; ++k) {
                e[4 + k] = uint8_t(count >> (8 * k));
                e[8 + k] = uint8_t(value >> (8 * k));
            }
        }
    }
}

// The 3 x 2 RGB picture of the byte-level cases: rows top first, each pixel
// red, green, blue as stored in the file.
const std::vector<uint8_t> kRgb3x2 = {255, 0,  0,  0,  255, 0,  0,  0,  255, //
                                      10,  20, 30, 40, 50,  60, 70, 80, 90};

std::vector<uint8_t> rgbFile(bool big, int stripRows, uint16_t offsetType = 4)
{
    TiffBuilder b(big);
    std::vector<uint32_t> offsets, counts;
    for (int y = 0; y < 2; y += stripRows) {
        const int rows = std::min(stripRows, 2 - y);
        offsets.push_back(b.data({kRgb3x2.begin() + y * 9, kRgb3x2.begin() + (y + rows) * 9}));
        counts.push_back(uint32_t(rows * 9));
    }
    b.longTag(256, {3}).longTag(257, {2}).shortTag(258, {8, 8, 8}).shortTag(259, {1}).shortTag(262, {2});
    b.shortTag(277, {3}).shortTag(278, {uint32_t(stripRows)});
    b.tag(273, offsetType, offsets).tag(279, offsetType, counts);
    return b.build();
}

void expectPixel(const Bitmap24& b, int x, int y, int r, int g, int bl)
{
    const uint8_t* p = b.row(y) + x * 3;
    EXPECT_EQ(p[2], r) << "red at " << x << "," << y;
    EXPECT_EQ(p[1], g) << "green at " << x << "," << y;
    EXPECT_EQ(p[0], bl) << "blue at " << x << "," << y;
}

// A one-sample picture of one strip; `data` is the strip.
TiffBuilder greyFile(uint32_t w, uint32_t h, uint32_t bits, uint32_t photometric, const std::vector<uint8_t>& data,
                     bool big = false)
{
    TiffBuilder b(big);
    const uint32_t at = b.data(data);
    b.longTag(256, {w}).longTag(257, {h}).shortTag(258, {bits}).shortTag(259, {1}).shortTag(262, {photometric});
    b.longTag(273, {at}).longTag(279, {uint32_t(data.size())}).shortTag(277, {1}).longTag(278, {h});
    return b;
}

} // namespace

// ---- Files of independent writers, against libtiff or expected pixels ----

struct WriterCase {
    const char* file;
    int tolerance;     // 16-bit samples: libtiff takes the high byte, we the range (here nearly 0 to 65535)
    bool libtiffIsRef; // otherwise FILE.expected.bgr
};

class TiffWriterFiles : public ::testing::TestWithParam<WriterCase> {};

TEST_P(TiffWriterFiles, MatchReference)
{
    const WriterCase& c = GetParam();
    const auto file = testPictures() / c.file;
    const Bitmap24 ours = readOurs(file);
    const Bitmap24 expected = c.libtiffIsRef ? decodeWithLibtiff(file) : readExpected(file.string() + ".expected.bgr");
    EXPECT_TRUE(samePicture(ours, expected, c.tolerance)) << c.file;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TiffWriterFiles,
    ::testing::Values(WriterCase{"rgb8_le.tif", 0, true}, WriterCase{"rgb8_be.tif", 0, true},
                      WriterCase{"rgb8_strips.tif", 0, true}, WriterCase{"rgb8_packbits.tif", 0, true},
                      WriterCase{"rgb8_be_packbits.tif", 0, true}, WriterCase{"rgb16_le.tif", 1, true},
                      WriterCase{"rgb16_be.tif", 1, true}, WriterCase{"grey8.tif", 0, true},
                      WriterCase{"grey8_miniswhite.tif", 0, true}, WriterCase{"grey8_packbits.tif", 0, true},
                      WriterCase{"grey16_le.tif", 1, true}, WriterCase{"grey16_be.tif", 1, true},
                      WriterCase{"grey4.tif", 0, true}, WriterCase{"bilevel_black.tif", 0, true},
                      WriterCase{"bilevel_white.tif", 0, true}, WriterCase{"bilevel_packbits.tif", 0, true},
                      WriterCase{"palette8.tif", 0, true}, WriterCase{"palette4.tif", 0, true},
                      WriterCase{"cmyk8.tif", 0, false}, WriterCase{"lab8.tif", 0, false},
                      WriterCase{"ycbcr8.tif", 2, true}),
    [](const auto& param) {
        std::string name = param.param.file;
        return name.substr(0, name.find('.'));
    });

// Alpha and other extra samples are dropped: the colour is libtiff's colour
// before it multiplies in the alpha, i.e. the file's RGB values.
TEST(TiffReader, ExtraSamplesAreDropped)
{
    const auto rgba = readOurs(testPictures() / "rgba8.tif");
    const auto rgb = readOurs(testPictures() / "rgb8_le.tif");
    EXPECT_TRUE(samePicture(rgba, rgb));
    const auto greyAlpha = readOurs(testPictures() / "greyalpha8.tif");
    EXPECT_TRUE(samePicture(greyAlpha, readOurs(testPictures() / "grey8.tif")));
}

TEST(TiffReader, ReadsThroughTheFileLoader)
{
    const Bitmap24 b = LoadPictureFile(testPictures() / "rgb8_le.tif");
    EXPECT_EQ(b.width(), 37);
    EXPECT_EQ(b.height(), 23);
}

// ---- Byte-level cases ----

TEST(TiffReader, RgbLittleEndianPutsRedAndBlueInPlace)
{
    TTIFFFile file;
    file.read(rgbFile(false, 2));
    const Bitmap24& b = file.bitmap();
    ASSERT_EQ(b.width(), 3);
    ASSERT_EQ(b.height(), 2);
    expectPixel(b, 0, 0, 255, 0, 0);
    expectPixel(b, 1, 0, 0, 255, 0);
    expectPixel(b, 2, 0, 0, 0, 255);
    expectPixel(b, 2, 1, 70, 80, 90);
    EXPECT_FALSE(file.bigEndian());
}

TEST(TiffReader, ByteOrderStripsAndShortArraysReadIdentically)
{
    const Bitmap24 reference = ReadTIFF(rgbFile(false, 2));
    struct Case {
        bool big;
        int stripRows;
        uint16_t arrayType;
    };
    for (const Case c : {Case{true, 2, 4}, Case{false, 1, 4}, Case{true, 1, 4}, Case{false, 1, 3}, Case{true, 1, 3}}) {
        SCOPED_TRACE(testing::Message() << "big " << c.big << " strip rows " << c.stripRows << " type " << c.arrayType);
        EXPECT_TRUE(samePicture(ReadTIFF(rgbFile(c.big, c.stripRows, c.arrayType)), reference));
    }
}

TEST(TiffReader, PackBitsRunsAndLiterals)
{
    // -3 then 0x7F: four bytes 0x7F; then a literal of two; then -128 (no-op).
    TiffBuilder b = greyFile(6, 1, 8, 1, {0xFD, 0x7F, 0x01, 0x10, 0x20, 0x80});
    b.shortTag(259, {32773});
    const Bitmap24 bmp = ReadTIFF(b.build());
    const int expected[6] = {0x7F, 0x7F, 0x7F, 0x7F, 0x10, 0x20};
    for (int x = 0; x < 6; ++x)
        expectPixel(bmp, x, 0, expected[x], expected[x], expected[x]);
}

TEST(TiffReader, BilevelWhiteIsZeroShowsSetBitsBlack)
{
    // 10 pixels: bits 1010000011 (padded).
    for (uint32_t photometric : {0u, 1u}) {
        const Bitmap24 b = ReadTIFF(greyFile(10, 1, 1, photometric, {0xA0, 0xC0}).build());
        const int bits[10] = {1, 0, 1, 0, 0, 0, 0, 0, 1, 1};
        for (int x = 0; x < 10; ++x) {
            const int v = (bits[x] == 1) == (photometric == 0) ? 0 : 255;
            expectPixel(b, x, 0, v, v, v);
        }
    }
}

TEST(TiffReader, FourBitGreyUsesTheFullRange)
{
    const Bitmap24 b = ReadTIFF(greyFile(3, 1, 4, 1, {0x0F, 0x80}).build());
    expectPixel(b, 0, 0, 0, 0, 0);
    expectPixel(b, 1, 0, 255, 255, 255);
    expectPixel(b, 2, 0, 136, 136, 136);
}

TEST(TiffReader, SixteenBitGreyShowsItsRangeInEitherOrder)
{
    // 1000, 26500 and 11000: the lowest black, the highest white, the third
    // 100/255 of the way. An odd width, so that a row writer that ignored
    // the sample size would run past the bitmap's row.
    const std::vector<uint8_t> le = {0xE8, 0x03, 0x84, 0x67, 0xF8, 0x2A};
    const std::vector<uint8_t> be = {0x03, 0xE8, 0x67, 0x84, 0x2A, 0xF8};
    for (bool big : {false, true}) {
        TTIFFFile file;
        file.read(greyFile(3, 1, 16, 1, big ? be : le, big).build());
        const Bitmap24& b = file.bitmap();
        expectPixel(b, 0, 0, 0, 0, 0);
        expectPixel(b, 1, 0, 255, 255, 255);
        expectPixel(b, 2, 0, 100, 100, 100);
        ASSERT_TRUE(file.valueRange());
        EXPECT_EQ(file.valueRange()->low, 1000);
        EXPECT_EQ(file.valueRange()->high, 26500);
    }
}

TEST(TiffReader, HorizontalPredictor)
{
    // RGB 8-bit: differences from the previous pixel, modulo 256.
    TiffBuilder rgb;
    const uint32_t at = rgb.data({10, 20, 30, 5, 250, 1, 1, 1, 1});
    rgb.longTag(256, {3}).longTag(257, {1}).shortTag(258, {8, 8, 8}).shortTag(259, {1}).shortTag(262, {2});
    rgb.longTag(273, {at}).longTag(279, {9}).shortTag(277, {3}).longTag(278, {1}).shortTag(317, {2});
    const Bitmap24 b = ReadTIFF(rgb.build());
    expectPixel(b, 0, 0, 10, 20, 30);
    expectPixel(b, 1, 0, 15, 14, 31);
    expectPixel(b, 2, 0, 16, 15, 32);

    // 16-bit grey, big-endian: the carry crosses into the high byte, so the
    // second value (0x1110) is the higher one and shows white.
    TiffBuilder grey = greyFile(2, 1, 16, 1, {0x10, 0xF0, 0x00, 0x20}, true);
    grey.shortTag(317, {2});
    const Bitmap24 g = ReadTIFF(grey.build());
    expectPixel(g, 0, 0, 0, 0, 0);
    expectPixel(g, 1, 0, 255, 255, 255);
}

TEST(TiffReader, PaletteTakesTheHighBytesOfTheColorMap)
{
    std::vector<uint32_t> map(3 * 16, 0);
    map[5] = 0xAB00;      // red of entry 5
    map[16 + 5] = 0x12FF; // green
    map[32 + 5] = 0x3400; // blue
    TiffBuilder b = greyFile(2, 1, 4, 3, {0x50});
    b.shortTag(320, map);
    const Bitmap24 bmp = ReadTIFF(b.build());
    expectPixel(bmp, 0, 0, 0xAB, 0x12, 0x34);
    expectPixel(bmp, 1, 0, 0, 0, 0);
}

TEST(TiffReader, SubsampledYCbCrMatchesLibtiff)
{
    // 5 x 3 pixels in 2 x 2 units (Y00 Y01 Y10 Y11 Cb Cr): three units a row
    // of units, two rows of units.
    std::vector<uint8_t> data;
    for (int u = 0; u < 6; ++u)
        for (int i = 0; i < 6; ++i)
            data.push_back(uint8_t(i < 4 ? 40 + u * 30 + i * 7 : (i == 4 ? 90 + u * 13 : 200 - u * 17)));
    TiffBuilder b;
    const uint32_t at = b.data(data);
    b.longTag(256, {5}).longTag(257, {3}).shortTag(258, {8, 8, 8}).shortTag(259, {1}).shortTag(262, {6});
    b.longTag(273, {at}).longTag(279, {uint32_t(data.size())}).shortTag(277, {3}).longTag(278, {4});
    b.shortTag(530, {2, 2});
    const auto dir = makeTempFolder("codec-ycbcr");
    writeBytes(dir / "ycbcr22.tif", b.build());
    EXPECT_TRUE(samePicture(readOurs(dir / "ycbcr22.tif"), decodeWithLibtiff(dir / "ycbcr22.tif"), 2));
    std::filesystem::remove_all(dir);
}

TEST(TiffReader, StripEndingEarlyLeavesTheRestBlack)
{
    // Two rows announced, one and a half present at the end of the file.
    auto bytes = greyFile(4, 2, 8, 1, {0}).build();
    patchEntry(bytes, 273, 1, uint32_t(bytes.size()));
    bytes.insert(bytes.end(), {200, 200, 200, 200, 100, 100});
    const Bitmap24 bmp = ReadTIFF(bytes);
    expectPixel(bmp, 3, 0, 200, 200, 200);
    for (int x = 0; x < 4; ++x)
        expectPixel(bmp, x, 1, 0, 0, 0);

    // Strips whose offsets lie beyond the end are black too.
    TiffBuilder two;
    const uint32_t at = two.data({1, 2, 3, 4});
    two.longTag(256, {4}).longTag(257, {2}).shortTag(258, {8}).shortTag(259, {1}).shortTag(262, {1});
    two.longTag(273, {at, 100000}).longTag(279, {4, 4}).shortTag(277, {1}).longTag(278, {1});
    // Two strips: the second lies beyond the end of the file.
    const Bitmap24 partial = ReadTIFF(two.build());
    expectPixel(partial, 3, 0, 4, 4, 4);
    expectPixel(partial, 3, 1, 0, 0, 0);
}

// Strip data that ends before the first row is complete is no error: the
// picture opens with its rows black, as every row without data is.
TEST(TiffReader, StripShorterThanOneRowGivesBlackRows)
{
    // Three bytes of a four-byte row at the end of the file.
    auto short3 = greyFile(4, 2, 8, 1, {0}).build();
    patchEntry(short3, 273, 1, uint32_t(short3.size()));
    short3.insert(short3.end(), {90, 90, 90});
    TiffBuilder beyondEnd = greyFile(2, 2, 8, 1, {});
    beyondEnd.longTag(273, {60000});
    TiffBuilder packedShort = greyFile(4, 2, 8, 1, {0xFE, 90}); // a run of 3
    packedShort.shortTag(259, {32773});
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"three bytes of a four-byte row", short3},
        {"strip beyond the end", beyondEnd.build()},
        {"PackBits strip of three bytes", packedShort.build()},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        Bitmap24 bmp;
        ASSERT_NO_THROW(bmp = ReadTIFF(bytes));
        for (int y = 0; y < bmp.height(); ++y)
            for (int x = 0; x < bmp.width(); ++x)
                expectPixel(bmp, x, y, 0, 0, 0);
    }

    // Without StripOffsets the picture is one strip at offset 0: the file's
    // first bytes ("II*\0") are its first row.
    TiffBuilder noOffsets = greyFile(4, 1, 8, 1, {1, 2, 3, 4});
    noOffsets.remove(273);
    const Bitmap24 bmp = ReadTIFF(noOffsets.build());
    expectPixel(bmp, 0, 0, 'I', 'I', 'I');
    expectPixel(bmp, 2, 0, 42, 42, 42);
}

TEST(TiffReader, ErrorMessages)
{
    auto withTag = [](uint16_t tag, std::vector<uint32_t> values) {
        TiffBuilder b = greyFile(2, 2, 8, 1, {1, 2, 3, 4});
        b.shortTag(tag, std::move(values));
        return b.build();
    };
    std::vector<uint8_t> version43 = rgbFile(false, 2);
    version43[2] = 43;
    TiffBuilder noMap = greyFile(2, 2, 8, 3, {1, 2, 3, 4});
    // Floating point of 16 bits has no reading here (32 and 64 bits have).
    TiffBuilder half = greyFile(2, 2, 16, 1, std::vector<uint8_t>(8, 0));
    half.shortTag(339, {3});

    const std::vector<std::pair<std::vector<uint8_t>, std::string>> cases = {
        {version43, "TIFF: Unsupported version"},
        {withTag(259, {5}), "TIFF: Unsupported compression scheme"},
        {withTag(256, {0}), "TIFF: Illegal image dimensions"},
        {withTag(257, {0}), "TIFF: Illegal image dimensions"},
        {withTag(258, {2}), "TIFF: Unsupported Bits Per Sample"},
        {withTag(262, {2}), "TIFF: Unsupported photometric interpretation"},
        {withTag(258, {7}), "TIFF: Unsupported Bits Per Sample"},
        {half.build(), "TIFF: Unsupported Bits Per Sample"},
        {noMap.build(), "TIFF: Invalid color map"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(errorOf(cases[i].first), cases[i].second) << "case " << i;
    }

    // Three samples: photometric 1 is refused, as is LZW, and 4 with CIELab.
    TiffBuilder three;
    const uint32_t at = three.data(std::vector<uint8_t>(12, 9));
    three.longTag(256, {2}).longTag(257, {2}).shortTag(258, {8, 8, 8}).shortTag(259, {1}).shortTag(262, {1});
    three.longTag(273, {at}).longTag(279, {12}).shortTag(277, {3});
    EXPECT_EQ(errorOf(three.build()), "TIFF: Unsupported photometric interpretation");
    three.shortTag(277, {4}).shortTag(258, {8, 8, 8, 8}).shortTag(262, {8});
    EXPECT_EQ(errorOf(three.build()), "TIFF: Unsupported photometric interpretation");
    three.shortTag(277, {3}).shortTag(258, {8, 8, 8}).shortTag(262, {2}).shortTag(284, {2});
    EXPECT_EQ(errorOf(three.build()), "TIFF: Unsupported planar configuration");
}

TEST(TiffReader, MissingCompressionTagMeansUncompressed)
{
    TiffBuilder b = greyFile(2, 1, 8, 1, {7, 9});
    b.remove(259);
    const Bitmap24 bmp = ReadTIFF(b.build());
    expectPixel(bmp, 1, 0, 9, 9, 9);
}

// ---- Damaged files ----

TEST(TiffReader, DamagedFilesGiveErrorsAndNeverCrash)
{
    const auto good = rgbFile(false, 1);
    const std::string readError = "TIFF: Stream read error";

    auto patched = [&](std::size_t at, std::vector<uint8_t> bytes) {
        auto copy = good;
        std::copy(bytes.begin(), bytes.end(), copy.begin() + std::ptrdiff_t(at));
        return copy;
    };
    // Directory offset past the end; entry count past the end.
    EXPECT_EQ(errorOf(patched(4, {0xF0, 0xFF, 0, 0})), readError);
    const std::size_t ifd = good[4] | good[5] << 8;
    EXPECT_EQ(errorOf(patched(ifd, {0xFF, 0x7F})), readError);
    EXPECT_EQ(errorOf({'I', 'I', 42}), readError);
    EXPECT_EQ(errorOf({}), readError);

    // Strip offset array with an absurd count or an offset past the end.
    auto withOffsets = [](uint32_t count, uint32_t offset) {
        auto bytes = greyFile(2, 2, 8, 1, {1, 2, 3, 4}).build();
        patchEntry(bytes, 273, count, offset);
        return bytes;
    };
    EXPECT_EQ(errorOf(withOffsets(0xFFFFFFFFu, 8)), readError);
    EXPECT_EQ(errorOf(withOffsets(4, 0xFFFFFFF0u)), readError);

    // Dimensions no file of this size can hold, and beyond the pixel cap.
    EXPECT_EQ(errorOf(greyFile(65535, 65535, 8, 1, {1, 2, 3, 4}).build()), "TIFF: Image too large");
    // A product of the dimensions beyond the signed 64-bit range.
    EXPECT_EQ(errorOf(greyFile(0xFFFFFFFFu, 0xFFFFFF17u, 8, 1, {1, 2, 3, 4}).build()), "TIFF: Image too large");
    EXPECT_EQ(errorOf(greyFile(60000, 6000, 8, 1, {1, 2, 3, 4}).build()), "TIFF: Image data is missing or truncated");
    TiffBuilder packed = greyFile(20000, 20000, 8, 1, {0x81, 0});
    packed.shortTag(259, {32773});
    EXPECT_EQ(errorOf(packed.build()), "TIFF: Image data is missing or truncated");
}

TEST(TiffReader, EveryTruncationOfRealFilesFailsCleanlyOrReads)
{
    for (const char* name : {"rgb8_packbits.tif", "palette4.tif", "grey16_be.tif", "bilevel_packbits.tif"}) {
        const auto bytes = readBytes(testPictures() / name);
        ASSERT_FALSE(bytes.empty());
        for (std::size_t n = 0; n < bytes.size(); n += 1 + n / 64) {
            std::vector<uint8_t> part(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
            try {
                const Bitmap24 b = ReadTIFF(part);
                EXPECT_GT(b.width(), 0);
            } catch (const EGraphicFormat&) {
            }
        }
    }
}
