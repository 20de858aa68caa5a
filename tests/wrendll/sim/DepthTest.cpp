// The slide's depth in the simulated camera: without a relief the pictures
// are exactly those of the flat slide; with one, sharpness peaks at the focus
// offset, auto focus goes there, and the magnification breathes with focus.

#include "wrendll/sim/AnalogOutput.h"
#include "wrendll/sim/CameraState.h"
#include "wrendll/sim/Defocus.h"
#include "wrendll/sim/SimulatorOptions.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace pixmira::wren::sim;

namespace {

uint64_t fnv1a(const pixmira::Bitmap24& b)
{
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < b.height(); ++y)
        for (int i = 0; i < b.width() * 3; ++i) {
            h ^= b.row(y)[i];
            h *= 1099511628211ull;
        }
    return h;
}

pixmira::Bitmap24 render(const ShotConditions& shot, int width, int height)
{
    pixmira::Bitmap24 out(width, height);
    renderSpecimen(shot, out);
    return out;
}

CameraState cameraWith(const std::vector<std::string>& options)
{
    std::vector<std::string> args{"--socket", "/nonexistent"};
    args.insert(args.end(), options.begin(), options.end());
    const ParsedCommandLine parsed = parseCommandLine(args);
    EXPECT_TRUE(parsed.options) << parsed.error;
    return CameraState(parsed.options ? parsed.options->camera : CameraConfig{});
}

// Luma of the analogue output for what the camera sees now.
std::vector<uint8_t> liveLuma(AnalogOutput& output, const CameraState& camera)
{
    std::vector<uint8_t> frame(output.frameBytes());
    output.frame(camera.liveConditions(), 7, frame.data());
    std::vector<uint8_t> luma(frame.size() / 2);
    for (std::size_t i = 0; i < luma.size(); ++i)
        luma[i] = frame[2 * i];
    return luma;
}

// Squared differences of neighbours in the middle of a luma frame (an eighth
// of its width and height, where the relief is close to the centre's
// height): a crude contrast figure, enough to see where it is sharpest.
double centreContrast(const std::vector<uint8_t>& luma, int width, int height)
{
    double sum = 0;
    for (int y = height * 7 / 16; y < height * 9 / 16; ++y)
        for (int x = width * 7 / 16; x < width * 9 / 16; ++x) {
            const double d = luma[y * width + x + 1] - luma[y * width + x];
            sum += d * d;
        }
    return sum;
}

} // namespace

// Checksums of pictures rendered before the slide had any depth: a flat slide
// must still give exactly these, whatever the focus would say.
TEST(SlideRelief, FlatSlideRendersExactlyAsBefore)
{
    struct Case {
        int zoom;
        double exposure;
        double noise;
        uint32_t seed;
        int width, height;
        uint64_t checksum;
    };
    const Case cases[] = {
        {71, 1.0, 1.2, 1, 320, 240, 0xe7a4e1394a362a86ull},
        {213, 0.8, 3.5, 9, 640, 480, 0x12c5f2fc38c29a67ull},
        {131, 1.3, 0.0, 1, 768, 576, 0x2d2d7c76f614939dull},
    };
    for (const Case& c : cases) {
        ShotConditions shot;
        shot.zoom = c.zoom;
        shot.exposure = c.exposure;
        shot.noise = c.noise;
        shot.seed = c.seed;
        EXPECT_EQ(fnv1a(render(shot, c.width, c.height)), c.checksum) << "zoom " << c.zoom;
        // A focal plane far off and another seed change nothing without a relief.
        shot.focalPlaneUm = 50;
        shot.reliefSeed = 77;
        EXPECT_EQ(fnv1a(render(shot, c.width, c.height)), c.checksum) << "zoom " << c.zoom;
    }
}

