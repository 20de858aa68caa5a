// Saving and opening pictures with their pixel size: the lossless TIFF and
// the JPEG record the scale measuring uses, the camera's own bytes stay
// exact, a read-only target keeps its file, and a file's recorded pixel size
// becomes the picture's scale when it is opened.
#include "app/core/PictureDocument.h"
#include "common/AtomicFile.h"
#include "imaging/codec/JpegCodec.h"
#include "imaging/codec/PictureFile.h"
#include "imaging/codec/PixelSizeMetadata.h"
#include "imaging/codec/TIFFFile.h"
#include "imaging/codec/TIFFWriter.h"
#include "tests/common/Unprivileged.h"

#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

using namespace pixmira;

namespace {

Bitmap24 gradient(int width, int height)
{
    Bitmap24 b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = b.view().pixel(x, y);
            p[0] = uint8_t(x * 3), p[1] = uint8_t(y * 5), p[2] = uint8_t(x + y);
        }
    return b;
}

std::span<const uint8_t> asBytes(const std::string& s)
{
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

double recordedIn(const std::filesystem::path& file)
{
    return RecordedPixelSize(asBytes(readWholeFile(file)));
}

class CalibratedSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / ("pixmira-calsave-" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        // A calibration of 0.5 µm per pixel for a picture 64 pixels wide.
        doc.ScaleForWidth = [](int width) { return 32.0 / width; };
    }
    void TearDown() override
    {
        ::chmod(dir.c_str(), 0755);
        std::filesystem::remove_all(dir);
    }

    // A camera picture of the given kind, downloaded as `bytes`.
    void capture(const Bitmap24& picture, bool tiff)
    {
        bytes = std::make_shared<ByteStream>(tiff ? EncodeTIFF(picture.view()) : EncodeJpeg(picture.view(), 90));
        doc.AcceptCapturedPicture(DecodePicture(*bytes, tiff ? PictureFormat::Tiff : PictureFormat::Jpeg),
                                  tiff ? "WREN0001.TIF" : "WREN0001.JPG", bytes);
    }

    std::filesystem::path dir;
    PictureDocument doc;
    std::shared_ptr<ByteStream> bytes;
};

} // namespace

// Each kind records the scale in effect: the calibration's, and after a
// resize to half the width, twice that (what the resize step makes of it).
TEST_F(CalibratedSave, EachKindRecordsTheScaleMeasuringUses)
{
    capture(gradient(64, 40), false);
    ASSERT_DOUBLE_EQ(doc.Options.Scale, 0.5);
    for (const bool resized : {false, true}) {
        if (resized) {
            doc.SaveUndo(UndoKind::Resize);
            doc.ReplacePicture(gradient(32, 20));
            doc.Options.Scale = doc.Options.Scale * 64 / 32;
        }
        const double expected = resized ? 1.0 : 0.5;
        SCOPED_TRACE(resized ? "resized" : "as captured");
        doc.SaveTiff(dir / "lossless.tif");
        EXPECT_DOUBLE_EQ(recordedIn(dir / "lossless.tif"), expected);
        EXPECT_EQ(ReadTIFF(asBytes(readWholeFile(dir / "lossless.tif"))), doc.picture());
        EXPECT_EQ(doc.Options.FileName, "lossless.tif");
        EXPECT_TRUE(doc.Saved);
        ASSERT_EQ(doc.SaveJpeg(dir / "quality.jpg", EncodeJpeg(doc.picture().view(), 90)), "");
        EXPECT_DOUBLE_EQ(recordedIn(dir / "quality.jpg"), expected);
    }
    // An uncalibrated picture records nothing.
    doc.Options.Scale = 0;
    doc.SaveTiff(dir / "plain.tif");
    EXPECT_EQ(recordedIn(dir / "plain.tif"), 0.0);
}

// Saved as captured: the camera's TIFF stays exact; the camera's JPEG keeps
// its compressed data byte for byte and records the pixel size in its EXIF
// block; uncalibrated, the JPEG stays exact too.
TEST_F(CalibratedSave, UneditedCameraPictureKeepsItsBytesAndRecordsThePixelSize)
{
    for (const bool tiff : {false, true}) {
        SCOPED_TRACE(tiff ? "TIFF" : "JPEG");
        capture(gradient(64, 40), tiff);
        ASSERT_GT(doc.Options.Scale, 0);
        EXPECT_EQ(doc.SaveOffersTiff(), tiff);
        const auto target = dir / (tiff ? "copy.tif" : "copy.jpg");
        ASSERT_TRUE(doc.SaveCopiesOriginal(target));
        EXPECT_EQ(doc.SaveCopy(target), "");
        const std::string saved = readWholeFile(target);
        const std::string camera(bytes->begin(), bytes->end());
        if (tiff) {
            EXPECT_EQ(saved, camera);
            continue;
        }
        // Everything from the quantisation tables on is the camera's.
        const std::size_t tables = camera.find("\xFF\xDB");
        ASSERT_NE(tables, std::string::npos);
        ASSERT_GT(saved.size(), camera.size());
        EXPECT_EQ(saved.substr(saved.size() - (camera.size() - tables)), camera.substr(tables));
        EXPECT_DOUBLE_EQ(recordedIn(target), doc.Options.Scale);
    }
    capture(gradient(64, 40), false);
    doc.Options.Scale = 0;
    EXPECT_EQ(doc.SaveCopy(dir / "plain.jpg"), "");
    EXPECT_EQ(readWholeFile(dir / "plain.jpg"), std::string(bytes->begin(), bytes->end()));
}

