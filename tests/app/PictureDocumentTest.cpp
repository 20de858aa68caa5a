/*
 * Drives a picture document through edits, undo, loading, pasting, cropping and saving, and checks
 * pixels, size and the modified state after each stage. Most tests put a small numbered picture
 * into the document as a captured one, keep a copy of it, change the document and compare. Undo
 * holds a single step, so a change is followed by one undo before the comparison. Two starting
 * states matter: a captured picture counts as unmodified until edited, while one loaded from a
 * file counts as modified from the start, and that decides whether saving may copy the original
 * bytes.
 */
#include "app/core/PictureDocument.h"

#include "common/AtomicFile.h"
#include "imaging/codec/JpegCodec.h"
#include "imaging/codec/PictureFile.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>

using namespace pixmira;

namespace {

// Channels 0 and 1 hold the pixel's own x and y, so a moved pixel tells where it came from; this
// holds while both stay below 256, beyond which the casts wrap. Pixel (3, 1) becomes 3, 1, 3 * 7 +
// 1 * 13 = 34.
Bitmap24 numberedPicture(int width, int height)
{
    Bitmap24 b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = b.view().pixel(x, y);
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x * 7 + y * 13);
        }
    return b;
}

std::shared_ptr<ByteStream> jpegBytes(const Bitmap24& picture)
{
    return std::make_shared<ByteStream>(EncodeJpeg(picture.view(), 90));
}

