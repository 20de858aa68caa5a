// pixmira-tool fuse and sharpness end to end: real files in, real files out.
#include "FocusTestSupport.h"
#include "common/AtomicFile.h"
#include "imaging/codec/PictureFile.h"
#include "imaging/codec/PixelSizeMetadata.h"
#include "imaging/codec/TIFFStackWriter.h"
#include "imaging/codec/TIFFWriter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <tiffio.h>
#include <vector>

namespace pixmira {
namespace {

namespace fs = std::filesystem;

// "z3.tif"
std::string numbered(const char* stem, std::size_t k, const char* extension)
{
    std::string name = stem;
    name += std::to_string(k);
    name += extension;
    return name;
}

// What one run of the tool left behind: its exit status, or -1 if the shell did not exit normally,
// and the full text of both output streams.
struct Outcome {
    int status;
    std::string output;
    std::string errors;
};

// Gives each test a temporary folder of its own. Tests write input files there, start the real
// program through run(), and read back the files it made; nothing is linked in from the tool, so
// only its files, streams and exit status can be checked.
class FocusTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment variable takes precedence over the path compiled in, so the same test
        // binary can run against a tool in another build folder.
        const char* binary = std::getenv("PIXMIRA_BINARY_DIR");
        tool_ = binary ? fs::path(binary) / "bin" / "pixmira-tool" : fs::path(PIXMIRA_TOOL_PATH);
        ASSERT_TRUE(fs::exists(tool_)) << tool_;
        std::string pattern = (fs::temp_directory_path() / "focus-tool-XXXXXX").string();
        // mkdtemp writes the unique name over the X characters, so it needs a string it may
        // change. folder_ is set only once the folder exists, because TearDown deletes whatever it
        // names, even after a failed SetUp.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    // The arguments go through the shell unquoted, so paths must not contain spaces or shell
    // characters. Each run overwrites the two captured streams, which is why they are read into
    // the result at once.
    Outcome run(const std::string& arguments) const
    {
        const std::string out = path("stdout.txt"), errors = path("stderr.txt");
        const std::string command = tool_.string() + " " + arguments + " >" + out + " 2>" + errors;
        // std::system returns a wait status, not the exit code; the macros below extract the code
        // that the tests compare with 0 and 1.
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readWholeFile(out), readWholeFile(errors)};
    }

    // The slices as TIFF files recording `umPerPixel`; their names, spaced.
    std::string writeSeries(const test::FocusSeries& series, double umPerPixel)
    {
        // Every name is followed by a space, the last one too, so callers can append an option or
        // another file directly. Files are numbered from 0 in depth order, and tests refer to them
        // by name, such as z0.tif.
        std::string names;
        for (std::size_t k = 0; k < series.slices.size(); ++k) {
            const std::string name = path(numbered("z", k, ".tif"));
            SaveTIFF(name, series.slices[k].view(), {TiffCompression::Deflate, umPerPixel});
            names += name + " ";
        }
        return names;
    }

    fs::path tool_;
    fs::path folder_;
};

TEST_F(FocusTool, FusesFilesIntoACalibratedPictureWithItsHeightMap)
{
    // Six slices with breathing 0.002: the last is enlarged by 1.01, so a good result needs the
    // slices aligned first.
    const test::FocusSeries series = test::makeFocusSeries(120, 90, 6, 0.9, 0.002);
    const std::string names = writeSeries(series, 0.4);
    const Outcome o = run("fuse " + names + "-o " + path("sharp.tif") + " --height-map " + path("map.tif") +
                          " --height-preview " + path("map.jpg"));
    ASSERT_EQ(o.status, 0) << o.errors;
    const Bitmap24 fused = LoadPictureFile(path("sharp.tif"));
    // The bar is the aligned oracle, not the truth itself, since resampled 8-bit slices cannot
    // give the truth back exactly. The fusion may be at most 1 dB worse, with 4 pixels at each
    // edge left out.
    EXPECT_GT(test::psnr(fused, series.truth, 4), test::psnr(series.alignedOracle, series.truth, 4) - 1.0);
    const std::string bytes = readWholeFile(path("sharp.tif"));
    EXPECT_EQ(RecordedPixelSizes(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())),
              PixelSize::Square(0.4));

    // Read with libtiff directly, as the test needs the tags and the raw 16-bit values.
    TIFF* tif = TIFFOpen(path("map.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint16_t bits = 0;
    char* description = nullptr;
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description);
    EXPECT_EQ(bits, 16);
    // libtiff owns the description and frees it in TIFFClose, so the text is copied while the file
    // is open.
    const std::string text = description ? description : "";
    EXPECT_NE(text.find("unit=micron\n"), std::string::npos) << text;
    EXPECT_NE(text.find("vunit=slice\n"), std::string::npos) << text;
    // c1 converts a value to slices: check the middle row against the truth.
    const double perUnit = std::stod(text.substr(text.find("c1=") + 3));
    std::vector<uint16_t> row(120);
    // Row 45 of 90. The loop below compares columns 10 to 109, which is 100 pixels and hence the
    // divisor, and leaves out 10 at each side. The heights may be off by 0.4 slices on average.
    TIFFReadScanline(tif, row.data(), 45, 0);
    TIFFClose(tif);
    double error = 0;
    for (int x = 10; x < 110; ++x)
        error += std::abs(row[static_cast<std::size_t>(x)] * perUnit - series.height[45 * 120 + x]);
    EXPECT_LT(error / 100, 0.4);
    EXPECT_EQ(LoadPictureFile(path("map.jpg")).width(), 120);
}