// The live video is sharpest in the middle of the field at the focus offset,
// in manual focus; auto focus shows the same picture whatever register 103 holds.
TEST(SlideRelief, LiveSharpnessPeaksAtTheFocusOffset)
{
    struct Case {
        int offset;
        const char* relief;
        const char* zoomCode; // optical zoom register value, focal length in tenths of a mm
    };
    const Case cases[] = {{121, "30", "71"}, {37, "30", "71"}, {200, "20", "213"}};
    for (const Case& c : cases) {
        CameraState camera = cameraWith({"--specimen-relief", c.relief, "--focus-offset", std::to_string(c.offset),
                                         "--seed", std::to_string(c.offset)});
        Bytes zoom(8, 0);
        const int z = std::stoi(c.zoomCode);
        zoom[0] = static_cast<uint8_t>(z);
        zoom[4] = 10;
        ASSERT_EQ(camera.writeData(71, zoom), code::kAck);
        AnalogOutput output(video::Standard::PAL);
        ASSERT_EQ(camera.writeInt(33, 3), code::kAck);
        int best = 0;
        double bestContrast = -1;
        std::vector<double> contrast;
        for (int p : {c.offset - 12, c.offset - 2, c.offset - 1, c.offset, c.offset + 1, c.offset + 2, c.offset + 12}) {
            ASSERT_EQ(camera.writeInt(103, p), code::kAck);
            contrast.push_back(centreContrast(liveLuma(output, camera), output.width(), output.height()));
            if (contrast.back() > bestContrast) {
                bestContrast = contrast.back();
                best = p;
            }
        }
        // The window holds a patch of the relief around the centre's height,
        // so its own best focus may lie a position away.
        EXPECT_LE(std::abs(best - c.offset), 1) << "offset " << c.offset << " " << ::testing::PrintToString(contrast);
        // Well out of focus the picture has lost much of its detail.
        EXPECT_LT(contrast.front(), 0.8 * bestContrast) << "offset " << c.offset;
        EXPECT_LT(contrast.back(), 0.8 * bestContrast) << "offset " << c.offset;

        ASSERT_EQ(camera.writeInt(103, c.offset), code::kAck);
        const auto manualAtOffset = liveLuma(output, camera);
        ASSERT_EQ(camera.writeInt(103, c.offset > 120 ? 1 : 240), code::kAck);
        ASSERT_EQ(camera.writeInt(33, 2), code::kAck);
        EXPECT_EQ(camera.focusPositionInUse(), c.offset);
        EXPECT_EQ(liveLuma(output, camera), manualAtOffset) << "offset " << c.offset;
    }
}

// The scale's ticks spread by the magnification the focus position gives.
TEST(SlideRelief, BreathingScalesThePictureAsStated)
{
    // Locates the tick of division k near where the nominal scale puts it, to
    // a fraction of a pixel: the centroid of darkness on a row above the baseline.
    auto tickX = [](const pixmira::Bitmap24& b, double umPerPixel, int k, double magnification) {
        const double cx = (b.width() - 1) / 2.0, cy = (b.height() - 1) / 2.0;
        const int y = static_cast<int>(std::lround(cy - 8.0 / umPerPixel));
        const double expected = cx + (10.0 * k - 500) / umPerPixel * magnification;
        double weight = 0, moment = 0;
        for (int x = static_cast<int>(expected) - 3; x <= static_cast<int>(expected) + 4; ++x) {
            const double dark = std::max(0, 200 - b.row(y)[3 * x + 1]);
            weight += dark;
            moment += dark * x;
        }
        return moment / weight;
    };
    // Far from focus the ticks blur away, so stay within a few positions and
    // breathe strongly.
    CameraState camera = cameraWith({"--specimen-relief", "0.01", "--breathing", "10", "--focus-offset", "120"});
    ASSERT_EQ(camera.writeInt(33, 3), code::kAck);
    const int width = 1600, height = 1200;
    const double umPerPixel = micrometresPerPixel(71, width);
    for (int position : {116, 120, 124}) {
        ASSERT_EQ(camera.writeInt(103, position), code::kAck);
        const double magnification = 1.0 + 0.10 * (position - 120) / 100.0;
        EXPECT_DOUBLE_EQ(camera.liveConditions().magnification, magnification);
        ShotConditions shot = camera.liveConditions();
        shot.noise = 0;
        const pixmira::Bitmap24 picture = render(shot, width, height);
        const double span =
            tickX(picture, umPerPixel, 90, magnification) - tickX(picture, umPerPixel, 10, magnification);
        EXPECT_NEAR(span / (800.0 / umPerPixel), magnification, 0.0005) << "position " << position;
    }
}

// The analogue output keeps the sharp specimen and its blur levels while only
// the focus changes: each frame is the one an output that renders the view
// afresh gives, whatever came before (another focus, zoom, exposure, white
// balance or relief).
TEST(SlideRelief, LiveFramesOfANewFocusAreThoseOfAFreshOutput)
{
    const auto frameOf = [](AnalogOutput& output, const ShotConditions& view) {
        std::vector<uint8_t> frame(output.frameBytes());
        output.frame(view, 7, frame.data());
        return frame;
    };
    const auto at = [](int position, int zoom = 71) {
        ShotConditions view;
        view.zoom = zoom;
        view.reliefUm = 30;
        SlideRelief depth;
        depth.reliefUm = 30;
        depth.breathingPercent = 10;
        view.focalPlaneUm = focalPlaneUm(depth, position);
        view.magnification = magnificationAt(depth, position);
        return view;
    };
    ShotConditions darker = at(140);
    darker.exposure = 0.5;
    ShotConditions warmer = at(140);
    warmer.gains = {0.8, 1.0, 1.2};
    ShotConditions otherSlide = at(140);
    otherSlide.reliefSeed = 9;
    const ShotConditions views[] = {at(121), at(100), at(140),    at(140, 150), at(100),
                                    darker,  warmer,  otherSlide, at(121)};
    AnalogOutput kept(video::Standard::PAL);
    for (const ShotConditions& view : views) {
        AnalogOutput fresh(video::Standard::PAL);
        EXPECT_EQ(frameOf(kept, view), frameOf(fresh, view))
            << "zoom " << view.zoom << ", focal plane " << view.focalPlaneUm << " um";
    }
}

