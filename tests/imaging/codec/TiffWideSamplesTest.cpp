// Grey and RGB TIFF pictures of wide samples (12-, 16- and 32-bit integers,
// 32-bit floating point), written here with libtiff in strips (read by the
// program's reader) and in tiles (read by libtiff's side), in both byte
// orders: each shows its lowest value black and its highest white, and
// reports that range.
#include "TestSupport.h"
#include "imaging/codec/PictureFile.h"
#include "imaging/codec/TIFFFallback.h"
#include "imaging/codec/TIFFFile.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <tiffio.h>

using namespace pixmira;
using namespace codec_test;

namespace {

constexpr int kWidth = 19;
constexpr int kHeight = 13;

struct Layout {
    uint16_t bits;
    uint16_t format; // SAMPLEFORMAT_*
    uint16_t samples;
    bool tiled;
    bool bigEndian;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t predictor = PREDICTOR_NONE;
    int photometric = -1; // by the samples
};

// Writes `values` (samples in file order, row by row) with libtiff.
std::vector<uint8_t> writeTiff(const std::filesystem::path& folder, const Layout& l, int width, int height,
                               const std::vector<double>& values)
{
    const auto path = folder / "wide.tif";
    TIFF* tif = TIFFOpen(path.c_str(), l.bigEndian ? "wb" : "wl");
    EXPECT_NE(tif, nullptr);
    const uint16_t photometric =
        l.photometric >= 0 ? uint16_t(l.photometric) : (l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, l.samples);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, l.format);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, l.compression);
    if (l.predictor != PREDICTOR_NONE)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, l.predictor);
    if (l.samples == 4) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }

    // One row packed as the file holds it: whole bytes, or for 12 bits the
    // samples' bits one after another, high bit first.
    const auto packRow = [&](int y, int x0, int pixels, uint8_t* out, std::size_t rowBytes) {
        std::memset(out, 0, rowBytes);
        for (int i = 0; i < pixels * l.samples; ++i) {
            const double v = values[(std::size_t(y) * width + x0) * l.samples + i];
            if (l.bits == 12) {
                const uint32_t raw = uint32_t(v);
                for (int b = 0; b < 12; ++b)
                    if (raw >> (11 - b) & 1) {
                        const std::size_t bit = std::size_t(i) * 12 + b;
                        out[bit >> 3] |= uint8_t(0x80 >> (bit & 7));
                    }
            } else if (l.format == SAMPLEFORMAT_IEEEFP) {
                const float f = float(v);
                std::memcpy(out + 4 * i, &f, 4);
            } else if (l.bits == 16) {
                const uint16_t s = l.format == SAMPLEFORMAT_INT ? uint16_t(int16_t(v)) : uint16_t(v);
                std::memcpy(out + 2 * i, &s, 2);
            } else {
                const uint32_t s = l.format == SAMPLEFORMAT_INT ? uint32_t(int32_t(v)) : uint32_t(v);
                std::memcpy(out + 4 * i, &s, 4);
            }
        }
    };
    if (l.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
        const tmsize_t tileBytes = TIFFTileSize(tif);
        const tmsize_t rowBytes = TIFFTileRowSize(tif);
        std::vector<uint8_t> tile(std::size_t(tileBytes), 0);
        for (int y = 0; y < height; y += 16)
            for (int x = 0; x < width; x += 16) {
                std::fill(tile.begin(), tile.end(), uint8_t(0));
                for (int r = 0; r < 16 && y + r < height; ++r)
                    packRow(y + r, x, std::min(16, width - x), tile.data() + r * rowBytes, std::size_t(rowBytes));
                TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, uint32_t(x), uint32_t(y), 0, 0), tile.data(), tileBytes);
            }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4u);
        const tmsize_t rowBytes = TIFFScanlineSize(tif);
        std::vector<uint8_t> row(static_cast<std::size_t>(rowBytes));
        for (int y = 0; y < height; ++y) {
            packRow(y, 0, width, row.data(), row.size());
            TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
        }
    }
    TIFFClose(tif);
    return readBytes(path);
}

// The display level 0..255 of each colour sample, with 0 and 255 present.
int level(int x, int y, int c)
{
    if (x == 0 && y == 0)
        return 0;
    if (x == kWidth - 1 && y == kHeight - 1)
        return 255;
    return (x * 37 + y * 11 + c * 85) % 256;
}

struct WideCase {
    const char* name;
    Layout layout;
    double lowest; // the value shown black; each level adds `step`
    double step;
};

