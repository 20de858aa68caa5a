// Automatic calibration against the simulated camera's own geometry: the
// stage micrometer rendered by the simulator's library at every zoom step of
// every model and at the four picture qualities (JPEG at the camera's
// quality, decoded as the program decodes it), and synthetic scales that must
// be measured along their angle or refused.
//
// The truth comes from `wren-camsim --describe --model M`, whose "scale"
// lines give, for each zoom step, the µm per pixel at each picture width.
// For example VX-B at zoom 71 and 2048 pixels: 0.585938 µm per pixel.

#include "measure/MicrometerFinder.h"

#include "TestSupport.h"
#include "imaging/codec/JpegCodec.h"
#include "imaging/core/Bitmap24.h"
#include "tests/common/CommandOutput.h"
#include "wrendll/sim/AnalogOutput.h"
#include "wrendll/sim/CameraModels.h"
#include "wrendll/sim/SlideRenderer.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>

using namespace pixmira;

namespace {

// One "scale" line of the description: µm per pixel by picture width.
struct DescribedZoom {
    int zoom = 0;
    std::map<int, double> umPerPixel;
};

std::vector<DescribedZoom> Describe(const std::string& model)
{
    const std::string command = std::string(CAMSIM_EXE) + " --describe --model " + model;
    std::istringstream lines(pixmira::test::CommandOutput(command));
    std::string line;
    std::vector<int> widths;
    std::vector<DescribedZoom> zooms;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "#" && line.find("um_per_pixel at widths") != std::string::npos) {
            words.str(line.substr(line.find("widths") + 6));
            words.clear();
            for (int w; words >> w;)
                widths.push_back(w);
        } else if (first == "scale") {
            DescribedZoom z;
            double field = 0;
            words >> z.zoom >> field;
            for (int w : widths) {
                double um = 0;
                words >> um;
                z.umPerPixel[w] = um;
            }
            zooms.push_back(z);
        }
    }
    return zooms;
}

Bitmap24 Render(int zoom, int width, int height, uint32_t seed)
{
    wren::sim::ShotConditions shot;
    shot.zoom = zoom;
    shot.noise = 1.2;
    shot.seed = seed;
    Bitmap24 picture(width, height);
    wren::sim::renderSpecimen(shot, picture);
    return picture;
}

double RelativeError(double measured, double truth)
{
    return std::abs(measured - truth) / truth;
}

} // namespace

// Every zoom step of every model at the four picture qualities: the figure is
// within 0.2 % of the simulator's geometry, and the stretch used lies on the
// scale's baseline (the middle row of the picture).
class MicrometerFinderOnModel : public testing::TestWithParam<std::string> {};

