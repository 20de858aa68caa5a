// pixmira-tool's file commands end to end: exit status, messages, and output
// files that other programs open.
#include "TestSupport.h"
#include "imaging/codec/ExifData.h"
#include "imaging/codec/JpegCodec.h"
#include "imaging/codec/PictureFile.h"
#include "imaging/codec/PixelSizeMetadata.h"
#include "imaging/codec/TIFFWriter.h"
#include "imaging/geometry/FlipRotate.h"

using namespace pixmira;
using namespace codec_test;

namespace {

// Each test gets a folder of its own, which goes with everything in it when the test ends. The
// helpers share that folder: tool() leaves the command's output there, and out() and err() read it
// back.
class ToolTest : public ::testing::Test {
protected:
    void SetUp() override { dir = makeTempFolder("codec-tool"); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs pixmira-tool with the arguments; stderr goes to dir/err.txt.
    int tool(const std::string& args)
    {
        // The shell empties both files at every run, so out() and err() speak only of the latest
        // command and have to be read before the next one starts. The arguments reach the shell as
        // they are; a path must therefore go through q(), while options and command names are
        // written plainly.
        return run(std::string(PIXMIRA_TOOL) + " " + args + " > " + shellQuote((dir / "out.txt").string()) + " 2> " +
                   shellQuote((dir / "err.txt").string()));
    }
    std::string out() { return asText(readBytes(dir / "out.txt")); }
    std::string err() { return asText(readBytes(dir / "err.txt")); }
    static std::string asText(const std::vector<uint8_t>& b) { return {b.begin(), b.end()}; }
    std::string q(const std::filesystem::path& p) { return shellQuote(p.string()); }

    std::filesystem::path dir;
};

} // namespace

TEST_F(ToolTest, InfoListsSizeAndExif)
{
    ASSERT_EQ(tool("info " + q(testPictures() / "photo_exif.jpg")), 0) << err();
    const std::string text = out();
    // The expected text stops after "file size: ", so the order of the first four lines is fixed
    // but the number of bytes is left open.
    EXPECT_NE(text.find("kind: JPEG\nwidth: 161\nheight: 120\nfile size: "), std::string::npos) << text;
    EXPECT_NE(text.find("\nMake: Kestrel\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nExposureTime: 1/60 s\n"), std::string::npos) << text;

    ASSERT_EQ(tool("info " + q(testPictures() / "rgb8_be.tif")), 0) << err();
    EXPECT_NE(out().find("kind: TIFF\nwidth: 37\nheight: 23\n"), std::string::npos) << out();
}

TEST_F(ToolTest, ConvertKeepsExifAndWritesFilesOthersOpen)
{
    const auto jpg = dir / "out.jpg";
    ASSERT_EQ(tool("convert " + q(testPictures() / "photo_exif.jpg") + " " + q(jpg) + " --quality 80"), 0) << err();
    // The Exif values are read by exiftool and not by the program's own reader, so an error shared
    // by writer and reader would still show.
    EXPECT_EQ(exiftoolValue(jpg, "Make"), "Kestrel");
    EXPECT_EQ(exiftoolValue(jpg, "ExifImageWidth"), "161");
    // djpeg decodes the whole picture and throws the pixels away; only its exit status counts
    // here.
    EXPECT_EQ(run("djpeg -outfile /dev/null " + q(jpg)), 0);

    const auto bmp = dir / "out.bmp";
    ASSERT_EQ(tool("convert " + q(testPictures() / "palette8.tif") + " " + q(bmp)), 0) << err();
    EXPECT_EQ(output("/usr/bin/identify -format '%m %w %h' " + q(bmp)), "BMP3 37 23");
    // A BMP stores the pixels without loss, so the converted picture must equal the decoded
    // palette TIFF exactly.
    EXPECT_EQ(LoadPictureFile(bmp), LoadPictureFile(testPictures() / "palette8.tif"));

    // From a TIFF with EXIF the JPEG has none (the TIFF's directory does not
    // belong in front of a JPEG).
    ASSERT_EQ(tool("convert " + q(testPictures() / "rgb8_exif.tif") + " " + q(jpg)), 0) << err();
    // The target is the same out.jpg that held "Kestrel" after the first conversion. An empty
    // value therefore also shows that nothing of the replaced file's Exif block survives.
    EXPECT_EQ(exiftoolValue(jpg, "Make"), "");
}

// --um-per-pixel records the pixel size in a TIFF and a JPEG; a conversion
// or a turn without it keeps the source's; info prints it.
TEST_F(ToolTest, ConvertRecordsThePixelSizeAndInfoPrintsIt)
{
    const auto source = testPictures() / "photo_exif.jpg";
    ASSERT_EQ(tool("info " + q(source)), 0) << err();
    // The line breaks on both sides make the match cover a whole line, so a longer text that
    // merely contains these words does not pass.
    EXPECT_NE(out().find("\npixel size: not recorded\n"), std::string::npos) << out();

    const auto tif = dir / "calibrated.tif";
    ASSERT_EQ(tool("convert " + q(source) + " " + q(tif) + " --um-per-pixel 0.5 --compression deflate"), 0) << err();
    // The size option must not touch the pixels: Deflate is lossless, so the TIFF decodes to
    // exactly what the JPEG source decodes to.
    EXPECT_EQ(LoadPictureFile(tif), LoadPictureFile(source));
    EXPECT_DOUBLE_EQ(RecordedPixelSize(readBytes(tif)), 0.5);
    ASSERT_EQ(tool("info " + q(tif)), 0) << err();
    EXPECT_NE(out().find("kind: TIFF\nwidth: 161\nheight: 120\n"), std::string::npos) << out();
    EXPECT_NE(out().find("\npixel size: 0.5 um\n"), std::string::npos) << out();

    // The TIFF's pixel size goes on into a JPEG; the EXIF of a JPEG source
    // stays beside the one given.
    const auto fromTif = dir / "from-tif.jpg";
    ASSERT_EQ(tool("rotate-left " + q(tif) + " " + q(fromTif)), 0) << err();
    // No --um-per-pixel is given here, so the 0.5 can only come from the TIFF. Both axes are
    // alike, which is why the quarter turn leaves the single number unchanged.
    EXPECT_DOUBLE_EQ(RecordedPixelSize(readBytes(fromTif)), 0.5);
    const auto given = dir / "given.jpg";
    ASSERT_EQ(tool("convert " + q(source) + " " + q(given) + " --um-per-pixel 2.5"), 0) << err();
    EXPECT_DOUBLE_EQ(RecordedPixelSize(readBytes(given)), 2.5);
    // The skip stands after the checks that need no exiftool, so those run on every machine.
    if (!hasExiftool())
        GTEST_SKIP() << "exiftool is not installed (libimage-exiftool-perl)";
    EXPECT_EQ(exiftoolValue(given, "Make"), "Kestrel");
    // The Exif resolution counts pixels per centimetre, which is unit 3. A centimetre has 10000
    // micrometres, so 2.5 um per pixel gives 10000 / 2.5 = 4000.
    EXPECT_EQ(output("exiftool -n -s3 -EXIF:XResolution -EXIF:ResolutionUnit " + q(given)), "4000\n3\n");
}

TEST_F(ToolTest, TurnsAndFlipsMatchTheLibrary)
{
    const Bitmap24 src = LoadPictureFile(testPictures() / "photo24.bmp");
    // The library's angle runs counter-clockwise: 90 goes with rotate-left and 270 with
    // rotate-right. Each expected picture is worked out in memory from the same decoded source
    // that the tool is given as a file.
    const std::vector<std::pair<std::string, Bitmap24>> cases = {
        {"flip", FlipReverse(true, false, src.view())},
        {"mirror", FlipReverse(false, true, src.view())},
        {"rotate-left", Rotate90(90, src.view())},
        {"rotate-right", Rotate90(270, src.view())},
    };
    for (const auto& [command, expected] : cases) {
        const auto target = dir / (command + ".bmp");
        ASSERT_EQ(tool(command + " " + q(testPictures() / "photo24.bmp") + " " + q(target)), 0) << err();
        // Source and target are both BMP, so no lossy coding comes between and the comparison can
        // be exact.
        EXPECT_EQ(LoadPictureFile(target), expected) << command;
    }
    // A turned JPEG carries the new width and height in its EXIF block.
    const auto turned = dir / "turned.jpg";
    // The source is 161 x 120. The Exif size and the size that identify reads from the JPEG itself
    // must both become 120 x 161; if only one were exchanged, other programs would see two
    // different shapes.
    ASSERT_EQ(tool("rotate-right " + q(testPictures() / "photo_exif.jpg") + " " + q(turned)), 0) << err();
    EXPECT_EQ(exiftoolValue(turned, "ExifImageWidth"), "120");
    EXPECT_EQ(exiftoolValue(turned, "ExifImageHeight"), "161");
    EXPECT_EQ(output("/usr/bin/identify -format '%w %h' " + q(turned)), "120 161");
}

TEST_F(ToolTest, BadInputGivesOneLineAndFailure)
{
    // A little-endian TIFF header of eight bytes whose version is 43 where a classic TIFF has 42.
    // The file exists and can be read, so the failure has to come from the version check.
    writeBytes(dir / "broken.tif", {'I', 'I', 43, 0, 8, 0, 0, 0});
    // Each command line is paired with a piece its message must contain: the file or option at
    // fault, or the reason. The cases cover unreadable input, file types that are not taken as
    // source or target, option values out of range, a missing argument and a target folder that
    // does not exist.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"info " + q(dir / "broken.tif"), "TIFF: Unsupported version"},
        {"info " + q(dir / "missing.jpg"), "missing.jpg"},
        {"convert " + q(testPictures() / "photo.png") + " " + q(dir / "x.jpg"), "photo.png"},
        {"convert " + q(testPictures() / "photo.jpg") + " " + q(dir / "x.png"), "x.png"},
        {"convert " + q(testPictures() / "photo.jpg") + " " + q(dir / "x.jpg") + " --quality 0", "--quality"},
        {"convert " + q(testPictures() / "photo.jpg"), "usage"},
        {"flip " + q(testPictures() / "photo.jpg") + " " + q(dir / "no" / "x.jpg"), "no/x.jpg"},
        {"convert " + q(testPictures() / "photo.jpg") + " " + q(dir / "x.bmp") + " --um-per-pixel 0.5", "x.bmp"},
        {"convert " + q(testPictures() / "photo.jpg") + " " + q(dir / "x.tif") + " --um-per-pixel 0", "--um-per-pixel"},
        {"convert " + q(testPictures() / "photo.jpg") + " " + q(dir / "x.tif") + " --compression lzw", "--compression"},
    };
    for (const auto& [args, part] : cases) {
        EXPECT_NE(tool(args), 0) << args;
        const std::string message = err();
        EXPECT_NE(message.find(part), std::string::npos) << args << ": " << message;
        // Exactly one line break means one complete line: a message without its end, or one
        // followed by further lines, fails here.
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    }
    // Several cases share these target names, so one look after the loop shows that none of the
    // refused commands left a picture under them.
    for (const char* name : {"x.jpg", "x.bmp", "x.tif"})
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
}