class TiffWideSamples : public ::testing::TestWithParam<WideCase> {
protected:
    void SetUp() override { folder_ = makeTempFolder("pixmira-wide"); }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_P(TiffWideSamples, ShowLowestToHighestAsBlackToWhite)
{
    const WideCase& c = GetParam();
    for (const bool bigEndian : {false, true}) {
        // libtiff 4.5 does not read back its own big-endian files with
        // floating-point differencing (tiffcp gives the same garbage).
        if (bigEndian && c.layout.predictor == PREDICTOR_FLOATINGPOINT)
            continue;
        Layout layout = c.layout;
        layout.bigEndian = bigEndian;
        const int colours = layout.samples >= 3 ? 3 : 1;
        std::vector<double> values;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int s = 0; s < layout.samples; ++s)
                    // An alpha sample far outside the colours' range must
                    // not widen it.
                    values.push_back(s < colours ? c.lowest + level(x, y, s) * c.step : c.lowest + 300 * c.step);
        const auto bytes = writeTiff(folder_, layout, kWidth, kHeight, values);
        const std::string order = bigEndian ? " big-endian" : " little-endian";

        const TIFFPicture read = ReadTIFFPicture(bytes);
        ASSERT_EQ(read.picture.width(), kWidth);
        ASSERT_EQ(read.picture.height(), kHeight);
        ASSERT_TRUE(read.valueRange.has_value()) << c.name << order;
        EXPECT_DOUBLE_EQ(read.valueRange->low, c.lowest) << c.name << order;
        EXPECT_DOUBLE_EQ(read.valueRange->high, c.lowest + 255 * c.step) << c.name << order;
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* p = read.picture.row(y) + 3 * x;
                const int r = level(x, y, 0);
                const int g = colours == 3 ? level(x, y, 1) : r;
                const int b = colours == 3 ? level(x, y, 2) : r;
                if (p[2] != r || p[1] != g || p[0] != b)
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0) << c.name << order;

        // Strips of uncompressed or PackBits samples are the program's own
        // reader's; libtiff alone shows them alike.
        if (!layout.tiled && layout.compression == COMPRESSION_NONE) {
            TTIFFFile file;
            ASSERT_NO_THROW(file.read(bytes)) << c.name << order;
            EXPECT_TRUE(file.valueRange().has_value());
        }
        EXPECT_EQ(ReadTIFFWithLibtiff(bytes), read.picture) << c.name << order;
    }
}

constexpr uint16_t U = SAMPLEFORMAT_UINT;
constexpr uint16_t S = SAMPLEFORMAT_INT;
constexpr uint16_t F = SAMPLEFORMAT_IEEEFP;

INSTANTIATE_TEST_SUITE_P(Kinds, TiffWideSamples,
                         ::testing::Values(
                             // name, {bits, format, samples, tiled}, lowest, step
                             WideCase{"grey12_strips", {12, U, 1, false, false}, 100, 15},
                             WideCase{"grey12_tiles", {12, U, 1, true, false}, 100, 15},
                             WideCase{"rgb12_strips", {12, U, 3, false, false}, 100, 15},
                             WideCase{"rgb12_tiles", {12, U, 3, true, false}, 100, 15},
                             WideCase{"grey16_strips", {16, U, 1, false, false}, 1000, 200},
                             WideCase{"grey16_tiles", {16, U, 1, true, false}, 1000, 200},
                             WideCase{"rgb16_strips", {16, U, 3, false, false}, 1000, 200},
                             WideCase{"rgb16_tiles", {16, U, 3, true, false}, 1000, 200},
                             WideCase{"grey16_signed", {16, S, 1, false, false}, -20000, 150},
                             WideCase{"rgba16_strips", {16, U, 4, false, false}, 1000, 100},
                             // Above 2^31: a signed reading of an unsigned sample would be wrong.
                             WideCase{"grey32_strips", {32, U, 1, false, false}, 1e6, 1e7},
                             WideCase{"grey32_tiles", {32, U, 1, true, false}, 1e6, 1e7},
                             WideCase{"rgb32_strips", {32, U, 3, false, false}, 1e6, 1e7},
                             WideCase{"rgb32_tiles", {32, U, 3, true, false}, 1e6, 1e7},
                             WideCase{"grey32_signed", {32, S, 1, false, false}, -1e9, 7e6},
                             WideCase{"greyfloat_strips", {32, F, 1, false, false}, -2.5, 0.125},
                             WideCase{"greyfloat_tiles", {32, F, 1, true, false}, -2.5, 0.125},
                             WideCase{"rgbfloat_strips", {32, F, 3, false, false}, -2.5, 0.125},
                             WideCase{"rgbfloat_tiles", {32, F, 3, true, false}, -2.5, 0.125},
                             // Differencing of floating point and of 32-bit integers, and
                             // Deflate, are decoded by libtiff.
                             WideCase{"greyfloat_predictor",
                                      {32, F, 1, false, false, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_FLOATINGPOINT},
                                      -2.5,
                                      0.125},
                             WideCase{"rgb32_predictor",
                                      {32, U, 3, false, false, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL},
                                      1e6,
                                      1e7},
                             WideCase{"grey12_deflate", {12, U, 1, false, false, COMPRESSION_ADOBE_DEFLATE}, 100, 15}),
                         [](const auto& param) { return std::string(param.param.name); });

