// The depth of field measured from the live video: the width of a focus
// curve's peak, and the measure against the simulated camera, whose
// description gives the depth of field per zoom.

#include "capture/DepthOfField.h"

#include "capture/AutofocusSequence.h"
#include "tests/capture/CameraTestSupport.h"
#include "tests/capture/PanelWithLiveVideo.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

using namespace pixmira;
using namespace pixmira::test;

namespace {

TEST(PeakWidthAtHalfHeight, CurvesAndTheirWidths)
{
    using Curve = std::vector<std::pair<int, double>>;
    auto gaussian = [](int centre, double sigma, double base) {
        Curve curve;
        for (int p = centre - 10; p <= centre + 10; ++p)
            curve.emplace_back(p, base + 100 * std::exp(-(p - centre) * (p - centre) / (2 * sigma * sigma)));
        return curve;
    };
    struct Case {
        const char* name;
        Curve curve;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"triangle", {{1, 0}, {2, 5}, {3, 10}, {4, 5}, {5, 0}}, 2.0},
        {"on a floor", {{1, 50}, {2, 50}, {3, 150}, {4, 50}, {5, 50}}, 1.0},
        {"lopsided", {{1, 0}, {2, 10}, {3, 0}, {4, 0}, {5, 0}}, 1.0},
        {"never falls on the left", {{1, 10}, {2, 9}, {3, 0}}, std::nullopt},
        {"flat", {{1, 10}, {2, 10.5}, {3, 10}}, std::nullopt},
        {"black", {{1, 0}, {2, 0}, {3, 0}}, std::nullopt},
        {"too few", {{1, 0}, {2, 10}}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> width = PeakWidthAtHalfHeight(c.curve);
        ASSERT_EQ(width.has_value(), c.expected.has_value()) << c.name;
        if (width)
            EXPECT_NEAR(*width, *c.expected, 1e-9) << c.name;
    }
    // A Gaussian's full width at half maximum is 2.355 sigma; sampled at
    // whole positions, linear interpolation stays within a tenth of it.
    for (double sigma : {1.0, 2.0, 4.0}) {
        const std::optional<double> width = PeakWidthAtHalfHeight(gaussian(120, sigma, 30));
        ASSERT_TRUE(width) << sigma;
        EXPECT_NEAR(*width, 2.3548 * sigma, 0.1 * 2.3548 * sigma) << sigma;
    }
}

class LiveDepthOfField : public PanelWithLiveVideo {};

// The simulator's depth of field (its --describe): the range of heights whose
// blur stays within 1 um on the stage, 4.00 positions at zoom 71 and 1.33 at
// zoom 213. The live video sees a blur only once it spans about a pixel of
// its own, 1.67 um on the stage at zoom 71 and 0.56 um at zoom 213: the peak
// it measures is never narrower than the depth of field, close to it at the
// high zoom and up to twice as wide at the low one.
TEST_F(LiveDepthOfField, TheWidthOfTheLiveVideosPeakAtTwoZooms)
{
    connect({"--specimen-relief", "10", "--focus-offset", "121"});
    struct Case {
        int zoom;
        double depthOfField; // positions, from --describe
        double atMost;       // times the depth of field
    };
    for (const Case& c : {Case{213, 1.33, 1.25}, Case{71, 4.00, 2.5}}) {
        SCOPED_TRACE("zoom " + std::to_string(c.zoom));
        panel().tbZoom.SetPosition(c.zoom);
        panel().tbZoomChange();
        rig.newCommands();
        PanelFocusDrive drive(panel());
        DepthOfFieldSettings settings;
        settings.frameTimeout = kPatient;
        // Started in auto focus at 100: the camera gets both back.
        const DepthOfFieldResult r = MeasureDepthOfField(drive, frames, 121, 2, 100, settings);
        ASSERT_EQ(r.outcome, DepthOfFieldResult::Outcome::Measured);
        EXPECT_EQ(r.peak, 121);
        EXPECT_GE(r.positions, 0.9 * c.depthOfField);
        EXPECT_LE(r.positions, c.atMost * c.depthOfField);
        std::printf("zoom %d: depth of field %.2f positions, measured %.2f\n", c.zoom, c.depthOfField, r.positions);
        const std::vector<std::string> commands = rig.newCommands();
        ASSERT_GE(commands.size(), 3u);
        EXPECT_EQ(commands.front(), "set 33 3");
        EXPECT_EQ(commands[commands.size() - 2], "set 103 100");
        EXPECT_EQ(commands.back(), "set 33 2");
    }
}

TEST_F(LiveDepthOfField, AFlatSlideHasNoPeakToMeasure)
{
    connect({});
    PanelFocusDrive drive(panel());
    DepthOfFieldSettings settings;
    settings.frameTimeout = kPatient;
    settings.span = 3;
    EXPECT_EQ(MeasureDepthOfField(drive, frames, 121, 3, 121, settings).outcome, DepthOfFieldResult::Outcome::NoPeak);
}

} // namespace
