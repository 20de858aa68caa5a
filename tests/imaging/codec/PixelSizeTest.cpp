// The recorded pixel size: the rationals written, the tags read back from
// this program's and other writers' files, and the JPEG's EXIF resolution as
// exiftool reads it.
#include "TestSupport.h"
#include "common/AtomicFile.h"
#include "imaging/codec/ExifData.h"
#include "imaging/codec/JpegCodec.h"
#include "imaging/codec/PictureFile.h"
#include "imaging/codec/PixelSizeMetadata.h"

#include <cmath>
#include <limits>
#include <random>

using namespace pixmira;
using namespace codec_test;

TEST(PixelSize, RationalsAreTheClosestOfThirtyTwoBitTerms)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 1 / 0.37 is 2.7027..., exactly 100/37. The extremes are clamped to what 32-bit terms can
    // hold: 1e-12 becomes the smallest fraction above zero, not 0/1, and 1e12 the largest
    // numerator over 1. Zero, negative values and NaN all give 0/1, so the denominator is never 0
    // in these cases.
    const std::pair<double, TiffRational> cases[] = {
        {2.0, {2, 1}},
        {0.5, {1, 2}},
        {20000.0, {20000, 1}},
        {1 / 0.37, {100, 37}},
        {1.0 / 3.0, {1, 3}},
        {1e-12, {1, 4294967295u}},
        {1e12, {4294967295u, 1}},
        {0.0, {0, 1}},
        {-1.0, {0, 1}},
        {nan, {0, 1}},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(ToRational(value), expected) << value;
    // The fixed seed repeats the same values from run to run, so a failure can be reproduced.
    std::mt19937 rng(7);
    // Drawing the exponent instead of the value gives each power of ten from 1e-4 to 1e6 an equal
    // share; drawn directly, nearly all values would be large.
    std::uniform_real_distribution<double> exponent(-4, 6);
    for (int i = 0; i < 2000; ++i) {
        const double value = std::pow(10.0, exponent(rng));
        const TiffRational r = ToRational(value);
        // The error is relative, as one absolute tolerance could not suit values ten powers of ten
        // apart.
        EXPECT_NEAR(r.value() / value, 1.0, 1e-9) << value;
    }
}

TEST(PixelSize, WrittenValuesForHalfAMicrometre)
{
    // 1 / 0.5 is 2 pixels per micrometre. Unit 1 means no absolute unit in TIFF, so the micrometre
    // is named only by the ImageJ description.
    EXPECT_EQ(TiffResolutionFor(0.5), (TiffRational{2, 1}));
    EXPECT_EQ(kTiffResolutionUnit, 1);
    EXPECT_EQ(ImageJDescription(), "ImageJ=1.11a\nunit=micron\n");
    // A centimetre has 10000 micrometres, and 10000 / 0.5 is 20000 pixels; unit 3 is the
    // centimetre.
    EXPECT_EQ(ExifResolutionFor(0.5), (TiffRational{20000, 1}));
    EXPECT_EQ(kExifResolutionUnit, 3);
}

TEST(PixelSize, TagsOfThisAndOtherWriters)
{
    // Ends at "unit=" so that each case appends its own unit and line end.
    const std::string imagej = "ImageJ=1.53t\nimages=1\nunit=";
    // The expected sizes are micrometres per pixel. With unit 3, 20000 per centimetre gives 10000
    // / 20000 = 0.5, and this holds even when ImageJ's text says micron. With unit 1 or 2 the text
    // decides: 0.002 pixels per nm is 500 nm, or 0.5. Inches or no unit without ImageJ's text give
    // 0, meaning no known size.
    const struct {
        const char* what;
        ResolutionTags tags;
        double expected;
    } cases[] = {
        {"this program's TIFF", {2.0, 1, "ImageJ=1.11a\nunit=micron\n"}, 0.5},
        {"this program's JPEG", {20000.0, 3, ""}, 0.5},
        {"ImageJ, um per centimetre", {20000.0, 3, imagej + "um\n"}, 0.5},
        {"micron beside a centimetre unit", {20000.0, 3, imagej + "micron\n"}, 0.5},
        {"ImageJ, no unit tag (inch by default)", {2.0, 2, imagej + "micron\n"}, 0.5},
        {"ImageJ, nanometres", {0.002, 1, imagej + "nm\n"}, 0.5},
        {"ImageJ, escaped micro sign", {4.0, 1, imagej + "\\u00B5m\n"}, 0.25},
        {"ImageJ, micro sign", {4.0, 1, imagej + "\xC2\xB5m\r\n"}, 0.25},
        {"ImageJ, millimetres", {1.0, 1, imagej + "mm\n"}, 1000.0},
        {"ImageJ, not calibrated", {1.0, 1, imagej + "pixel\n"}, 0.0},
        {"ImageJ without a unit line, centimetres", {20000.0, 3, "ImageJ=1.53t\nimages=1\n"}, 0.5},
        {"millimetre unit", {2000.0, 4, ""}, 0.5},
        {"micrometre unit", {2.0, 5, ""}, 0.5},
        {"72 dpi", {72.0, 2, ""}, 0.0},
        {"no unit", {2.0, 1, ""}, 0.0},
        {"a description that is not ImageJ's", {2.0, 1, "unit=micron\n"}, 0.0},
        {"no resolution", {0.0, 3, ""}, 0.0},
        {"implausibly small", {1e12, 3, ""}, 0.0},
        {"implausibly large", {1e-9, 3, ""}, 0.0},
    };
    // The tolerance scales with the expected size, so where 0 is expected the result must be
    // exactly 0.
    for (const auto& c : cases)
        EXPECT_NEAR(PixelSizeFromTags(c.tags), c.expected, c.expected * 1e-12) << c.what;
}