class TiffWideEdges : public TiffWideSamples {};

std::vector<uint8_t> greyFloatFile(const std::filesystem::path& folder, const std::vector<double>& values, bool tiled)
{
    return writeTiff(folder, {32, F, 1, tiled, false}, int(values.size()), 1, values);
}

// NaN and infinities take no part in the range; NaN and -inf show black,
// +inf white.
TEST_F(TiffWideEdges, NotANumberAndInfinityStayOutOfTheRange)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> values = {std::nan(""), -1.0, inf, 3.0, -inf, 0.0};
    for (const bool tiled : {false, true}) {
        const TIFFPicture read = ReadTIFFPicture(greyFloatFile(folder_, values, tiled));
        ASSERT_TRUE(read.valueRange);
        EXPECT_EQ(read.valueRange->low, -1.0);
        EXPECT_EQ(read.valueRange->high, 3.0);
        const std::vector<int> shown = {0, 0, 255, 255, 0, 64};
        for (int x = 0; x < int(values.size()); ++x)
            EXPECT_EQ(read.picture.row(0)[3 * x], shown[std::size_t(x)]) << "pixel " << x << (tiled ? " tiled" : "");
    }
}

// A picture of one value has no scale: it shows black and reports that
// value as both ends; one of NaN only has no range at all.
TEST_F(TiffWideEdges, ConstantPicturesShowBlack)
{
    for (const bool tiled : {false, true}) {
        const TIFFPicture constant = ReadTIFFPicture(greyFloatFile(folder_, {7.5, 7.5, 7.5}, tiled));
        ASSERT_TRUE(constant.valueRange);
        EXPECT_EQ(constant.valueRange->low, 7.5);
        EXPECT_EQ(constant.valueRange->high, 7.5);
        const TIFFPicture nan = ReadTIFFPicture(greyFloatFile(folder_, {std::nan(""), std::nan("")}, tiled));
        ASSERT_TRUE(nan.valueRange);
        EXPECT_TRUE(nan.valueRange->empty());
        for (const TIFFPicture* read : {&constant, &nan})
            for (int x = 0; x < read->picture.width(); ++x)
                EXPECT_EQ(read->picture.row(0)[3 * x], 0);
    }
    std::vector<double> sixteen(kWidth * kHeight, 777);
    const TIFFPicture read = ReadTIFFPicture(writeTiff(folder_, {16, U, 1, false, false}, kWidth, kHeight, sixteen));
    EXPECT_EQ(read.picture, Bitmap24(kWidth, kHeight));
}

// Min-is-white pictures show their lowest value white.
TEST_F(TiffWideEdges, MinIsWhiteInverts)
{
    Layout layout{16, U, 1, false, false};
    layout.photometric = PHOTOMETRIC_MINISWHITE;
    const TIFFPicture read = ReadTIFFPicture(writeTiff(folder_, layout, 3, 1, {10, 30, 60}));
    EXPECT_EQ(read.picture.row(0)[0], 255);
    EXPECT_EQ(read.picture.row(0)[3], 255 - 102);
    EXPECT_EQ(read.picture.row(0)[6], 0);
}

// A damaged file is refused with a message, never shown half-read or as
// noise.
TEST_F(TiffWideEdges, DamagedFilesGiveAClearError)
{
    std::vector<double> values(kWidth * kHeight, 1.0);
    values[5] = 2.0;
    const auto strips = writeTiff(folder_, {32, F, 1, false, false}, kWidth, kHeight, values);
    const auto tiles = writeTiff(folder_, {32, F, 1, true, false}, kWidth, kHeight, values);
    const auto error = [](std::vector<uint8_t> bytes) -> std::string {
        try {
            DecodePicture(bytes, PictureFormat::Tiff);
        } catch (const EGraphicFormat& e) {
            return e.what();
        }
        return "no error";
    };
    // The header's directory offset beyond the end.
    auto badDirectory = strips;
    badDirectory[4] = badDirectory[5] = badDirectory[6] = 0x7F;
    EXPECT_EQ(error(badDirectory), "TIFF: Stream read error");
    // Tiles whose data is cut off.
    auto cut = tiles;
    cut.resize(200);
    EXPECT_NE(error(cut), "no error");
    EXPECT_EQ(error(cut).rfind("TIFF", 0), 0u) << error(cut);
}

} // namespace