// A z-stack gives its pages as slices in page order: fusing it gives exactly
// what fusing the same slices as separate files gives, with the same count
// of slices in the height map, and the stack's pixel size recorded.
TEST_F(FocusTool, AMultiPageStackFusesLikeItsPagesAsFiles)
{
    const test::FocusSeries series = test::makeFocusSeries(96, 72, 5, 1.0, 0.003);
    const std::string names = writeSeries(series, 0.25);
    TiffStackOptions options;
    options.pixelSize = PixelSize::Square(0.25);
    TIFFStackWriter stack(path("stack.tif"), options);
    for (const Bitmap24& slice : series.slices)
        stack.addPage(slice.view());
    // The tool reads the stack from disk in another process, so the file has to be complete before
    // the first run that uses it.
    stack.finish();

    ASSERT_EQ(run("fuse " + names + "-o " + path("files.bmp") + " --height-map " + path("files-map.tif")).status, 0);
    const Outcome o =
        run("fuse " + path("stack.tif") + " -o " + path("stack.tif.bmp") + " --height-map " + path("stack-map.tif"));
    ASSERT_EQ(o.status, 0) << o.errors;
    // Compared byte for byte: any difference in page order, decoding or alignment would show,
    // where a PSNR threshold could hide it.
    EXPECT_EQ(readWholeFile(path("stack.tif.bmp")), readWholeFile(path("files.bmp")));
    const std::string filesMap = readWholeFile(path("files-map.tif"));
    const std::string stackMap = readWholeFile(path("stack-map.tif"));
    EXPECT_EQ(stackMap, filesMap); // same heights, same units per slice, same pixel size

    // A stack and a single picture together: the stack's pages, then the file.
    ASSERT_EQ(run("fuse " + names + path("z4.tif") + " -o " + path("files6.bmp")).status, 0);
    // z4.tif is already the last of the five slices, so both runs fuse six pictures in the order
    // 0, 1, 2, 3, 4, 4.
    const Outcome mixed = run("fuse " + path("stack.tif") + " " + path("z4.tif") + " -o " + path("mixed.bmp"));
    ASSERT_EQ(mixed.status, 0) << mixed.errors;
    EXPECT_EQ(readWholeFile(path("mixed.bmp")), readWholeFile(path("files6.bmp")));
}

TEST_F(FocusTool, SixteenBitGreySlicesFuse)
{
    const test::FocusSeries series = test::makeFocusSeries(64, 48, 4, 1.0, 0.0);
    std::string names;
    for (std::size_t k = 0; k < series.slices.size(); ++k) {
        std::vector<uint16_t> grey(64 * 48);
        // Multiplying by 257 spreads a byte over the full 16-bit range: 255 becomes 65535 and 200
        // becomes 51400. Only green is used.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                grey[static_cast<std::size_t>(y) * 64 + x] =
                    static_cast<uint16_t>(series.slices[k].row(y)[3 * x + 1] * 257);
        const std::string name = path(numbered("g", k, ".tif"));
        SaveGrey16TIFF(name, grey.data(), 64, 48, {});
        names += name + " ";
    }
    const Outcome o = run("fuse " + names + "-o " + path("grey.bmp"));
    ASSERT_EQ(o.status, 0) << o.errors;
    const Bitmap24 fused = LoadPictureFile(path("grey.bmp"));
    EXPECT_EQ(fused.width(), 64);
    // Bytes 30 and 31 are the first two channels of pixel 10.
    EXPECT_EQ(fused.row(10)[30], fused.row(10)[31]); // still grey
}

