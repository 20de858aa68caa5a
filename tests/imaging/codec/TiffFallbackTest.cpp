// libtiff behind the TIFF reader: files of libtiff's own tools that the
// reader refuses open with libtiff's pixels; files the reader accepts still
// read through the reader alone; when both refuse, the reader's message
// stands; and libtiff works under the same decoding limits.
#include "imaging/codec/TIFFFallback.h"

#include "LibtiffReference.h"
#include "TestSupport.h"
#include "imaging/codec/PictureFile.h"
#include "imaging/codec/TIFFFile.h"

#include <cstring>

using namespace pixmira;
using namespace codec_test;

namespace {

std::string readerError(const std::vector<uint8_t>& bytes)
{
    try {
        ReadTIFF(bytes);
    } catch (const EGraphicFormat& e) {
        return e.what();
    }
    return "no error";
}

std::string loadError(const std::vector<uint8_t>& bytes)
{
    try {
        DecodePicture(bytes, PictureFormat::Tiff);
    } catch (const EGraphicFormat& e) {
        return e.what();
    }
    return "no error";
}

class TiffFallbackEdits : public ::testing::Test {
protected:
    void SetUp() override { dir = makeTempFolder("codec-fallback"); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A copy of a test picture with tags changed by libtiff's tiffset.
    std::filesystem::path withTags(const char* name, const char* copyName,
                                   const std::vector<std::pair<int, std::string>>& tags)
    {
        const auto copy = dir / copyName;
        std::filesystem::copy_file(testPictures() / name, copy, std::filesystem::copy_options::overwrite_existing);
        for (const auto& [tag, value] : tags)
            EXPECT_EQ(run("tiffset -s " + std::to_string(tag) + " " + value + " " + shellQuote(copy.string()) +
                          " 2>/dev/null"),
                      0);
        return copy;
    }

    std::filesystem::path dir;
};

} // namespace

class LibtiffToolFiles : public ::testing::TestWithParam<const char*> {};

TEST_P(LibtiffToolFiles, OpenWithLibtiffsPixels)
{
    const auto file = testPictures() / GetParam();
    const auto bytes = readBytes(file);
    if (std::string(GetParam()) != "fallback_tiled.tif") { // uncompressed tiles: below
        EXPECT_NE(readerError(bytes), "no error") << "the reader itself takes this file";
    }
    Bitmap24 opened;
    ASSERT_NO_THROW(opened = LoadPictureFile(file));
    EXPECT_TRUE(samePicture(opened, decodeWithLibtiff(file)));
}

INSTANTIATE_TEST_SUITE_P(Kinds, LibtiffToolFiles,
                         ::testing::Values("fallback_lzw.tif", "fallback_lzw_predictor.tif", "fallback_zip.tif",
                                           "fallback_jpeg.tif", "fallback_g4.tif", "fallback_g3.tif",
                                           "fallback_tiled.tif", "fallback_planar.tif",
                                           "fallback_tiled_planar_zip_be.tif", "fallback_grey2.tif",
                                           "fallback_bottomleft.tif", "fallback_large_one_strip.tif",
                                           "fallback_large_strips.tif"),
                         [](const auto& param) {
                             std::string name = param.param;
                             return name.substr(9, name.find('.') - 9);
                         });

// The compressed copies hold the source's pixels, and the bottom-left one
// the source upside down: the decoding, not only libtiff's agreement.
TEST(TiffFallback, LosslessKindsGiveTheSourcePixels)
{
    const Bitmap24 source = ReadTIFF(readBytes(testPictures() / "fallback_src.tif"));
    for (const char* name : {"fallback_lzw.tif", "fallback_lzw_predictor.tif", "fallback_zip.tif", "fallback_tiled.tif",
                             "fallback_planar.tif", "fallback_tiled_planar_zip_be.tif"})
        EXPECT_TRUE(samePicture(LoadPictureFile(testPictures() / name), source)) << name;
    const Bitmap24 upsideDown = LoadPictureFile(testPictures() / "fallback_bottomleft.tif");
    ASSERT_EQ(upsideDown.height(), source.height());
    for (int y = 0; y < source.height(); ++y)
        EXPECT_EQ(std::memcmp(upsideDown.row(y), source.row(source.height() - 1 - y), std::size_t(source.width()) * 3),
                  0)
            << "row " << y;
}

// An uncompressed tiled file has no strips: the reader alone read it from
// offset 0 as one strip, giving noise without an error. It goes to libtiff.
TEST(TiffFallback, UncompressedTilesAreNotReadAsOneStrip)
{
    const auto bytes = readBytes(testPictures() / "fallback_tiled.tif");
    EXPECT_NE(ReadTIFF(bytes), DecodePicture(bytes, PictureFormat::Tiff));
    EXPECT_TRUE(samePicture(DecodePicture(bytes, PictureFormat::Tiff),
                            ReadTIFF(readBytes(testPictures() / "fallback_src.tif"))));
}

// Files the reader accepts never reach libtiff: CMYK and CIELab follow the
// reader's own conversions, which libtiff's differ from.
TEST(TiffFallback, FilesTheReaderTakesReadAsBefore)
{
    for (const char* name : {"rgb8_le.tif", "rgb8_be_packbits.tif", "rgba8.tif", "rgb16_be.tif", "grey4.tif",
                             "bilevel_packbits.tif", "palette8.tif", "cmyk8.tif", "lab8.tif", "ycbcr8.tif"}) {
        const auto bytes = readBytes(testPictures() / name);
        EXPECT_EQ(DecodePicture(bytes, PictureFormat::Tiff), ReadTIFF(bytes)) << name;
    }
    const auto cmyk = testPictures() / "cmyk8.tif";
    EXPECT_FALSE(samePicture(LoadPictureFile(cmyk), decodeWithLibtiff(cmyk)));
}

TEST_F(TiffFallbackEdits, WhenLibtiffRefusesTooTheReadersMessageStands)
{
    std::vector<uint8_t> version43 = readBytes(testPictures() / "rgb8_le.tif");
    version43[2] = 43; // BigTIFF's number, without a BigTIFF header
    const auto unknownCompression = withTags("rgb8_le.tif", "unknown.tif", {{259, "12345"}});
    // Floating point of 16 bits: neither reader shows it.
    const auto halfFloat = withTags("float32.tif", "half.tif", {{258, "16"}});
    const std::vector<std::pair<std::vector<uint8_t>, std::string>> cases = {
        {version43, "TIFF: Unsupported version"},
        {readBytes(unknownCompression), "TIFF: Unsupported compression scheme"},
        {readBytes(halfFloat), "TIFF: Unsupported Bits Per Sample"},
        {{'I', 'I', 42, 0, 8, 0}, "TIFF: Stream read error"},
    };
    for (const auto& [bytes, message] : cases)
        EXPECT_EQ(loadError(bytes), message);
}

// A small LZW file announcing a huge picture is refused before anything is
// allocated, by the same rules as the reader's.
TEST_F(TiffFallbackEdits, LibtiffObeysTheDecodingLimits)
{
    const auto tooLarge = withTags("fallback_lzw.tif", "large.tif", {{256, "65535"}, {257, "65535"}});
    const auto tooDense = withTags("fallback_lzw.tif", "dense.tif", {{256, "20000"}, {257, "20000"}});
    for (const auto& file : {tooLarge, tooDense}) {
        const auto bytes = readBytes(file);
        EXPECT_EQ(loadError(bytes), "TIFF: Unsupported compression scheme") << file;
    }
    EXPECT_THROW(
        {
            try {
                ReadTIFFWithLibtiff(readBytes(tooLarge));
            } catch (const EGraphicFormat& e) {
                EXPECT_STREQ(e.what(), "TIFF (libtiff): image too large");
                throw;
            }
        },
        EGraphicFormat);
    EXPECT_THROW(
        {
            try {
                ReadTIFFWithLibtiff(readBytes(tooDense));
            } catch (const EGraphicFormat& e) {
                EXPECT_STREQ(e.what(), "TIFF (libtiff): image data is missing or truncated");
                throw;
            }
        },
        EGraphicFormat);
}

// Cut-short and damaged compressed files read as far as their data goes or
// fail with an error; they never crash (the sanitizer build checks the
// memory).
TEST(TiffFallback, TruncatedAndDamagedFilesFailCleanlyOrRead)
{
    for (const char* name :
         {"fallback_lzw.tif", "fallback_tiled_planar_zip_be.tif", "fallback_jpeg.tif", "fallback_g4.tif"}) {
        const auto bytes = readBytes(testPictures() / name);
        ASSERT_FALSE(bytes.empty());
        for (std::size_t n = 0; n < bytes.size(); n += 1 + n / 32) {
            std::vector<uint8_t> part(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
            try {
                EXPECT_GT(DecodePicture(part, PictureFormat::Tiff).width(), 0);
            } catch (const EGraphicFormat&) {
            }
        }
        std::vector<uint8_t> damaged = bytes;
        for (std::size_t i = damaged.size() / 2; i < damaged.size(); i += 7)
            damaged[i] ^= 0x5A;
        try {
            EXPECT_GT(DecodePicture(damaged, PictureFormat::Tiff).width(), 0);
        } catch (const EGraphicFormat&) {
        }
    }
}
