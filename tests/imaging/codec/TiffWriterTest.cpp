// The TIFF writer: every compression reads back pixel for pixel through the
// program's reader (with libtiff behind it for Deflate) and through libtiff,
// Pillow and tifffile; the tags of a calibrated picture are what ImageJ and
// tifffile read as a micrometre calibration; a failed save keeps the file.
#include "imaging/codec/TIFFWriter.h"

#include "LibtiffReference.h"
#include "TestSupport.h"
#include "common/AtomicFile.h"
#include "imaging/codec/PictureFile.h"
#include "imaging/codec/PixelSizeMetadata.h"
#include "imaging/codec/TIFFFallback.h"
#include "imaging/codec/TIFFFile.h"
#include "tests/common/Unprivileged.h"

#include <random>
#include <sys/stat.h>

using namespace pixmira;
using namespace codec_test;

namespace {

// Noise with flat areas (PackBits runs) and a gradient (Deflate with the
// predictor); the seed makes every size different.
Bitmap24 testPicture(int width, int height)
{
    Bitmap24 b(width, height);
    std::mt19937 rng(unsigned(width * 7919 + height));
    for (int y = 0; y < height; ++y) {
        uint8_t* row = b.row(y);
        for (int x = 0; x < width; ++x) {
            uint8_t* p = row + 3 * x;
            if (y % 5 == 1) {
                p[0] = 10, p[1] = 200, p[2] = 30;
            } else if (x % 7 < 3) {
                p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x + y);
            } else {
                p[0] = uint8_t(rng()), p[1] = uint8_t(rng()), p[2] = uint8_t(rng());
            }
        }
    }
    return b;
}

const char* nameOf(TiffCompression c)
{
    switch (c) {
    case TiffCompression::None:
        return "none";
    case TiffCompression::PackBits:
        return "packbits";
    case TiffCompression::Deflate:
        return "deflate";
    }
    return "?";
}

constexpr TiffCompression kAll[] = {TiffCompression::None, TiffCompression::PackBits, TiffCompression::Deflate};

