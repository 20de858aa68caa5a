// The device-free rules of the live video: device list and choice, mode
// choice, the video's bounds in its panel, picture sliders and card kinds.
#include "video/LiveVideoRules.h"

#include "video/CaptureCards.h"

#include <gtest/gtest.h>

namespace pixmira {
namespace {

TEST(LiveVideoDevices, ExcludedNamesAreLeftOut)
{
    EXPECT_EQ(UsableVideoDevices({"HD Webcam C1", "Wren Analog Video", "My Virtual Camera", "USB 2.0 Capture"}),
              (std::vector<std::string>{"Wren Analog Video", "USB 2.0 Capture"}));
}

TEST(LiveVideoDevices, Choice)
{
    struct Case {
        std::vector<std::string> devices;
        std::string capSource;
        std::string chosen;
    } cases[] = {
        {{"A", "B"}, "B", "B"},
        {{"A"}, "gone", "A"},
        {{"Card one", "USB 2.0 Grabber"}, "", "USB 2.0 Grabber"},
        {{"ATI first", "ATI second", "plain"}, "", "ATI second"},
        {{"Grand X", "plain"}, "", "Grand X"},
        {{"usb 2.0 lower", "grand lower"}, "", ""}, // the names compare case-sensitively
        {{}, "A", ""},
        {{"B", "B (2)"}, "B (2)", "B (2)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseLiveVideoDevice(c.devices, c.capSource), c.chosen) << c.capSource;
}

TVideoMode mode(const TGuid& subtype, int width, int height)
{
    TVideoMode m;
    m.SubType = subtype;
    m.Width = width;
    m.Height = height;
    m.BitCount = 16;
    return m;
}

TEST(LiveVideoModes, WidestYuy2UpTo320)
{
    const std::vector<TVideoMode> modes = {
        mode(MEDIASUBTYPE_YUY2, 720, 576), mode(MEDIASUBTYPE_YUY2, 160, 120), mode(MEDIASUBTYPE_RGB24, 320, 240),
        mode(MEDIASUBTYPE_YUY2, 320, 240), mode(MEDIASUBTYPE_YUY2, 320, 288), mode(MEDIASUBTYPE_YUY2, 176, 144),
    };
    EXPECT_EQ(ChooseLiveVideoMode(mode(MEDIASUBTYPE_YUY2, 160, 120), modes), mode(MEDIASUBTYPE_YUY2, 320, 288))
        << "the last of equal widths";
    EXPECT_EQ(ChooseLiveVideoMode(mode(MEDIASUBTYPE_YUY2, 720, 576), modes), mode(MEDIASUBTYPE_YUY2, 720, 576))
        << "a wider current mode stays";
    EXPECT_EQ(ChooseLiveVideoMode(mode(MEDIASUBTYPE_RGB24, 320, 240), {mode(MEDIASUBTYPE_RGB24, 160, 120)}),
              mode(MEDIASUBTYPE_RGB24, 320, 240));
}

TEST(LiveVideoLayout, BorderZoomCases)
{
    struct Case {
        int W, H, w, h, b;
        TVideoBounds bounds;
    } cases[] = {
        // 4:3 picture in a wider panel, no border zoom: full height, centred.
        {640, 400, 320, 240, 0, {53, 0, 533, 400}},
        // The same with 10: 20 pixels taller than the panel, 10 above it.
        {640, 400, 320, 240, 10, {40, -10, 560, 420}},
        // 4:3 picture in a taller panel: full width, centred vertically.
        {640, 600, 320, 240, 0, {0, 60, 640, 480}},
        {640, 600, 320, 240, 10, {-13, 50, 667, 500}},
        // Exactly 4:3: the first branch, scaled by d = 1280 / 640.
        {1280, 960, 320, 240, 5, {-13, -10, 1307, 980}},
        // PAL at 720 x 576 is a 4:3 picture, not 1.25:1.
        {640, 800, 720, 576, 2, {-3, 158, 645, 484}},
        // Halves round to even: b d a = 3 x 0.625 x 4/3 = 2.5 gives 2.
        {400, 600, 720, 576, 3, {-2, 148, 405, 304}},
        // A frame of another shape keeps its own (a 16:9 webcam mode).
        {640, 480, 1280, 720, 0, {0, 60, 640, 360}},
        // A negative border zoom (not set) counts as none.
        {640, 480, 320, 240, -1, {0, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        const auto bounds = LiveVideoBounds(c.W, c.H, c.w, c.h, c.b);
        ASSERT_TRUE(bounds);
        EXPECT_EQ(*bounds, c.bounds) << c.W << "x" << c.H << " b=" << c.b << " got " << bounds->Left << ","
                                     << bounds->Top << " " << bounds->Width << "x" << bounds->Height;
    }
    EXPECT_FALSE(LiveVideoBounds(640, 480, 0, 0, 10));
}

TEST(LiveVideoLayout, PalAndNtscPicturesAreFourByThreeInEveryMode)
{
    struct Case {
        int w, h;
        double aspect;
    } cases[] = {
        {720, 576, 4.0 / 3}, {360, 288, 4.0 / 3}, {352, 288, 4.0 / 3},   {320, 240, 4.0 / 3}, {720, 480, 4.0 / 3},
        {640, 480, 4.0 / 3}, {176, 144, 4.0 / 3}, {1280, 720, 16.0 / 9}, {320, 256, 1.25},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(LiveVideoAspect(c.w, c.h), c.aspect) << c.w << "x" << c.h;
}

TEST(ProcAmpSlider, PositionsAreInverted)
{
    const TProcAmpRange range{0, 255, 1, 128, 200};
    const TProcAmpSlider current = InitProcAmpSlider({}, range, false);
    EXPECT_TRUE(current.Enabled);
    EXPECT_EQ(current.Position, 55);
    EXPECT_EQ(current.Value(), 200);
    EXPECT_EQ(current.TickFrequency, 12);
    EXPECT_EQ(InitProcAmpSlider({}, range, true).Position, 127);

    TProcAmpSlider before = current;
    const TProcAmpSlider disabled = InitProcAmpSlider(before, std::nullopt, false);
    EXPECT_FALSE(disabled.Enabled);
    EXPECT_EQ(disabled.Position, before.Position);

    const TProcAmpSlider hue = InitProcAmpSlider({}, TProcAmpRange{-128, 127, 4, 0, 10}, false);
    EXPECT_EQ(hue.Position, -11);
    EXPECT_EQ(hue.PageSize, 4);
    EXPECT_EQ(hue.Value(), 10);
}

TEST(CaptureCards, Kinds)
{
    EXPECT_EQ(CaptureCardKind("USB 2.0 CAPTURE"), 2);
    EXPECT_EQ(CaptureCardKind("usb 2.0 video capture"), 2);
    EXPECT_EQ(CaptureCardKind("Grand Tec ATI"), 1) << "the first row that matches wins";
    EXPECT_EQ(CaptureCardKind("LifeView FlyVideo"), 3);
    EXPECT_EQ(CaptureCardKind("Radeon ATI Capture"), 4);
    EXPECT_EQ(CaptureCardKind("Wren Analog Video"), 0);
    EXPECT_EQ(TVFormatName(16), "PAL-B   ");
    EXPECT_EQ(TVFormatName(3), "");
    EXPECT_EQ(ColorSpaces[1].BitCount, 24);
    EXPECT_EQ(ColorSpaces[10].BitCount, 0);
}

} // namespace
} // namespace pixmira