// Pixel sizes from elsewhere that cannot be right are never measured with,
// and the picture's information can say why; files that claim no pixel size
// get no word.
TEST(PixelSize, UnusableRecordedPixelSizesAreIgnoredWithANote)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::string imagej = "ImageJ=1.53t\nunit=micron\n";
    // A note is due when the tags claim a real size, by a metric unit or by ImageJ's text with a
    // length unit, and the number is unusable. Inches and missing units make no such claim, so
    // even -72 dpi passes without a note.
    const struct {
        const char* what;
        ResolutionTags tags;
        bool noted;
    } cases[] = {
        {"zero per centimetre", {0.0, 3, ""}, true},
        {"negative per centimetre", {-20000.0, 3, ""}, true},
        {"not a number per millimetre", {nan, 4, ""}, true},
        {"infinite per micrometre", {inf, 5, ""}, true},
        {"absurdly large pixels", {1e-9, 3, ""}, true},
        {"absurdly small pixels", {1e12, 3, ""}, true},
        {"ImageJ, negative", {-2.0, 1, imagej}, true},
        {"ImageJ, zero", {0.0, 1, imagej}, true},
        {"a usable pixel size", {20000.0, 3, ""}, false},
        {"72 dpi", {72.0, 2, ""}, false},
        {"negative dpi", {-72.0, 2, ""}, false},
        {"no unit", {0.0, 1, ""}, false},
        {"ImageJ, not calibrated", {1.0, 1, "ImageJ=1.53t\nunit=pixel\n"}, false},
    };
    for (const auto& c : cases) {
        // Only the noted cases must give no size: the unnoted 20000 per centimetre is a good 0.5.
        // A NaN result would fail here too, since NaN equals nothing.
        if (c.noted) {
            EXPECT_EQ(PixelSizeFromTags(c.tags), 0.0) << c.what;
            EXPECT_EQ(PixelSizesFromTags(c.tags), PixelSize{}) << c.what;
        }
        const std::string note = IgnoredPixelSizeNote(c.tags);
        EXPECT_EQ(!note.empty(), c.noted) << c.what << ": " << note;
        if (c.noted) {
            EXPECT_NE(note.find("ignored"), std::string::npos) << note;
        }
    }
}