// Every command that writes a picture, into TIFF and JPEG, from a calibrated
// TIFF and a calibrated JPEG whose pixels are 0.5 um wide and 0.25 um high:
// the output records the pixel size of its own grid, per axis. Resizing to
// half records pixels twice as large (not the source's); a quarter turn
// exchanges width and height; everything else keeps them.
TEST_F(ToolTest, EveryCommandRecordsThePixelSizeOfItsOutput)
{
    Bitmap24 picture(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // The factors keep every value inside a byte for 40 x 30 pixels: 39 * 6 = 234, 29 * 8
            // = 232 and (39 + 29) * 3 = 204, so the gradients never wrap around.
            uint8_t* p = picture.row(y) + 3 * x;
            p[0] = uint8_t(x * 6), p[1] = uint8_t(y * 8), p[2] = uint8_t((x + y) * 3);
        }
    const auto tifSource = dir / "source.tif";
    // The two sizes differ on purpose. With square pixels, a turn that forgot to exchange the axes
    // would go unnoticed.
    SaveTIFF(tifSource, picture.view(), {TiffCompression::None, 0.5, 0.25});
    const auto jpgSource = dir / "source.jpg";
    TExifData none;
    ASSERT_EQ(WriteJpegResult(jpgSource, EncodeJpeg(picture.view(), 90), none, "source.jpg", 0.5, 0.25), "");

    // The expected size follows from the area shown, which stays the same: 40 pixels of 0.5 um are
    // 20 um, so 20 columns give 1.0 um and 80 columns give 0.25 um. Likewise 30 rows of 0.25 um
    // are 7.5 um, and 15 rows give 0.5 um.
    const struct {
        std::string command;
        PixelSize expected;
        int width, height;
    } cases[] = {
        {"resize --width 20 --height 15", {1.0, 0.5}, 20, 15},
        {"resize --width 80 --height 15", {0.25, 0.5}, 80, 15},
        {"resize --width 40 --height 30 --kernel Box", {0.5, 0.25}, 40, 30},
        {"rotate-left", {0.25, 0.5}, 30, 40},
        {"rotate-right", {0.25, 0.5}, 30, 40},
        {"flip", {0.5, 0.25}, 40, 30},
        {"mirror", {0.5, 0.25}, 40, 30},
        {"convert", {0.5, 0.25}, 40, 30},
        {"blur", {0.5, 0.25}, 40, 30},
        {"sharpen", {0.5, 0.25}, 40, 30},
        {"negative", {0.5, 0.25}, 40, 30},
        {"greyscale", {0.5, 0.25}, 40, 30},
        {"adjust --brightness 10", {0.5, 0.25}, 40, 30},
    };
    const bool tifffile = hasTifffileAndPillow();
    for (const auto& source : {tifSource, jpgSource}) {
        for (const auto& c : cases) {
            for (const char* extension : {".tif", ".jpg"}) {
                const auto target = dir / (std::string("out") + extension);
                // The target names repeat from case to case. Without the removal, a command that
                // wrote nothing would be judged by the file of the case before it.
                std::filesystem::remove(target);
                const std::string what = c.command + " " + source.filename().string() + " -> " + extension;
                ASSERT_EQ(tool(c.command + " " + q(source) + " " + q(target)), 0) << what << ": " << err();
                const Bitmap24 written = LoadPictureFile(target);
                EXPECT_EQ(written.width(), c.width) << what;
                EXPECT_EQ(written.height(), c.height) << what;
                const PixelSize recorded = RecordedPixelSizes(readBytes(target));
                // The files record a resolution, so the size read back has been through a
                // reciprocal; the tiny tolerance allows for rounding only.
                EXPECT_NEAR(recorded.x, c.expected.x, 1e-12) << what;
                EXPECT_NEAR(recorded.y, c.expected.y, 1e-12) << what;
                // What other programs read: pixels per micrometre in the
                // TIFF (its unit is the ImageJ description's), per
                // centimetre in the EXIF block.
                if (std::string(extension) == ".tif" && tifffile) {
                    // The resolution tag is a fraction, numerator first, and its reciprocal is
                    // micrometres per pixel. The script stands in single quotes for the shell, so
                    // the Python inside uses double quotes alone.
                    const std::string read =
                        output("/usr/bin/python3 -c 'import sys, tifffile\n"
                               "t = tifffile.TiffFile(sys.argv[1]); p = t.pages[0].tags\n"
                               "r = lambda n: p[n].value[0] / p[n].value[1]\n"
                               "print(\"%.6g %.6g %s\" % (1 / r(\"XResolution\"), 1 / r(\"YResolution\"), "
                               "t.imagej_metadata[\"unit\"]))' " +
                               q(target));
                    EXPECT_EQ(read, PixelSizeText(c.expected.x) + " " + PixelSizeText(c.expected.y) + " micron\n")
                        << what;
                }
                if (std::string(extension) == ".jpg" && hasExiftool()) {
                    // Here the numbers are pixels per centimetre: a width of 0.5 um is expected as
                    // 10000 / 0.5 = 20000 and a height of 0.25 um as 40000.
                    const std::string read =
                        output("exiftool -n -s3 -EXIF:XResolution -EXIF:YResolution -EXIF:ResolutionUnit " + q(target));
                    EXPECT_EQ(read,
                              PixelSizeText(1e4 / c.expected.x) + "\n" + PixelSizeText(1e4 / c.expected.y) + "\n3\n")
                        << what;
                }
            }
        }
    }
}

