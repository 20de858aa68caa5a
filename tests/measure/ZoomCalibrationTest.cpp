// The zoom calibration assistant's arithmetic: the positions it steps
// through, the entries made of the steps found (none of a skipped step),
// and how they replace what the calibration held for the same setting.
#include "measure/ZoomCalibration.h"

#include <gtest/gtest.h>

namespace pixmira {
namespace {

TEST(ZoomCalibration, PositionsCoverTheRangeEvenly)
{
    struct Case {
        const char* name;
        int minimum, maximum, count;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"six over the optical zoom", 71, 213, 6, {71, 99, 128, 156, 185, 213}},
        {"both ends", 57, 229, 2, {57, 229}},
        {"more steps than positions", 10, 13, 9, {10, 11, 12, 13}},
        {"one step", 71, 213, 1, {71}},
        {"a range of one position", 80, 80, 5, {80}},
        {"none asked", 71, 213, 0, {}},
        {"an empty range", 213, 71, 4, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZoomCalibrationPositions(c.minimum, c.maximum, c.count), c.expected) << c.name;
}

// A step measured at `zoom` on a picture `width` wide whose divisions lie
// `pixelsPerDivision` apart; refused when that is 0.
ZoomCalibrationStep step(int zoom, int width, double pixelsPerDivision)
{
    ZoomCalibrationStep s;
    s.Zoom = zoom;
    s.Camera = {"VX-E", zoom, 14};
    s.PictureWidth = width;
    if (pixelsPerDivision > 0) {
        s.Scale.Refusal = MicrometerRefusal::None;
        s.Scale.PixelsPerDivision = pixelsPerDivision;
    } else {
        s.Scale.Refusal = MicrometerRefusal::TooFewDivisions;
    }
    return s;
}

TEST(ZoomCalibration, EntriesComeOnlyFromStepsFound)
{
    // 10 µm divisions: 20 px at 2000 px wide is 0.5 µm per pixel, 1000 wide
    // is 1 µm per pixel. The widest field is magnification 4.
    const std::vector<ZoomCalibrationStep> steps = {
        step(71, 2000, 20),  // pixel size 1.0 (at width 1000)
        step(100, 2000, 0),  // refused: skipped
        step(142, 2000, 40), // 0.5: twice the magnification
        step(170, 0, 0),     // no picture: skipped
        step(213, 1000, 30), // 0.3333
    };
    const std::vector<TMagnification> entries = ZoomCalibrationEntries(steps, 10.0, 4.0);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_DOUBLE_EQ(entries[0].PixelSize, 1.0);
    EXPECT_DOUBLE_EQ(entries[0].Magnification, 4.0);
    EXPECT_EQ(entries[0].Camera, (TCameraSetting{"VX-E", 71, 14}));
    EXPECT_DOUBLE_EQ(entries[1].PixelSize, 0.5);
    EXPECT_DOUBLE_EQ(entries[1].Magnification, 8.0);
    EXPECT_EQ(entries[1].Camera.Zoom, 142);
    EXPECT_NEAR(entries[2].PixelSize, 1.0 / 3, 1e-12);
    EXPECT_DOUBLE_EQ(entries[2].Magnification, 12.0);
    EXPECT_EQ(entries[2].Camera.Zoom, 213);

    // Magnifications are kept to the two decimals the main window lists;
    // a step that would repeat one is left out, not stored over the other.
    const std::vector<TMagnification> close =
        ZoomCalibrationEntries({step(71, 1000, 10), step(72, 1000, 10.0001), step(73, 1000, 10.37)}, 10.0, 1.0);
    ASSERT_EQ(close.size(), 2u);
    EXPECT_EQ(close[0].Camera.Zoom, 71);
    EXPECT_EQ(close[1].Camera.Zoom, 73);
    EXPECT_DOUBLE_EQ(close[1].Magnification, 1.04);

    // Nothing to store: no step found, or no usable magnification or division.
    EXPECT_TRUE(ZoomCalibrationEntries({step(71, 2000, 0)}, 10.0, 4.0).empty());
    EXPECT_TRUE(ZoomCalibrationEntries(steps, 0.0, 4.0).empty());
    EXPECT_TRUE(ZoomCalibrationEntries(steps, 10.0, 0.0).empty());
    EXPECT_TRUE(ZoomCalibrationEntries(steps, 10.0, std::numeric_limits<double>::infinity()).empty());
}

TEST(ZoomCalibration, StoringReplacesTheSameSettingAndMagnification)
{
    TCalibration calibration("VX-E - Scope");
    calibration.AddMagnification(false, 0.9, 4.0, {"VX-E", 71, 14});  // same setting as a new entry
    calibration.AddMagnification(false, 0.7, 8.0, {});                // same magnification
    calibration.AddMagnification(false, 0.6, 5.0, {"VX-E", 71, 13});  // another quality: kept
    calibration.AddMagnification(false, 0.2, 40.0, {"VX-E", 99, 14}); // untouched
    calibration.ActiveMagnification = 40.0;

    const int replaced = StoreZoomCalibration(
        calibration, {TMagnification(1.0, 3.5, {"VX-E", 71, 14}), TMagnification(0.5, 8.0, {"VX-E", 142, 14})});
    EXPECT_EQ(replaced, 2);
    ASSERT_EQ(calibration.Count(), 4);
    EXPECT_EQ(calibration.EntryFor({"VX-E", 71, 14})->PixelSize, 1.0);
    EXPECT_EQ(calibration.EntryFor({"VX-E", 71, 14})->Magnification, 3.5);
    EXPECT_EQ(calibration.EntryFor({"VX-E", 142, 14})->Magnification, 8.0);
    EXPECT_EQ(calibration.EntryFor({"VX-E", 71, 13})->PixelSize, 0.6);
    EXPECT_EQ(calibration.EntryFor({"VX-E", 99, 14})->PixelSize, 0.2);
    EXPECT_EQ(calibration.ActiveMagnification, 40.0);
}

} // namespace
} // namespace pixmira