// Down the picture: YResolution in the unit of XResolution, or the width
// when YResolution is missing or says nothing; nothing without a width.
TEST(PixelSize, BothAxes)
{
    const std::string imagej = "ImageJ=1.53t\nunit=micron\n";
    // The fourth member of the tags is YResolution. In the first case 1 / 2.0 and 1 / 0.5 give 0.5
    // across and 2.0 down. A YResolution of 1e12 per centimetre would mean 1e-8 micrometres, so
    // the width's 0.5 is used instead.
    const struct {
        const char* what;
        ResolutionTags tags;
        PixelSize expected;
    } cases[] = {
        {"ImageJ, two sizes", {2.0, 1, imagej, 0.5}, {0.5, 2.0}},
        {"EXIF centimetres, two sizes", {20000.0, 3, "", 10000.0}, {0.5, 1.0}},
        {"no YResolution", {20000.0, 3, "", 0.0}, {0.5, 0.5}},
        {"implausible YResolution", {20000.0, 3, "", 1e12}, {0.5, 0.5}},
        {"YResolution without XResolution", {0.0, 3, "", 10000.0}, {}},
        {"inches", {72.0, 2, "", 72.0}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PixelSizesFromTags(c.tags), c.expected) << c.what;
}

// What resampling and turning do to a pixel: each axis by its own factor.
TEST(PixelSize, ResizeAndQuarterTurn)
{
    // Halving 200 pixels to 100 makes each cover twice the length: 0.5 * 200 / 100 = 1.0.
    EXPECT_EQ(ResizedPixelSize({0.5, 0.5}, 200, 100, 100, 50), (PixelSize{1.0, 1.0}));
    EXPECT_EQ(ResizedPixelSize({0.5, 0.5}, 200, 100, 100, 100), (PixelSize{1.0, 0.5}));
    // Enlarging shrinks the pixel: 0.5 * 200 / 800 = 0.125, while the unchanged height keeps 0.25.
    EXPECT_EQ(ResizedPixelSize({0.5, 0.25}, 200, 100, 800, 100), (PixelSize{0.125, 0.25}));
    // An unknown size stays unknown whatever the factor.
    EXPECT_EQ(ResizedPixelSize({}, 200, 100, 100, 50), PixelSize{});
    // A quarter turn swaps the axes, and the two sizes with them.
    EXPECT_EQ(QuarterTurnedPixelSize({0.5, 0.25}), (PixelSize{0.25, 0.5}));
}

class JpegResolution : public ::testing::Test {
protected:
    void SetUp() override { dir = makeTempFolder("codec-pixelsize"); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

// The JPEG save records the pixel size as EXIF resolution per centimetre,
// keeping the other EXIF tags; exiftool is the outside reader.
TEST_F(JpegResolution, ExiftoolReadsThePixelSizeAndTheOtherTagsStay)
{
    if (!hasExiftool())
        GTEST_SKIP() << "exiftool is not installed (libimage-exiftool-perl)";
    const Bitmap24 picture = LoadPictureFile(testPictures() / "photo.jpg");
    // Encoded once, so every case saves the same bytes and only the EXIF source differs.
    const std::vector<uint8_t> jpeg = EncodeJpeg(picture.view(), 90);
    const struct {
        const char* source;
        const char* documentName;
        // The camera make expected in the saved file; "" means that exiftool finds no such tag.
        const char* make;
    } cases[] = {
        {"photo_exif.jpg", "photo_exif.jpg", "Kestrel"}, // EXIF kept, resolution added
        {"photo.jpg", "photo.jpg", ""},                  // a block of its own
        {"rgb8_exif.tif", "rgb8_exif.tif", ""},          // a TIFF's EXIF is dropped, the resolution is not
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        TExifData exif;
        exif.readFile(testPictures() / c.source);
        const auto target = dir / "out.jpg";
        EXPECT_EQ(WriteJpegResult(target, jpeg, exif, c.documentName, 0.5), "");
        // Numeric output gives the stored unit code, 3, where exiftool would otherwise print a
        // name.
        EXPECT_EQ(exiftoolValue(target, "EXIF:XResolution", true), "20000");
        EXPECT_EQ(exiftoolValue(target, "EXIF:YResolution", true), "20000");
        EXPECT_EQ(exiftoolValue(target, "EXIF:ResolutionUnit", true), "3");
        EXPECT_EQ(exiftoolValue(target, "Make", true), c.make);
        // Expected for all three sources, so it cannot depend on EXIF carried over from the
        // source.
        EXPECT_EQ(exiftoolValue(target, "ExifImageWidth", true), "161");
        EXPECT_DOUBLE_EQ(RecordedPixelSize(readBytes(target)), 0.5);
        // Pixels are compared, not file bytes, because the added EXIF block changes the bytes.
        EXPECT_EQ(DecodeJpeg(readBytes(target)), DecodeJpeg(jpeg)) << "the picture itself changed";
    }
    // The document's record is not changed by the saved resolution.
    TExifData exif;
    exif.readFile(testPictures() / "photo_exif.jpg");
    EXPECT_EQ(WriteJpegResult(dir / "again.jpg", jpeg, exif, "photo_exif.jpg", 0.5), "");
    // Had the save put its resolution into the caller's record, this would read 0.5.
    EXPECT_EQ(RecordedPixelSize(exif), 0.0);
    // Without a pixel size nothing is added.
    TExifData none;
    // The pixel size argument is left out and the record is empty, so the file must equal the
    // encoded JPEG byte for byte.
    EXPECT_EQ(WriteJpegResult(dir / "plain.jpg", jpeg, none, "photo.jpg"), "");
    EXPECT_EQ(readBytes(dir / "plain.jpg"), jpeg);
}