class TiffWriter : public ::testing::Test {
protected:
    void SetUp() override { dir = makeTempFolder("codec-writer"); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

} // namespace

// Sizes: one pixel, odd widths, one strip and several (strips hold about
// 256 KB), a row wider than a strip.
TEST_F(TiffWriter, EveryCompressionReadsBackPixelForPixel)
{
    const std::pair<int, int> sizes[] = {{1, 1}, {37, 23}, {517, 301}, {90001, 2}};
    for (const auto& [w, h] : sizes) {
        const Bitmap24 picture = testPicture(w, h);
        for (const TiffCompression c : kAll) {
            SCOPED_TRACE(testing::Message() << w << " x " << h << " " << nameOf(c));
            const std::vector<uint8_t> bytes = EncodeTIFF(picture.view(), {c, 0.5});
            if (c == TiffCompression::Deflate) {
                EXPECT_EQ(ReadTIFFWithFallback(bytes), picture); // the reader takes no Deflate
            } else {
                EXPECT_EQ(ReadTIFF(bytes), picture);
            }
            const auto file = dir / "out.tif";
            SaveTIFF(file, picture.view(), {c, 0.5});
            EXPECT_EQ(readBytes(file), bytes) << "the file and the memory encoding differ";
            EXPECT_TRUE(samePicture(decodeWithLibtiff(file), picture));
        }
    }
}

TEST_F(TiffWriter, CalibratedTagsForHalfAMicrometre)
{
    const Bitmap24 picture = testPicture(40, 30);
    for (const TiffCompression c : kAll) {
        SCOPED_TRACE(nameOf(c));
        const auto file = dir / "cal.tif";
        SaveTIFF(file, picture.view(), {c, 0.5});
        const LibtiffTags t = readTagsWithLibtiff(file);
        EXPECT_EQ(t.width, 40u);
        EXPECT_EQ(t.height, 30u);
        EXPECT_EQ(t.bitsPerSample, 8);
        EXPECT_EQ(t.samplesPerPixel, 3);
        EXPECT_EQ(t.photometric, PHOTOMETRIC_RGB);
        EXPECT_EQ(t.planar, PLANARCONFIG_CONTIG);
        EXPECT_EQ(t.compression, c == TiffCompression::None       ? COMPRESSION_NONE
                                 : c == TiffCompression::PackBits ? COMPRESSION_PACKBITS
                                                                  : COMPRESSION_ADOBE_DEFLATE);
        if (c == TiffCompression::Deflate) { // libtiff knows the tag only with its codecs
            EXPECT_EQ(t.predictor, PREDICTOR_HORIZONTAL);
        }
        ASSERT_TRUE(t.hasResolution);
        EXPECT_FLOAT_EQ(t.xResolution, 2.0f); // pixels per micrometre
        EXPECT_FLOAT_EQ(t.yResolution, 2.0f);
        EXPECT_EQ(t.resolutionUnit, RESUNIT_NONE);
        EXPECT_EQ(t.description, "ImageJ=1.11a\nunit=micron\n");
        EXPECT_DOUBLE_EQ(RecordedPixelSize(readBytes(file)), 0.5);
    }
    // Without a calibration there is no resolution at all.
    const auto plain = dir / "plain.tif";
    SaveTIFF(plain, picture.view());
    const LibtiffTags t = readTagsWithLibtiff(plain);
    EXPECT_FALSE(t.hasResolution);
    EXPECT_EQ(t.description, "");
    EXPECT_EQ(RecordedPixelSize(readBytes(plain)), 0.0);
}

// Other programs' readers: tifffile reads the ImageJ metadata and the
// resolution, tifffile and Pillow the pixels.
TEST_F(TiffWriter, TifffileAndPillowReadTheFile)
{
    if (!hasTifffileAndPillow())
        GTEST_SKIP() << "/usr/bin/python3 lacks tifffile, Pillow or numpy (python3-tifffile, python3-pil)";
    const Bitmap24 picture = testPicture(61, 43);
    for (const TiffCompression c : kAll) {
        SCOPED_TRACE(nameOf(c));
        const auto file = dir / "outside.tif";
        SaveTIFF(file, picture.view(), {c, 0.37});
        // The expected pixels, red-green-blue, as the readers give them.
        std::vector<uint8_t> rgb;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const uint8_t* p = picture.view().pixel(x, y);
                rgb.insert(rgb.end(), {p[2], p[1], p[0]});
            }
        writeBytes(dir / "expected.rgb", rgb);
        const std::string script = "import sys, tifffile, numpy\n"
                                   "from PIL import Image\n"
                                   "path, expected = sys.argv[1], open(sys.argv[2], 'rb').read()\n"
                                   "with tifffile.TiffFile(path) as t:\n"
                                   "    page = t.pages[0]\n"
                                   "    print(t.imagej_metadata['unit'])\n"
                                   "    print(page.tags['XResolution'].value, page.tags['YResolution'].value)\n"
                                   "    print(page.tags['ResolutionUnit'].value)\n"
                                   "    print(page.asarray().tobytes() == expected)\n"
                                   "print(numpy.asarray(Image.open(path).convert('RGB')).tobytes() == expected)\n";
        writeBytes(dir / "check.py", std::vector<uint8_t>(script.begin(), script.end()));
        const std::string result =
            output("/usr/bin/python3 " + shellQuote((dir / "check.py").string()) + " " + shellQuote(file.string()) +
                   " " + shellQuote((dir / "expected.rgb").string()) + " 2>&1");
        // 1 / 0.37 = 100 / 37 pixels per micrometre.
        EXPECT_EQ(result, "micron\n(100, 37) (100, 37)\n1\nTrue\nTrue\n");
    }
}

// A folder the user may not write to: the save fails with the reason, the
// old file stays as it was and no temporary file is left.
TEST_F(TiffWriter, ReadOnlyTargetKeepsTheOldFile)
{
    const auto target = dir / "kept.tif";
    writeFileAtomically(target, std::string("old picture"));
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
    const std::string problem = pixmira::test::runUnprivileged(dir, [&]() -> std::string {
        try {
            SaveTIFF(target, testPicture(20, 10).view(), {TiffCompression::Deflate, 0.5});
        } catch (const FileError& e) {
            return std::string(e.what()).find("Permission denied") == std::string::npos
                       ? std::string("no reason in: ") + e.what()
                       : std::string();
        }
        return "the save succeeded";
    });
    ::chmod(dir.c_str(), 0755);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(readWholeFile(target), "old picture");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

TEST_F(TiffWriter, EmptyPictureIsRefusedBeforeTheTargetIsTouched)
{
    const auto target = dir / "empty.tif";
    writeFileAtomically(target, std::string("old"));
    EXPECT_THROW(SaveTIFF(target, Bitmap24().view()), EInvalidGraphic);
    EXPECT_EQ(readWholeFile(target), "old");
}
