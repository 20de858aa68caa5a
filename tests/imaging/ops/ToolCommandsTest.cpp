// pixmira-tool's image commands end to end: real files in, real files out,
// results identical to the library calls the program makes.
#include "OpsTestSupport.h"
#include "common/AtomicFile.h"
#include "imaging/codec/BmpCodec.h"
#include "imaging/codec/JpegCodec.h"
#include "imaging/codec/PictureFile.h"
#include "imaging/ops/AdjustColours.h"
#include "imaging/ops/Effects.h"
#include "imaging/ops/ResampleBitmap.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using namespace pixmira;
namespace fs = std::filesystem;

namespace {

// Runs the command-line program through the shell and compares what it leaves behind with pictures
// computed in this process. Before each test the fixture locates the binary and writes a source
// picture as in.bmp; run() then gives back the exit status together with the text sent to stderr.
// BMP results must match exactly, while JPEG output is held to a PSNR threshold. The failure cases
// look for a status of 1, a telling message and no output picture.
struct Outcome {
    int status;
    std::string errors;
};

class OpsToolCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment variable, when set, takes precedence over the path compiled in as
        // PIXMIRA_TOOL_PATH.
        const char* binary = std::getenv("PIXMIRA_BINARY_DIR");
        tool_ = binary ? fs::path(binary) / "bin" / "pixmira-tool" : fs::path(PIXMIRA_TOOL_PATH);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no command is run with
        // a program that isn't there.
        ASSERT_TRUE(fs::exists(tool_)) << tool_;
        folder_ = test::testFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An odd width and height reach the edge cases of the formats: 97 pixels are 291 bytes, so
        // each 24-bit BMP row needs one padding byte, and neither side divides evenly into JPEG
        // blocks.
        source_ = test::photoLikePicture(97, 61);
        writeFileAtomically(path("in.bmp"), EncodeBmp(source_.view()));
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string path(const std::string& name) const { return (fs::path(folder_) / name).string(); }

    // Runs the tool and waits for it to end. Each call overwrites stderr.txt, so the returned
    // errors belong to this command alone.
    Outcome run(const std::string& arguments) const
    {
        const std::string errors = path("stderr.txt");
        const std::string command = tool_.string() + " " + arguments + " 2>" + errors;
        const int status = std::system(command.c_str());
        // The value from std::system is a wait status, not an exit code, and has to be unpacked.
        // -1 stands for anything but a normal exit and can't match the 0 or 1 the tests expect.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readWholeFile(errors)};
    }

    fs::path tool_;
    std::string folder_;
    Bitmap24 source_;
};

} // namespace

TEST_F(OpsToolCommands, ResultsEqualTheLibrary)
{
    // Gives the operation one view of a local picture, which the lambdas below pass as both target
    // and source, so the expected results come from in-place calls.
    auto inPlace = [&](auto operation) {
        Bitmap24 picture = source_;
        operation(picture.view());
        return picture;
    };
    // Computes the expected resize straight from source_. The name must be one that findKernel
    // knows, as the entry is used at once for both the kernel and its support.
    auto resized = [&](const char* kernel, int w, int h) {
        const KernelTableEntry* entry = findKernel(kernel);
        Bitmap24 result(w, h);
        ResampleBitmap(source_.view(), result.view(), entry->kernel, entry->support);
        return result;
    };
    AdjustValues adjust;
    adjust.brightness = 20;
    adjust.contrast = -40;
    adjust.red = 35;
    adjust.blue = -12;
    AdjustValues contrastOnly;
    contrastOnly.contrast = 80;
    // The first case names no kernel and expects Lanczos3, which pins the default. Keep the bare
    // "adjust" case last: the check after the loop reads the out.bmp it leaves.
    const struct {
        std::string arguments;
        Bitmap24 expected;
    } cases[] = {
        {"resize --width 150 --height 40", resized("Lanczos3", 150, 40)},
        {"resize --width 30 --height 77 --kernel Mitchell", resized("Mitchell", 30, 77)},
        {"resize --kernel Box --width 5 --height 5", resized("Box", 5, 5)},
        {"blur", inPlace([](PixelView v) { ApplyConvolution(v, v, BlurFilter(), true, true, true); })},
        {"sharpen", inPlace([](PixelView v) { ApplyConvolution(v, v, SharpenFilter(), true, true, true); })},
        {"negative", inPlace([](PixelView v) { ApplyNegative(v, v); })},
        {"greyscale", inPlace([](PixelView v) { ApplyGreyscale(v, v); })},
        {"adjust --brightness 20 --contrast -40 --red 35 --blue -12",
         inPlace([&](PixelView v) { ApplyAdjustment(v, v, adjust); })},
        {"adjust --contrast 80", inPlace([&](PixelView v) { ApplyAdjustment(v, v, contrastOnly); })},
        {"adjust", source_},
    };
    for (const auto& c : cases) {
        const std::string name = c.arguments.substr(0, c.arguments.find(' '));
        // The file names go between the command and its options: "resize --width 150 --height 40"
        // becomes "resize", the two paths, then " --width 150 --height 40". For "blur" there is no
        // space to find, so the name is the whole string and the remainder is empty.
        const Outcome outcome =
            run(name + " " + path("in.bmp") + " " + path("out.bmp") + c.arguments.substr(name.size()));
        // All cases write the same out.bmp. Stopping here keeps a failed command from being judged
        // by the picture of the case before it.
        ASSERT_EQ(outcome.status, 0) << c.arguments << ": " << outcome.errors;
        EXPECT_TRUE(LoadPictureFile(path("out.bmp")) == c.expected) << c.arguments;
    }
    // Manual check of the adjust sequence on one pixel: shift first, then the
    // contrast table on the shifted value.
    const uint8_t blue = source_.row(0)[0];
    // Byte 0 of a pixel is blue. Both shifts are summed before the single clamp: a blue of 5 gives
    // 5 - 12 + 20 = 13, whereas clamping after the first step would give 20.
    const int shifted = std::clamp(blue - 12 + 20, 0, 255);
    EXPECT_EQ(LoadPictureFile(path("out.bmp")).row(0)[0], blue); // the last case was the identity
    Bitmap24 adjusted = inPlace([&](PixelView v) { ApplyAdjustment(v, v, adjust); });
    EXPECT_EQ(adjusted.row(0)[0], ContrastTable(-40)[shifted]);
}