// The folder is removed with its contents when the test's scope ends, also when a failed ASSERT
// returns early. The random suffix keeps parallel runs apart.
class TempFolder {
public:
    TempFolder()
    {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("pixmira-doc-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace

TEST(PictureDocument, SecondUndoDoesNothing)
{
    PictureDocument doc;
    doc.AcceptCapturedPicture(numberedPicture(4, 2), "PIC1.JPG", nullptr);
    const Bitmap24 original = doc.picture();
    doc.Mirror();
    ASSERT_TRUE(doc.canUndo());
    doc.Undo();
    EXPECT_FALSE(doc.canUndo());
    EXPECT_EQ(doc.picture(), original);
    // Mirroring is its own inverse, so an undo that kept its record would mirror the picture again
    // here: the first row 0 1 2 3 would come out as 3 2 1 0.
    doc.Undo();
    EXPECT_EQ(doc.picture(), original);
}

TEST(PictureDocument, UndoOfEachQuarterTurnAndFlipRestoresPictureAndSize)
{
    using Command = void (PictureDocument::*)(const Progress&);
    const Command commands[] = {&PictureDocument::Flip, &PictureDocument::Mirror,
                                &PictureDocument::RotateCounterClockwise, &PictureDocument::RotateClockwise};
    for (Command command : commands) {
        PictureDocument doc;
        // Unequal sides make the quarter turns change the size to 3 by 5, so the undo has to bring
        // back the dimensions as well as the pixels.
        doc.AcceptCapturedPicture(numberedPicture(5, 3), "PIC1.JPG", nullptr);
        const Bitmap24 original = doc.picture();
        (doc.*command)({});
        doc.Undo();
        EXPECT_EQ(doc.picture(), original);
        EXPECT_EQ(doc.Options.Width, 5);
        EXPECT_EQ(doc.Options.Height, 3);
        // A captured picture counts as unmodified again.
        EXPECT_FALSE(doc.Options.Modified);
        EXPECT_EQ(doc.ModificationCounter, 0);
        EXPECT_EQ(doc.undoKind(), UndoKind::None);
    }
}

TEST(PictureDocument, RotateCounterClockwiseSwapsTheSize)
{
    PictureDocument doc;
    doc.AcceptCapturedPicture(numberedPicture(4, 2), "PIC1.JPG", nullptr);
    doc.RotateCounterClockwise();
    EXPECT_EQ(doc.Options.Width, 2);
    EXPECT_EQ(doc.Options.Height, 4);
    // The bottom-left pixel of the result is the source's top-left one.
    EXPECT_EQ(doc.picture().view().pixel(0, 3)[2], numberedPicture(4, 2).view().pixel(0, 0)[2]);
}

TEST(PictureDocument, SnapshotUndoRestoresPixelsScaleAndMeasurement)
{
    PictureDocument doc;
    int measurementsRemoved = 0;
    doc.OnUndoMeasurement = [&] { ++measurementsRemoved; };
    doc.AcceptCapturedPicture(numberedPicture(10, 8), "PIC1.JPG", nullptr);
    doc.Options.Scale = 2.0;
    const Bitmap24 original = doc.picture();

    // A resize-like change: new size and scale.
    doc.SaveUndo(UndoKind::Resize);
    doc.ReplacePicture(Bitmap24(5, 4));
    doc.Options.Scale = 4.0;
    doc.Undo();
    EXPECT_EQ(doc.picture(), original);
    EXPECT_EQ(doc.Options.Scale, 2.0);
    EXPECT_EQ(doc.Options.Width, 10);
    EXPECT_EQ(measurementsRemoved, 0);

    // The callback depends on the kind given here: undoing the resize above left the count at 0,
    // while undoing a measurement raises it to 1.
    doc.SaveUndo(UndoKind::Measurement);
    doc.picture().view().pixel(1, 1)[0] = 255;
    doc.Undo();
    EXPECT_EQ(doc.picture(), original);
    EXPECT_EQ(measurementsRemoved, 1);
    EXPECT_FALSE(doc.Options.Modified);
}

TEST(PictureDocument, LoadedFileStaysModifiedAfterUndo)
{
    TempFolder temp;
    const auto path = temp.path() / "slide.jpg";
    writeFileAtomically(path, *jpegBytes(numberedPicture(16, 8)));
    PictureDocument doc;
    doc.LoadPictureFile(path);
    EXPECT_TRUE(doc.Options.Modified);
    // Loading starts the counter at 100, not 0, so undoing the flip can't bring the document back
    // to unmodified.
    EXPECT_EQ(doc.ModificationCounter, 100);
    EXPECT_TRUE(doc.HasOriginalFile);
    EXPECT_EQ(doc.Options.FileName, "slide.jpg");
    EXPECT_EQ(doc.Options.FileSize, static_cast<std::int64_t>(std::filesystem::file_size(path)));
    doc.Flip();
    doc.Undo();
    EXPECT_TRUE(doc.Options.Modified);
    EXPECT_FALSE(doc.SaveCopiesOriginal(temp.path() / "copy.jpg"));
}

TEST(PictureDocument, DamagedFileLeavesTheDocumentAsItWas)
{
    TempFolder temp;
    const auto path = temp.path() / "broken.jpg";
    // The text opens with JPEG's start-of-image marker but no valid segments follow. The space
    // after \xE0 also ends the hex escape, which would otherwise swallow any hex digits behind it.
    writeFileAtomically(path, std::string("\xFF\xD8\xFF\xE0 not really a jpeg"));
    PictureDocument doc;
    doc.AcceptCapturedPicture(numberedPicture(4, 4), "PIC1.JPG", nullptr);
    const Bitmap24 before = doc.picture();
    EXPECT_THROW(doc.LoadPictureFile(path), PictureError);
    EXPECT_EQ(doc.picture(), before);
    EXPECT_EQ(doc.Options.FileName, "PIC1.JPG");
    EXPECT_FALSE(doc.Options.Modified);
}

TEST(PictureDocument, UnmodifiedCapturedPictureIsSavedByteForByte)
{
    TempFolder temp;
    PictureDocument doc;
    auto bytes = jpegBytes(numberedPicture(32, 16));
    doc.AcceptCapturedPicture(DecodePicture(*bytes, PictureFormat::Jpeg), "DSC0001.JPG", bytes);
    EXPECT_FALSE(doc.SaveOffersTiff());
    doc.Flip();
    doc.Undo(); // back to unmodified
    const auto target = temp.path() / "out.jpg";
    ASSERT_TRUE(doc.SaveCopiesOriginal(target));
    // The kept stream is JPEG, so a .tif target can't be served by copying it, even though the
    // picture is unmodified.
    EXPECT_FALSE(doc.SaveCopiesOriginal(temp.path() / "out.tif"));
    doc.SaveCopy(target);
    // JPEG is lossy, so encoding the decoded pixels again would hardly give the same bytes;
    // equality shows that the stream handed over at capture was written.
    EXPECT_EQ(readWholeFile(target), std::string(bytes->begin(), bytes->end()));
    EXPECT_TRUE(doc.Saved);
    EXPECT_EQ(doc.Options.FileName, "out.jpg");
}

TEST(PictureDocument, PasteToTheRightAndBelowLeavesBlackCorners)
{
    PictureDocument doc;
    doc.AcceptCapturedPicture(numberedPicture(100, 50), "PIC1.JPG", nullptr);
    Bitmap24 file(30, 80);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 30; ++x)
            file.view().pixel(x, y)[1] = 200;
    // To the right, widths add and the larger height wins: 100 + 30 = 130 and max(50, 80) = 80.
    // Below, it is the reverse: max(100, 30) = 100 and 50 + 80 = 130.
    doc.PasteFromFile(file, true);
    EXPECT_EQ(doc.Options.Width, 130);
    EXPECT_EQ(doc.Options.Height, 80);
    EXPECT_EQ(doc.picture().view().pixel(50, 70)[1], 0);    // below the old picture: black
    EXPECT_EQ(doc.picture().view().pixel(110, 70)[1], 200); // the file picture
    EXPECT_EQ(doc.Options.FileName, "noname");
    EXPECT_EQ(doc.Options.FileSize, 0);

    doc.Undo();
    doc.PasteFromFile(file, false);
    EXPECT_EQ(doc.Options.Width, 100);
    EXPECT_EQ(doc.Options.Height, 130);
    EXPECT_EQ(doc.picture().view().pixel(50, 100)[1], 0);
    EXPECT_EQ(doc.picture().view().pixel(10, 100)[1], 200);
}

TEST(PictureDocument, CropAndCopyOfEmptyAreasDoNothing)
{
    PictureDocument doc;
    doc.AcceptCapturedPicture(numberedPicture(20, 10), "PIC1.JPG", nullptr);
    // Left equals right, so the area is empty despite its height of 4; the refused crop must not
    // leave an undo step behind.
    EXPECT_FALSE(doc.Crop({5, 5, 5, 9}));
    EXPECT_FALSE(doc.canUndo());
    EXPECT_TRUE(doc.CopyArea({3, 3, 3, 3}).empty());
    // Right and bottom are exclusive: 12 - 2 = 10 columns and 6 - 1 = 5 rows, with source pixel
    // (2, 1) becoming the new origin.
    ASSERT_TRUE(doc.Crop({2, 1, 12, 6}));
    EXPECT_EQ(doc.Options.Width, 10);
    EXPECT_EQ(doc.Options.Height, 5);
    EXPECT_EQ(doc.picture().view().pixel(0, 0)[0], 2);
    EXPECT_EQ(doc.picture().view().pixel(0, 0)[1], 1);
}