TEST_F(FocusTool, BadInputEndsWithAMessageNamingTheFile)
{
    const test::FocusSeries series = test::makeFocusSeries(40, 30, 3, 1.0, 0.0);
    const std::string names = writeSeries(series, 0.0);
    writeFileAtomically(path("broken.jpg"), std::string("\xFF\xD8\xFF\xE0 not really a JPEG"));
    // The series is 40 x 30, so only the width differs; matching height must not be enough.
    SaveTIFF(path("small.tif"), test::texturedPicture(20, 30).view());
    struct Case {
        std::string arguments;
        std::string expected;
    };
    // Each expected text is a fragment to be found in the error stream. Where a file is at fault
    // it contains the file's name, so a general message would not pass.
    const Case cases[] = {
        {"fuse " + names + path("broken.jpg") + " -o " + path("out.tif"), "broken.jpg"},
        {"fuse " + names + path("small.tif") + " -o " + path("out.tif"), "small.tif) is 20 x 30 pixels"},
        {"fuse " + names + path("missing.tif") + " -o " + path("out.tif"), "missing.tif"},
        {"fuse " + names, "give -o OUT"},
        {"fuse -o " + path("out.tif"), "usage: IN..."},
        {"fuse " + names + "-o " + path("out.png"), "out.png"},
        {"fuse " + names + "-o " + path("out.tif") + " --height-map " + path("map.jpg"), "16-bit TIFF"},
        {"fuse " + names + "-o " + path("out.tif") + " --window 9", "--window"},
        {"fuse " + names + "-o " + path("out.tif") + " --sharpest", "unknown option --sharpest"},
        {"sharpness " + path("z0.tif") + " --measure best", "unknown measure \"best\""},
        {"sharpness " + path("z0.tif") + " --region 1,2,3", "--region"},
        {"sharpness", "usage: FILE..."},
    };
    for (const Case& c : cases) {
        const Outcome o = run(c.arguments);
        EXPECT_EQ(o.status, 1) << c.arguments << "\n" << o.errors;
        EXPECT_NE(o.errors.find(c.expected), std::string::npos) << c.arguments << "\n" << o.errors;
        // A failed run must leave no output. The cases share one folder, so a file left by an
        // earlier case would fail the later ones too.
        EXPECT_FALSE(fs::exists(path("out.tif"))) << c.arguments;
    }
}

TEST_F(FocusTool, SharpnessPrintsEveryFileAndNamesTheUnreadable)
{
    const Bitmap24 sharp = test::texturedPicture(50, 40);
    SaveTIFF(path("sharp.tif"), sharp.view());
    SaveTIFF(path("soft.tif"), test::gaussianBlur(sharp, 1.5).view());
    // The missing file stands in the middle, so the score of soft.tif shows that the tool carries
    // on after a failure, while the exit status still reports it.
    const std::string files = path("sharp.tif") + " " + path("missing.tif") + " " + path("soft.tif");
    for (const char* measure : {"", " --measure laplacian-energy", " --measure normalised-variance"}) {
        const Outcome o = run("sharpness " + files + measure);
        EXPECT_EQ(o.status, 1) << measure;
        EXPECT_NE(o.errors.find("missing.tif"), std::string::npos) << o.errors;
        std::istringstream lines(o.output);
        std::string line;
        std::vector<std::pair<std::string, double>> scores;
        while (std::getline(lines, line)) {
            // Searches from the end because the path before the score could itself contain a colon
            // and a space.
            const auto colon = line.rfind(": ");
            ASSERT_NE(colon, std::string::npos) << line;
            scores.emplace_back(fs::path(line.substr(0, colon)).filename().string(), std::stod(line.substr(colon + 2)));
        }
        // ASSERT rather than EXPECT, since the lines below index both entries.
        ASSERT_EQ(scores.size(), 2u) << o.output;
        EXPECT_EQ(scores[0].first, "sharp.tif");
        EXPECT_EQ(scores[1].first, "soft.tif");
        EXPECT_GT(scores[0].second, scores[1].second) << measure;
    }
    // A region of flat colour scores 0.
    Bitmap24 half = sharp;
    // Fills columns 0 to 19, exactly the region passed below. The other half keeps its texture, so
    // a tool that ignored the region would not print 0.
    for (int y = 0; y < 40; ++y)
        std::fill_n(half.row(y), 3 * 20, uint8_t(128));
    SaveTIFF(path("half.tif"), half.view());
    const Outcome o = run("sharpness " + path("half.tif") + " --region 0,0,20,40");
    EXPECT_EQ(o.status, 0) << o.errors;
    // The whole output is fixed: the path as it was given, and zero printed without decimals.
    EXPECT_EQ(o.output, path("half.tif") + ": 0\n");
}

TEST_F(FocusTool, EachCommandExplainsItself)
{
    for (const char* command : {"fuse", "sharpness", "calibrate"}) {
        const Outcome o = run(std::string(command) + " --help");
        EXPECT_EQ(o.status, 0) << command;
        // rfind with position 0 can match only at the very start, so this tests a prefix. Help
        // that was asked for goes to standard output with status 0, whereas the usage errors above
        // go to the error stream with status 1.
        EXPECT_EQ(o.output.rfind(std::string("usage: pixmira-tool ") + command, 0), 0u) << o.output;
    }
}

} // namespace
} // namespace pixmira