// A camera JPEG saved once as a lossless TIFF takes the .tif name, and a
// camera TIFF saved as JPEG the .jpg name; the camera's bytes were then
// copied into a file of the other kind (a TIFF named .jpg), now never.
TEST_F(CalibratedSave, CameraBytesAreNeverCopiedIntoAFileOfTheOtherKind)
{
    capture(gradient(64, 40), false);
    doc.SaveTiff(dir / "first.tif");
    EXPECT_FALSE(doc.SaveOffersTiff());
    EXPECT_FALSE(doc.SaveCopiesOriginal(dir / "second.tif"));

    capture(gradient(64, 40), true);
    ASSERT_EQ(doc.SaveJpeg(dir / "first.jpg", EncodeJpeg(doc.picture().view(), 90)), "");
    EXPECT_FALSE(doc.SaveCopiesOriginal(dir / "second.jpg"));
}

// A folder that cannot be written: each kind of save fails with the reason
// and leaves the old file; only a completed save marks the picture saved.
TEST_F(CalibratedSave, ReadOnlyTargetKeepsTheOldFile)
{
    capture(gradient(64, 40), false);
    const std::vector<uint8_t> jpeg = EncodeJpeg(doc.picture().view(), 90);
    for (const char* name : {"old.tif", "old.jpg", "copy.jpg"})
        writeFileAtomically(dir / name, std::string("old file"));
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
    const std::string problem = pixmira::test::runUnprivileged(dir, [&]() -> std::string {
        std::string found;
        try {
            doc.SaveTiff(dir / "old.tif");
            found += "the TIFF was written; ";
        } catch (const FileError& e) {
            if (std::string(e.what()).find("Permission denied") == std::string::npos)
                found += std::string("TIFF: ") + e.what() + "; ";
        }
        if (doc.SaveJpeg(dir / "old.jpg", jpeg).find("Permission denied") == std::string::npos)
            found += "the JPEG did not fail with the reason; ";
        try {
            doc.SaveCopy(dir / "copy.jpg");
            found += "the copy was written; ";
        } catch (const FileError&) {
        }
        if (doc.Saved)
            found += "marked saved; ";
        return found;
    });
    EXPECT_EQ(problem, "");
    for (const char* name : {"old.tif", "old.jpg", "copy.jpg"})
        EXPECT_EQ(readWholeFile(dir / name), "old file") << name;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 3);
}

// A file that records its pixel size is measured with it, before any
// calibration; restoring it keeps the source chosen; a file without one
// takes the calibration as before.
TEST_F(CalibratedSave, OpenedFileMeasuresWithItsRecordedPixelSize)
{
    const auto recorded = dir / "recorded.tif";
    SaveTIFF(recorded, gradient(64, 40).view(), {TiffCompression::PackBits, 0.25});
    doc.LoadPictureFile(recorded);
    EXPECT_DOUBLE_EQ(doc.FilePixelSize, 0.25);
    EXPECT_TRUE(doc.ScaleFromFile);
    EXPECT_DOUBLE_EQ(doc.Options.Scale, 0.25);

    // The user chose the calibration: loading the same file again keeps it.
    doc.ScaleFromFile = false;
    doc.LoadPictureFile(recorded);
    EXPECT_DOUBLE_EQ(doc.Options.Scale, 0.5);
    doc.ScaleFromFile = true;
    doc.ApplyScaleSource();
    EXPECT_DOUBLE_EQ(doc.Options.Scale, 0.25);

    const auto plain = dir / "plain.tif";
    SaveTIFF(plain, gradient(64, 40).view());
    doc.LoadPictureFile(plain);
    EXPECT_EQ(doc.FilePixelSize, 0.0);
    EXPECT_FALSE(doc.ScaleFromFile);
    EXPECT_DOUBLE_EQ(doc.Options.Scale, 0.5);

    // A JPEG written with a pixel size, then a pasted picture: nothing left
    // of the file's.
    doc.LoadPictureFile(recorded);
    ASSERT_EQ(doc.SaveJpeg(dir / "recorded.jpg", EncodeJpeg(doc.picture().view(), 90)), "");
    doc.LoadPictureFile(dir / "recorded.jpg");
    EXPECT_DOUBLE_EQ(doc.Options.Scale, 0.25);
    doc.PasteClipboard(gradient(10, 10));
    EXPECT_EQ(doc.FilePixelSize, 0.0);
    EXPECT_FALSE(doc.ScaleFromFile);
}