TEST_P(MicrometerFinderOnModel, MatchesTheSimulatorsGeometryAtEveryZoomAndQuality)
{
    {
        const std::string name = GetParam();
        const wren::sim::ModelInfo* model = wren::sim::findModel(name);
        ASSERT_NE(model, nullptr);
        const std::vector<DescribedZoom> zooms = Describe(name);
        ASSERT_GE(zooms.size(), 5u) << "no description of " << name;
        for (const DescribedZoom& z : zooms) {
            // UHQ and HQ share the picture size: render once per size.
            std::map<int, Bitmap24> rendered;
            for (const auto& mode : model->resolutions) {
                if (mode.format != wren::sim::PictureFormat::Jpeg || mode.code == 1)
                    continue; // the four qualities, not the test shot or TIFF
                auto it = rendered.find(mode.width);
                if (it == rendered.end())
                    it = rendered.emplace(mode.width, Render(z.zoom, mode.width, mode.height, z.zoom)).first;
                const Bitmap24 picture = DecodeJpeg(EncodeJpeg(it->second.constView(), mode.jpegQuality));
                const double truth = z.umPerPixel.at(mode.width);
                const MicrometerScale scale = FindMicrometerScale(picture.constView());
                SCOPED_TRACE(name + " zoom " + std::to_string(z.zoom) + " " + mode.label + " " +
                             std::to_string(mode.width) + " truth " + std::to_string(truth));
                EXPECT_TRUE(scale.Found()) << "refusal " << int(scale.Refusal);
                if (!scale.Found())
                    continue;
                EXPECT_LT(RelativeError(scale.MicrometresPerPixel(10.0), truth), 0.002)
                    << scale.MicrometresPerPixel(10.0);
                EXPECT_NEAR(scale.AngleDegrees, 0.0, 0.3);
                const double baseline = (mode.height - 1) / 2.0;
                EXPECT_NEAR(scale.Start.y, baseline, 30.0 / truth);
                EXPECT_NEAR(scale.End.y, baseline, 30.0 / truth);
                EXPECT_GE(scale.Divisions, kMinScaleDivisions);
                EXPECT_LT(scale.SpacingSpread, 0.1);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryModel, MicrometerFinderOnModel, testing::ValuesIn(wren::sim::modelNames()),
                         [](const testing::TestParamInfo<std::string>& param) {
                             std::string name = param.param;
                             std::erase(name, '-');
                             return name;
                         });

namespace {

// The simulator's picture of VX-B at zoom 101 and 1600 x 1200 (0.527230 µm
// per pixel by its description), drawn turned about the picture's centre.
constexpr int kZoom = 101;
constexpr int kWidth = 1600;
constexpr int kHeight = 1200;
constexpr double kTruth = 0.527230;

Bitmap24 Turned(const Bitmap24& source, double degrees)
{
    Bitmap24 out(source.width(), source.height());
    const QImage in(source.data(), source.width(), source.height(), source.stride(), QImage::Format_BGR888);
    QImage image(out.data(), out.width(), out.height(), out.stride(), QImage::Format_BGR888);
    image.fill(QColor(225, 222, 215));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.translate(kWidth / 2.0, kHeight / 2.0);
    painter.rotate(degrees);
    painter.translate(-kWidth / 2.0, -kHeight / 2.0);
    painter.drawImage(0, 0, in);
    return out;
}

// Paints an opaque patch over the scale between two stage positions (µm,
// 0 to 1000 along the scale), as a speck of dirt or a label would cover it.
Bitmap24 Covered(const Bitmap24& source, double fromUm, double toUm)
{
    Bitmap24 out = source;
    QImage image(out.data(), out.width(), out.height(), out.stride(), QImage::Format_BGR888);
    QPainter painter(&image);
    const double centre = (kWidth - 1) / 2.0;
    const double left = centre + (fromUm - 500) / kTruth;
    const double right = centre + (toUm - 500) / kTruth;
    painter.fillRect(QRectF(left, 0, right - left, kHeight), QColor(90, 60, 70));
    return out;
}

// Contrast squeezed to `keep` of itself around mid grey, with fresh noise.
Bitmap24 Faded(const Bitmap24& source, double keep)
{
    Bitmap24 out = source;
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 1.5);
    for (int y = 0; y < out.height(); ++y) {
        uint8_t* row = out.row(y);
        for (int x = 0; x < 3 * out.width(); ++x)
            row[x] =
                static_cast<uint8_t>(std::clamp(std::lround(200 + (row[x] - 200) * keep + noise(random)), 0L, 255L));
    }
    return out;
}

Bitmap24 TopQuarter(const Bitmap24& source)
{
    Bitmap24 out(source.width(), source.height() / 4);
    for (int y = 0; y < out.height(); ++y)
        std::copy_n(source.row(y), 3 * source.width(), out.row(y));
    return out;
}

} // namespace

// Along its own direction at every angle up to the limit: the figure and the
// angle are right, not the shorter spacing seen along the rows.
TEST(MicrometerFinder, MeasuresAScaleAtAnAngleAlongTheScale)
{
    const Bitmap24 straight = Render(kZoom, kWidth, kHeight, 3);
    for (double degrees : {-10.0, -6.5, -2.0, 0.7, 4.0, 10.0}) {
        const MicrometerScale scale = FindMicrometerScale(Turned(straight, degrees).constView());
        SCOPED_TRACE("turned by " + std::to_string(degrees));
        ASSERT_TRUE(scale.Found()) << "refusal " << int(scale.Refusal);
        EXPECT_LT(RelativeError(scale.MicrometresPerPixel(10.0), kTruth), 0.002) << scale.MicrometresPerPixel(10.0);
        EXPECT_NEAR(scale.AngleDegrees, degrees, 0.5);
        // The stretch runs along the scale's direction.
        const double drawn = std::atan2(scale.End.y - scale.Start.y, scale.End.x - scale.Start.x) * 180 / M_PI;
        EXPECT_NEAR(drawn, degrees, 0.5);
    }
}

// Covered parts: what stays visible gives the right figure over the stretch
// that is really a scale, never through the cover; too little is refused.
TEST(MicrometerFinder, UsesOnlyTheUncoveredStretchOrRefuses)
{
    const Bitmap24 straight = Render(kZoom, kWidth, kHeight, 4);
    const double centre = (kWidth - 1) / 2.0;
    struct Case {
        const char* what;
        double fromUm, toUm;
        bool found;
    } cases[] = {
        {"a third of the scale from its middle", 383, 716, true},
        {"all but its first 40 µm", 44, 1100, false},
        {"a single division", 495, 507, true},
        {"the edge of a cover on a division", 600, 1100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MicrometerScale scale = FindMicrometerScale(Covered(straight, c.fromUm, c.toUm).constView());
        ASSERT_EQ(scale.Found(), c.found) << "refusal " << int(scale.Refusal);
        if (!scale.Found())
            continue;
        EXPECT_LT(RelativeError(scale.MicrometresPerPixel(10.0), kTruth), 0.002) << scale.MicrometresPerPixel(10.0);
        const double coverLeft = centre + (c.fromUm - 500) / kTruth, coverRight = centre + (c.toUm - 500) / kTruth;
        // A division cut by the cover's edge may still end the stretch.
        const double half = 5.0 / kTruth;
        const bool beside = scale.End.x < coverLeft + half || scale.Start.x > coverRight - half;
        EXPECT_TRUE(beside) << "stretch " << scale.Start.x << " to " << scale.End.x << " crosses the cover";
    }
}

// Pictures that hold no scale that could be measured surely give a refusal,
// never a figure.
TEST(MicrometerFinder, RefusesWithoutARegularScale)
{
    const Bitmap24 straight = Render(kZoom, kWidth, kHeight, 5);
    Bitmap24 flat(640, 480);
    std::fill_n(flat.data(), flat.byteCount(), uint8_t(180));
    Bitmap24 noise(640, 480);
    std::mt19937 random(11);
    std::generate_n(noise.data(), noise.byteCount(), [&] { return static_cast<uint8_t>(random()); });
    struct Case {
        const char* what;
        Bitmap24 picture;
        MicrometerRefusal refusal;
    } cases[] = {
        {"cells only, no scale", TopQuarter(straight), MicrometerRefusal::NoRegularScale},
        {"a flat picture", flat, MicrometerRefusal::NoRegularScale},
        {"noise", noise, MicrometerRefusal::NoRegularScale},
        {"a scale at 2 % of its contrast", Faded(straight, 0.02), MicrometerRefusal::LowContrast},
        {"a tiny picture", Bitmap24(40, 20), MicrometerRefusal::NoRegularScale},
    };
    for (const Case& c : cases) {
        const MicrometerScale scale = FindMicrometerScale(c.picture.constView());
        EXPECT_EQ(scale.Refusal, c.refusal) << c.what;
        EXPECT_EQ(scale.MicrometresPerPixel(10.0), 0.0) << c.what;
    }
    // A faint scale that is still clear is measured.
    const MicrometerScale faint = FindMicrometerScale(Faded(straight, 0.25).constView());
    ASSERT_TRUE(faint.Found()) << "refusal " << int(faint.Refusal);
    EXPECT_LT(RelativeError(faint.MicrometresPerPixel(10.0), kTruth), 0.002);
}

namespace {

struct ToolRun {
    int status = -1;
    std::string output;
};

ToolRun RunTool(const std::string& arguments)
{
    const std::string command = std::string(PIXMIRA_TOOL_EXE) + " " + arguments + " 2>&1";
    ToolRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

void WriteJpeg(const std::filesystem::path& path, const Bitmap24& picture)
{
    const std::vector<uint8_t> bytes = EncodeJpeg(picture.constView(), 90);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

// The tool prints the figure the dialog computes, for the division spacing
// given, and refuses a picture without a scale with the reason.
TEST(MicrometerFinder, ToolPrintsTheSameFigureOrTheRefusal)
{
    test::TempFolder folder;
    const Bitmap24 straight = Render(kZoom, kWidth, kHeight, 6);
    WriteJpeg(folder / "scale.jpg", straight);
    const Bitmap24 decoded = DecodeJpeg([&] {
        std::ifstream in(folder / "scale.jpg", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }());
    const double expected = FindMicrometerScale(decoded.constView()).MicrometresPerPixel(10.0);
    ASSERT_GT(expected, 0);

    for (double tick : {10.0, 2.5}) {
        const ToolRun run =
            RunTool("calibrate " + (folder / "scale.jpg").string() + " --tick-um " + std::to_string(tick));
        ASSERT_EQ(run.status, 0) << run.output;
        double printed = 0;
        ASSERT_EQ(std::sscanf(run.output.c_str(), "um per pixel: %lf", &printed), 1) << run.output;
        EXPECT_NEAR(printed, expected * tick / 10.0, 1e-6) << run.output;
        EXPECT_NE(run.output.find("pixel size at width 1000: "), std::string::npos) << run.output;
    }

    WriteJpeg(folder / "cells.jpg", TopQuarter(straight));
    const ToolRun refused = RunTool("calibrate " + (folder / "cells.jpg").string());
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("No scale with regular divisions was found."), std::string::npos) << refused.output;
    EXPECT_EQ(refused.output.find("um per pixel"), std::string::npos) << refused.output;

    const ToolRun badTick = RunTool("calibrate " + (folder / "scale.jpg").string() + " --tick-um -3");
    EXPECT_EQ(badTick.status, 1) << badTick.output;
}

// A live frame of the camera's analogue output (PAL, 720 columns across the
// 4:3 field, as the capture device delivers it): the figure along the rows is
// within 0.5 % of the field's width over 720 columns at every zoom.
TEST(MicrometerFinder, MeasuresALiveVideoFrame)
{
    wren::sim::AnalogOutput output(wren::sim::video::Standard::PAL);
    std::vector<uint8_t> yuy2(output.frameBytes());
    for (int zoom = 71; zoom <= 356; zoom += 57) {
        wren::sim::ShotConditions view;
        view.zoom = zoom;
        output.frame(view, 1, yuy2.data());
        Bitmap24 frame(output.width(), output.height());
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const uint8_t luma = yuy2[(static_cast<std::size_t>(y) * frame.width() + x) * 2];
                std::fill_n(frame.row(y) + 3 * x, 3, luma);
            }
        const double truth = wren::sim::fieldWidthMicrometres(zoom) / output.width();
        const MicrometerScale scale = FindMicrometerScale(frame.constView());
        SCOPED_TRACE("zoom " + std::to_string(zoom) + " truth " + std::to_string(truth));
        ASSERT_TRUE(scale.Found()) << "refusal " << int(scale.Refusal);
        EXPECT_LT(RelativeError(scale.MicrometresPerPixel(10.0), truth), 0.005) << scale.MicrometresPerPixel(10.0);
    }
}