TEST_F(OpsToolCommands, JpegOutputAndJpegInput)
{
    // The ends of the quality dialog's range are both accepted.
    ASSERT_EQ(run("negative " + path("in.bmp") + " " + path("low.jpg") + " --quality 10").status, 0);
    ASSERT_EQ(run("negative " + path("in.bmp") + " " + path("out.jpg") + " --quality 100").status, 0);
    // The decoded picture is used twice: here against the expected negative, and further down as
    // the source of the expected resize.
    const Bitmap24 jpeg = LoadPictureFile(path("out.jpg"));
    ASSERT_EQ(jpeg.width(), 97);
    ASSERT_EQ(jpeg.height(), 61);
    Bitmap24 expected = source_;
    ApplyNegative(expected.view(), expected.view());
    EXPECT_GT(test::psnr(jpeg, expected), 28.0); // 4:2:0 chroma on a noisy picture; a wrong result is far below

    // A JPEG source goes through the same decoder as the program's.
    ASSERT_EQ(run("resize " + path("out.jpg") + " " + path("small.bmp") + " --width 40 --height 30").status, 0);
    // The expected picture starts from the decoded JPEG, not from source_, so the compression loss
    // is on both sides and the comparison can be exact.
    Bitmap24 fromJpeg(40, 30);
    ResampleBitmap(jpeg.view(), fromJpeg.view(), ResampleKernel::Lanczos3, 3.0f);
    EXPECT_TRUE(LoadPictureFile(path("small.bmp")) == fromJpeg);
}

TEST_F(OpsToolCommands, BadArgumentsFailWithoutWriting)
{
    const std::string in = path("in.bmp"), out = path("out.bmp");
    // Each message is only a part of the expected error text. The values lie just outside the
    // limits, such as 256, 9 and 101, and both values of the repeated --blue are within range, so
    // only the repetition can be refused.
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"resize " + in + " " + out + " --width 10", "--width and --height"},
        {"resize " + in + " " + out + " --width 0 --height 5", "--width and --height"},
        {"resize " + in + " " + out + " --width 10 --height 10 --kernel Gauss", "unknown kernel \"Gauss\""},
        {"resize " + in + " " + out + " --width ten --height 10", "whole number"},
        {"adjust " + in + " " + out + " --contrast 256", "--contrast must be between -255 and 255"},
        {"blur " + in, "usage"},
        {"sharpen " + in + " " + path("out.png"), "pictures are written as"},
        {"negative " + path("missing.bmp") + " " + out, "missing.bmp"},
        {"greyscale " + in + " " + out + " --colour", "unknown option --colour"},
        {"adjust " + in + " " + out + " --blue 255 --blue -255", "--blue is given twice"},
        {"negative " + in + " " + out + " --quality 9", "--quality must be between 10 and 100"},
        {"negative " + in + " " + out + " --quality 101", "--quality must be between 10 and 100"},
    };
    // The checks in this loop are non-fatal, so one failing case doesn't hide the ones after it.
    for (const auto& c : cases) {
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.status, 1) << c.arguments;
        EXPECT_NE(outcome.errors.find(c.message), std::string::npos) << c.arguments << ": " << outcome.errors;
        // No case here should succeed, so an out.bmp found at this point means that a refused
        // command still wrote its result.
        EXPECT_FALSE(fs::exists(out)) << c.arguments;
    }
}
