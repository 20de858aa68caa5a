// A capture saved as captured: the camera's JPEG keeps its compressed data
// byte for byte and gains the pixel size in its EXIF resolution, which the
// program and exiftool read back.

#include "imaging/codec/ExifData.h"
#include "imaging/codec/PictureError.h"
#include "imaging/codec/PixelSizeMetadata.h"
#include "imaging/core/Bitmap24.h"
#include "tests/common/CommandOutput.h"
#include "wrendll/sim/PictureWriter.h"
#include "wrendll/sim/SlideRenderer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

using namespace pixmira;

namespace {

// What the simulated camera stores for a shot: an EXIF APP1 block (no JFIF)
// in front of the compressed picture.
std::vector<uint8_t> CameraJpeg()
{
    wren::sim::ShotConditions shot;
    shot.zoom = 101;
    Bitmap24 picture(640, 480);
    wren::sim::renderSpecimen(shot, picture);
    wren::sim::ShotMetadata meta;
    meta.make = "KESTREL";
    meta.model = "VX-F";
    meta.userComment = "specimen";
    meta.exposureMicroseconds = 16667;
    return wren::sim::encodeJpegWithExif(picture.constView(), 85, meta);
}

// The bytes after the EXIF APP1 segment that follows the start of image.
std::vector<uint8_t> AfterExifSegment(const std::vector<uint8_t>& jpeg)
{
    std::size_t at = 2; // after SOI
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const uint8_t marker = jpeg[at + 1];
        const std::size_t length = (std::size_t(jpeg[at + 2]) << 8) | jpeg[at + 3];
        const bool exif = marker == 0xE1 && at + 10 <= jpeg.size() &&
                          std::equal(jpeg.begin() + at + 4, jpeg.begin() + at + 8, "Exif");
        if (!exif && marker != 0xE0)
            break;
        at += 2 + length;
    }
    return std::vector<uint8_t>(jpeg.begin() + std::ptrdiff_t(at), jpeg.end());
}

} // namespace

TEST(CameraJpegExif, RecordsThePixelSizeWithoutTouchingTheCompressedData)
{
    const std::vector<uint8_t> camera = CameraJpeg();
    const std::vector<uint8_t> compressed = AfterExifSegment(camera);
    ASSERT_GT(compressed.size(), 1000u);
    struct Case {
        double across, down;
    } cases[] = {{0.527230, 0}, {1.875, 0}, {0.25, 0.5}, {12.5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.across) + " x " + std::to_string(c.down));
        const std::vector<uint8_t> saved = RecordPixelSizeInJpeg(camera, c.across, c.down);
        EXPECT_EQ(AfterExifSegment(saved), compressed);

        const PixelSize read = RecordedPixelSizes(saved);
        const double down = c.down > 0 ? c.down : c.across;
        EXPECT_NEAR(read.x, c.across, c.across * 1e-6);
        EXPECT_NEAR(read.y, down, down * 1e-6);

        // The camera's own tags stay.
        TExifData exif;
        ASSERT_EQ(exif.readBuffer(saved, PictureFormat::Jpeg), "");
        bool model = false, exposure = false;
        for (const ExifTag& tag : exif.tags()) {
            model = model || (tag.name == "Model" && tag.value == "VX-F");
            exposure = exposure || tag.name == "ExposureTime";
        }
        EXPECT_TRUE(model);
        EXPECT_TRUE(exposure);
    }
}

TEST(CameraJpegExif, ExiftoolReadsTheResolution)
{
    if (!std::filesystem::exists("/usr/bin/exiftool"))
        GTEST_SKIP() << "exiftool is not installed (libimage-exiftool-perl)";
    char folder[] = "/tmp/camera-exif-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::filesystem::path file = std::filesystem::path(folder) / "WREN0001.JPG";
    const std::vector<uint8_t> saved = RecordPixelSizeInJpeg(CameraJpeg(), 0.5);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(saved.data()), std::streamsize(saved.size()));
    const std::string out = pixmira::test::CommandOutput(
        "/usr/bin/exiftool -s3 -n -XResolution -YResolution -ResolutionUnit -Model '" + file.string() + "'");
    std::filesystem::remove_all(folder);
    // 0.5 µm per pixel is 20000 pixels per centimetre (unit 3).
    EXPECT_EQ(out, "20000\n20000\n3\nVX-F\n");
}

TEST(CameraJpegExif, RefusesBytesThatAreNoJpeg)
{
    const std::vector<uint8_t> garbage = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x02, 'x', 'y', 0x00};
    EXPECT_THROW(RecordPixelSizeInJpeg(garbage, 0.5), PictureError);
    EXPECT_THROW(RecordPixelSizeInJpeg(std::vector<uint8_t>{}, 0.5), PictureError);
}