// --um-per-pixel gives the source's pixel size; resize derives the output's
// from it. A source without one gives outputs without one.
TEST_F(ToolTest, GivenPixelSizeIsTheSourcesAndUncalibratedStaysUncalibrated)
{
    const auto source = testPictures() / "photo.jpg"; // records none
    const auto half = dir / "half.tif";
    const Bitmap24 picture = LoadPictureFile(source);
    // Only the width is halved, so the two axes must come out with different sizes although a
    // single number is given for both.
    ASSERT_EQ(tool("resize " + q(source) + " " + q(half) + " --width " + std::to_string(picture.width() / 2) +
                   " --height " + std::to_string(picture.height()) + " --um-per-pixel 0.5"),
              0)
        << err();
    const PixelSize recorded = RecordedPixelSizes(readBytes(half));
    // The halving is an integer division, so an odd width does not give exactly twice the size:
    // 161 columns would become 80, and 0.5 * 161 / 80 is 1.00625, not 1. The formula repeats that
    // division to stay exact for either case.
    EXPECT_NEAR(recorded.x, 0.5 * picture.width() / (picture.width() / 2), 1e-12);
    EXPECT_NEAR(recorded.y, 0.5, 1e-12);
    ASSERT_EQ(tool("info " + q(half)), 0) << err();
    // The text is built from both axes as they were read from the file, so info has to print the
    // same pair.
    EXPECT_NE(out().find("\npixel size: " + PixelSizeText(recorded) + "\n"), std::string::npos) << out();

    for (const char* name : {"plain.tif", "plain.jpg"}) {
        ASSERT_EQ(tool("resize " + q(source) + " " + q(dir / name) + " --width 20 --height 20"), 0) << err();
        EXPECT_FALSE(RecordedPixelSizes(readBytes(dir / name)).recorded()) << name;
    }
    // A BMP cannot record one.
    EXPECT_NE(tool("blur " + q(source) + " " + q(dir / "x.bmp") + " --um-per-pixel 0.5"), 0);
    // The message must name the target, since it is the target's format that cannot hold the given
    // size.
    EXPECT_NE(err().find("x.bmp"), std::string::npos) << err();
}