// Each blur level is made from the one before by the missing variance, so
// the blur filter must give the width asked for, small and large.
TEST(SlideRelief, BlurHasTheRequestedWidth)
{
    for (double sigma : {0.5, 0.87, 1.73, 3.46, 6.93, 13.86}) {
        pixmira::Bitmap24 line(301, 3);
        line.clear();
        for (int y = 0; y < 3; ++y)
            line.row(y)[3 * 150 + 1] = 255;
        gaussianBlur(line, sigma);
        // Sub-grey-level rounding limits the precision, so weigh a bright line.
        double sum = 0, second = 0;
        for (int x = 0; x < 301; ++x) {
            sum += line.row(1)[3 * x + 1];
            second += line.row(1)[3 * x + 1] * (x - 150.0) * (x - 150.0);
        }
        if (sigma >= 1.7) {
            EXPECT_NEAR(std::sqrt(second / sum), sigma, 0.1 * sigma) << sigma;
        }
        EXPECT_NEAR(sum, 255, 255 * 0.05) << sigma;
    }
}

// The wide levels are blurred on a shrunk copy and enlarged again: that must
// keep a line where it was (a half-block slip shows as a shifted centre), keep
// its light, and still give the width asked for, wherever the line falls in a
// block and whether or not the picture is a whole number of blocks wide.
TEST(SlideRelief, ShrunkLevelsKeepPlaceLightAndWidth)
{
    struct Case {
        double sigma;
        int width, line;
    };
    const Case cases[] = {{4.0, 301, 150},  {8.0, 301, 151},  {8.0, 300, 149}, {16.0, 401, 197},
                          {16.0, 401, 203}, {32.0, 601, 300}, {32.0, 603, 307}};
    for (const Case& c : cases) {
        pixmira::Bitmap24 picture(c.width, 5);
        picture.clear();
        // A broad line: a wide blur of a thin one leaves only a few grey
        // levels per pixel, and their rounding would blur the figures.
        constexpr int kHalf = 4;
        constexpr double kLineVariance = ((2 * kHalf + 1) * (2 * kHalf + 1) - 1) / 12.0;
        for (int x = c.line - kHalf; x <= c.line + kHalf; ++x)
            for (int y = 0; y < 5; ++y)
                picture.row(y)[3 * x + 1] = 255;
        defocusLevelBlur(picture, c.sigma);
        double sum = 0, first = 0, second = 0;
        for (int x = 0; x < c.width; ++x) {
            const double v = picture.row(2)[3 * x + 1];
            sum += v;
            first += v * (x - c.line);
        }
        const double centre = first / sum;
        for (int x = 0; x < c.width; ++x)
            second += picture.row(2)[3 * x + 1] * (x - c.line - centre) * (x - c.line - centre);
        const double width = std::sqrt(second / sum - kLineVariance);
        const std::string which = "sigma " + std::to_string(c.sigma) + " line " + std::to_string(c.line);
        EXPECT_NEAR(centre, 0.0, 0.25) << which;
        EXPECT_NEAR(sum, (2 * kHalf + 1) * 255, (2 * kHalf + 1) * 255 * 0.02) << which;
        EXPECT_NEAR(width, c.sigma, 0.1 * c.sigma) << which;
        EXPECT_EQ(picture.row(2)[3 * c.line + 0], 0) << which; // the other channels stay dark
    }
}

TEST(SlideRelief, OptionsAreCheckedAndDescribed)
{
    const ParsedCommandLine plain = parseCommandLine({"--socket", "s"});
    ASSERT_TRUE(plain.options);
    EXPECT_FALSE(plain.options->camera.depth.active());
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{{"--specimen-relief", "-1"},
                                                                                     {"--specimen-relief", "x"},
                                                                                     {"--focus-offset", "0"},
                                                                                     {"--focus-offset", "241"},
                                                                                     {"--breathing", "nan"}}) {
        std::vector<std::string> args{"--socket", "s"};
        args.insert(args.end(), bad.begin(), bad.end());
        EXPECT_FALSE(parseCommandLine(args).options) << bad[0] << " " << bad[1];
    }
    CameraState camera = cameraWith({"--specimen-relief", "25", "--focus-offset", "90", "--breathing=1.5"});
    const std::string text = camera.describe();
    for (const char* part : {"relief_um 25", "focus_offset 90", "breathing_percent 1.5", "depth_of_field 71 8.00"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}
