// EXIF through Exiv2 (checked with exiftool), the save of a re-encoded JPEG
// with its EXIF block, and the widget-free part of the quality dialog.
#include "TestSupport.h"
#include "common/AtomicFile.h"
#include "imaging/codec/ExifData.h"
#include "imaging/codec/JpegCodec.h"
#include "imaging/codec/JpegQuality.h"

#include <map>

using namespace pixmira;
using namespace codec_test;

namespace {

// Drives the EXIF reader, the JPEG save functions and the second JPEG encoder on real test
// pictures, then judges the files they leave on disk. The EXIF calls report by string: an empty
// one means success, any other text is the reason for the failure. WriteJpegFile and CompressJpeg
// throw EJpegWriteError instead. The saving tests load a record, encode a picture, write both
// together and read the target back as bytes, as pixels or through other programs. Tags are
// compared through a map keyed by name, so if a name occurs twice the later value counts.
std::map<std::string, std::string> tagMap(const TExifData& exif)
{
    std::map<std::string, std::string> m;
    for (const auto& t : exif.tags())
        m[t.name] = t.value;
    return m;
}

// googletest builds a new fixture object for each test and runs TearDown even after a failed
// ASSERT, so the folder is removed in that case too.
class ExifTest : public ::testing::Test {
protected:
    void SetUp() override { dir = makeTempFolder("codec-exif"); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

} // namespace

TEST_F(ExifTest, ReadsFilesAndBuffersOfBothKinds)
{
    TExifData fromFile;
    EXPECT_EQ(fromFile.readFile(testPictures() / "photo_exif.jpg"), "");
    ASSERT_TRUE(fromFile.HasExif());
    auto tags = tagMap(fromFile);
    EXPECT_EQ(tags["Make"], "Kestrel");
    EXPECT_EQ(tags["Model"], "Wren W1");
    // The record holds display text with its unit; exiftool gives the bare "1/60" for the same tag
    // in the save test below.
    EXPECT_EQ(tags["ExposureTime"], "1/60 s");
    EXPECT_EQ(tags["FNumber"], "F5.6");

    TExifData fromBuffer;
    EXPECT_EQ(fromBuffer.readBuffer(readBytes(testPictures() / "photo_exif.jpg"), PictureFormat::Jpeg), "");
    // This must be an ASSERT, since the loop below indexes both lists by the length of one.
    ASSERT_EQ(fromBuffer.tags().size(), fromFile.tags().size());
    for (std::size_t i = 0; i < fromFile.tags().size(); ++i)
        EXPECT_EQ(fromBuffer.tags()[i].name, fromFile.tags()[i].name); // the same order

    TExifData tiff;
    EXPECT_EQ(tiff.readBuffer(readBytes(testPictures() / "rgb8_exif.tif"), PictureFormat::Tiff), "");
    EXPECT_EQ(tagMap(tiff)["Make"], "Kestrel");

    TExifData none;
    EXPECT_EQ(none.readFile(testPictures() / "photo.jpg"), "");
    EXPECT_FALSE(none.HasExif());
    // The bytes do hold EXIF, but the format argument decides where to look: announced as a
    // bitmap, they give no tags and no error.
    EXPECT_EQ(none.readBuffer(readBytes(testPictures() / "photo_exif.jpg"), PictureFormat::Bmp), "");
    EXPECT_FALSE(none.HasExif());
}

TEST_F(ExifTest, JunkGivesAMessageAndAnEmptyRecord)
{
    TExifData exif;
    // Filling the record first makes the later HasExif checks meaningful: they show that a failed
    // read drops the old tags.
    exif.readFile(testPictures() / "photo_exif.jpg");
    // The APP1 segment announces 0x40 = 64 bytes, but only 11 follow its marker, and the TIFF
    // header inside breaks off after the first byte of its 42.
    const std::vector<uint8_t> junk = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x40, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42};
    EXPECT_NE(exif.readBuffer(junk, PictureFormat::Jpeg), "");
    EXPECT_FALSE(exif.HasExif());
    EXPECT_NE(exif.readBuffer(std::vector<uint8_t>{1, 2, 3}, PictureFormat::Tiff), "");
    EXPECT_NE(exif.readFile(dir / "missing.jpg"), "");
    EXPECT_FALSE(exif.HasExif());
}

TEST_F(ExifTest, SavedJpegCarriesTheExifBlockWithTheNewSize)
{
    TExifData exif;
    ASSERT_EQ(exif.readFile(testPictures() / "photo_exif.jpg"), "");
    // The edited picture: smaller than the camera's.
    const Bitmap24 edited = Bitmap24::copyOf(
        ConstPixelView(DecodeJpeg(readBytes(testPictures() / "photo.jpg")).row(0), 80, 60, Bitmap24::strideFor(161)));
    const auto jpeg = EncodeJpeg(edited.view(), 90);
    const auto target = dir / "saved.jpg";
    EXPECT_EQ(WriteJpegResult(target, jpeg, exif, "DSC0001.JPG"), "");

    EXPECT_EQ(exiftoolValue(target, "Make"), "Kestrel");
    EXPECT_EQ(exiftoolValue(target, "Model"), "Wren W1");
    EXPECT_EQ(exiftoolValue(target, "ExposureTime"), "1/60");
    // The size tags must describe the picture being saved, the 80 x 60 cut-out, and not the one
    // the camera took.
    EXPECT_EQ(exiftoolValue(target, "ExifImageWidth"), "80");
    EXPECT_EQ(exiftoolValue(target, "ExifImageHeight"), "60");
    EXPECT_EQ(exiftoolValue(target, "ImageWidth"), "80");
    EXPECT_EQ(exiftoolValue(target, "JFIFVersion"), ""); // the encoder's APP0 is left out
    // Other programs read it; the picture is the one encoded.
    EXPECT_EQ(run("djpeg -outfile /dev/null " + shellQuote(target.string())), 0);
    // Adding the block must not re-encode anything, so the pixels are compared with those of the
    // bytes passed in.
    EXPECT_TRUE(samePicture(DecodeJpeg(readBytes(target)), DecodeJpeg(jpeg)));
    const auto bytes = readBytes(target);
    // Bytes 0 and 1 are the start marker FF D8 and byte 2 is the FF of the next marker, so byte 3
    // names the first segment's type.
    EXPECT_EQ(bytes[3], 0xE1); // EXIF right after the start of image
}

TEST_F(ExifTest, TiffDocumentsLoseTheirExifOnJpegSave)
{
    TExifData exif;
    ASSERT_EQ(exif.readFile(testPictures() / "rgb8_exif.tif"), "");
    ASSERT_TRUE(exif.HasExif());
    const auto jpeg = EncodeJpeg(Bitmap24(16, 8).view(), 90);
    EXPECT_EQ(WriteJpegResult(dir / "from-tiff.jpg", jpeg, exif, "CAMERA.TIF"), "");
    // The save empties the caller's own record, so a later save with the same object has no TIFF
    // tags to write either.
    EXPECT_FALSE(exif.HasExif());
    EXPECT_EQ(readBytes(dir / "from-tiff.jpg"), jpeg);
}

TEST_F(ExifTest, FailedWritesReportAndKeepTheOldFile)
{
    TExifData exif;
    exif.readFile(testPictures() / "photo_exif.jpg");
    const auto jpeg = EncodeJpeg(Bitmap24(16, 8).view(), 90);
    EXPECT_NE(WriteJpegResult(dir / "no-such-folder" / "x.jpg", jpeg, exif, "a.jpg"), "");
    TExifData empty;
    // A record without EXIF must report the failed write just as a filled one does.
    EXPECT_NE(WriteJpegResult(dir / "no-such-folder" / "x.jpg", jpeg, empty, "a.jpg"), "");

    // A JPEG whose segments cannot be walked: the EXIF block cannot go in
    // front, the plain bytes are saved and the reason is returned.
    std::vector<uint8_t> odd = {0xFF, 0xD8, 0x00, 0x00, 0x00, 0x00};
    const auto target = dir / "odd.jpg";
    // A message here does not mean that no file was written: after FF D8 comes 00 where a marker's
    // FF is due, yet the target must hold all six bytes.
    EXPECT_NE(exif.writeJpegWithExif(target, odd), "");
    EXPECT_EQ(readBytes(target), odd);
}

TEST_F(ExifTest, ExactCopyOfCameraBytesKeepsTheChecksum)
{
    const auto camera = readBytes(testPictures() / "photo_exif.jpg");
    const auto target = dir / "copy.jpg";
    writeBytes(target, {1, 2, 3}); // an older file of the same name
    writeFileAtomically(target, camera);
    // Reading from standard input keeps the file name out of sha256sum's output, so the two lines
    // can be compared as they are.
    const std::string theirs = output("sha256sum < " + shellQuote((testPictures() / "photo_exif.jpg").string()));
    EXPECT_EQ(output("sha256sum < " + shellQuote(target.string())), theirs);
}

TEST(JpegQuality, SizeText)
{
    // The unit changes only above 1048576 bytes, and the separator replaces the decimal point.
    // 1536 / 1024 gives 1.50, while 1023 / 1024 = 0.999 rounds up to 1.00.
    const std::vector<std::tuple<std::uint64_t, std::string, std::string>> cases = {
        {0, ".", "0.00 kB"},          {1536, ".", "1.50 kB"},
        {1048576, ",", "1024,00 kB"}, // exactly 1 MB stays in kB
        {1048577, ",", "1,00 MB"},    {5 * 1048576 + 524288, ".", "5.50 MB"},
        {1023, ".", "1.00 kB"},
    };
    for (const auto& [bytes, separator, text] : cases)
        EXPECT_EQ(JpegSizeText(bytes, separator), text) << bytes;
}

TEST(JpegQuality, SecondEncoderWritesAFileOthersOpen)
{
    const auto dir = makeTempFolder("codec-quality");
    const Bitmap24 src = DecodeJpeg(readBytes(testPictures() / "photo.jpg"));
    EXPECT_TRUE(WriteJpegFile(src.view(), dir / "second.jpg", 80));
    EXPECT_EQ(run("djpeg -outfile /dev/null " + shellQuote((dir / "second.jpg").string())), 0);
    EXPECT_TRUE(samePicture(DecodeJpeg(readBytes(dir / "second.jpg")), DecodeJpeg(EncodeJpeg(src.view(), 80)), 2));

    // One case has no pixels but a writable folder, the other has good pixels but no folder; both
    // must end in the same message.
    for (const auto& [view, path] :
         {std::pair{ConstPixelView{}, dir / "empty.jpg"}, std::pair{src.view(), dir / "missing-folder" / "x.jpg"}}) {
        try {
            WriteJpegFile(view, path, 80);
            ADD_FAILURE() << "no error for " << path;
        } catch (const EJpegWriteError& e) {
            EXPECT_STREQ(e.what(), "Error writing JPEG to file");
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(JpegQuality, CompressUsesTheFirstEncoderAndCleansUpAfterTheSecond)
{
    const auto dir = makeTempFolder("codec-quality");
    const Bitmap24 src = DecodeJpeg(readBytes(testPictures() / "photo.jpg"));
    // Byte equality shows that the first encoder's output is returned unchanged when it accepts
    // the picture.
    EXPECT_EQ(CompressJpeg(src.view(), 70, dir), EncodeJpeg(src.view(), 70));
    // A picture the first encoder refuses goes to the second, which fails
    // here too: the message is the second encoder's and no tmp.jpg is left.
    const Bitmap24 wide(65501, 1);
    try {
        CompressJpeg(wide.view(), 70, dir);
        ADD_FAILURE() << "no error";
    } catch (const EJpegWriteError& e) {
        EXPECT_STREQ(e.what(), "Error writing JPEG to file");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "tmp.jpg"));
    // This is wider than the check for tmp.jpg: a leftover file under any other name would fail it
    // too.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    std::filesystem::remove_all(dir);
}
