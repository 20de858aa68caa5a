/*
 * Checks a single calibration, which is a sorted table of magnifications and pixel sizes, and the
 * calculator that turns a line drawn over a specimen of known length into such a pixel size. Pixel
 * sizes hold for a picture 1000 pixels wide; ScaleFor converts them to the actual width and
 * answers -1 when it has no scale to give. The two classes meet in the save test, where the
 * calculator checks its inputs and then stores its result in a calibration. No files are involved.
 */
#include "measure/Calibration.h"

#include "measure/CalibrationCalculator.h"

#include <gtest/gtest.h>

using namespace pixmira;

namespace {

// Keeps the order of Items(), so comparing the result also checks the sorting.
std::vector<double> Magnifications(const TCalibration& c)
{
    std::vector<double> result;
    for (const auto& entry : c.Items())
        result.push_back(entry.Magnification);
    return result;
}

} // namespace

TEST(MeasureCalibration, EntriesStaySortedAndTheFirstBecomesActive)
{
    TCalibration c("VX-A - Axio");
    EXPECT_TRUE(c.AddMagnification(false, 0.225, 40));
    EXPECT_TRUE(c.AddMagnification(false, 0.9, 10));
    EXPECT_TRUE(c.AddMagnification(false, 0.45, 20));
    EXPECT_EQ(Magnifications(c), (std::vector<double>{10, 20, 40}));
    // 40 was added first and stays active although sorting has moved it to the end: the active
    // magnification is kept as a value, not as a position.
    EXPECT_EQ(c.ActiveMagnification, 40);
    EXPECT_EQ(c.MinMagnification(), 10);
    EXPECT_EQ(c.MaxMagnification(), 40);
    EXPECT_EQ(c.MinPixelSize(), 0.225);
    EXPECT_EQ(c.MaxPixelSize(), 0.9);
}

TEST(MeasureCalibration, AddingAnExistingMagnificationReplacesOnlyWhenAsked)
{
    TCalibration c;
    c.AddMagnification(false, 0.9, 10);
    c.AddMagnification(false, 0.45, 20);

    // The result tells whether a new entry was added, not whether anything changed. It is false
    // here, where the old value is kept, and false again below, where the value is replaced.
    EXPECT_FALSE(c.AddMagnification(false, 0.5, 20));
    ASSERT_EQ(c.Count(), 2);
    EXPECT_EQ(c.Item(1).PixelSize, 0.45);

    EXPECT_FALSE(c.AddMagnification(true, 0.5, 20));
    ASSERT_EQ(c.Count(), 2);
    EXPECT_EQ(c.Item(1).Magnification, 20);
    EXPECT_EQ(c.Item(1).PixelSize, 0.5);
    // The active magnification is that of the first entry ever added.
    EXPECT_EQ(c.ActiveMagnification, 10);
}

TEST(MeasureCalibration, ScaleForDependsOnThePictureWidth)
{
    TCalibration c;
    c.AddMagnification(false, 2.5, 40);
    // The scale is the pixel size times 1000 / width: 2.5 becomes 1.25 at 2000 pixels and 5.0 at
    // 500. The magnification has to match exactly, so 40.0001 finds nothing, and a width of zero
    // or less gives -1 instead of a division by it.
    struct Case {
        int width;
        double magnification;
        double expected;
    } cases[] = {
        {2000, 40, 1.25}, {500, 40, 5.0}, {1000, 40, 2.5}, {2000, 40.0001, -1}, {0, 40, -1}, {-10, 40, -1},
    };
    for (const auto& k : cases)
        EXPECT_DOUBLE_EQ(c.ScaleFor(k.width, k.magnification), k.expected) << k.width << " at " << k.magnification;
}

TEST(MeasureCalibration, DeletingTheActiveMagnificationLeavesNoScale)
{
    TCalibration c;
    c.AddMagnification(false, 2.5, 40);
    c.AddMagnification(false, 5, 20);
    c.DeleteMagnification(40);
    EXPECT_EQ(c.Count(), 1);
    // Deleting does not pick a new active magnification. It keeps naming the deleted 40 although
    // only 20 is left, so callers have to expect -1 from ScaleFor.
    EXPECT_EQ(c.ActiveMagnification, 40);
    EXPECT_EQ(c.ScaleFor(1000, c.ActiveMagnification), -1);
    c.DeleteMagnification(123); // not there: nothing happens
    EXPECT_EQ(c.Count(), 1);
}

TEST(MeasureCalibration, SelectActiveMagnificationMatchesTheTwoDecimalText)
{
    TCalibration c;
    c.AddMagnification(false, 1, 10.001);
    c.AddMagnification(false, 2, 10.004);
    c.AddMagnification(false, 3, 40);
    // Both read as 10.00 with two decimals. The text alone cannot tell them apart, which is what
    // the next selection depends on.
    EXPECT_EQ(MagnificationText(10.001), MagnificationText(10.004));

    c.SelectActiveMagnification(MagnificationText(10.001));
    EXPECT_EQ(c.ActiveMagnification, 10.004); // the later of the two that format alike
    c.SelectActiveMagnification("12.00");
    EXPECT_EQ(c.ActiveMagnification, 10.004); // no entry: unchanged
    c.SelectActiveMagnification(MagnificationText(40));
    EXPECT_EQ(c.ActiveMagnification, 40);
}

TEST(MeasureCalibration, ExtremesOfAnEmptyCalibration)
{
    TCalibration c;
    // With no entry to compare, the extremes keep their starting values. The minimum is then
    // larger than the maximum, which a caller must not take for a real range.
    EXPECT_EQ(c.MinPixelSize(), 2147483647.0);
    EXPECT_EQ(c.MinMagnification(), 2147483647.0);
    EXPECT_EQ(c.MaxPixelSize(), -2147483647.0);
    EXPECT_EQ(c.MaxMagnification(), -2147483647.0);
    EXPECT_EQ(c.ScaleFor(1000, 0), -1);
}

TEST(MeasureCalibrationCalculator, PixelSizeFromADrawnLine)
{
    // A line over a 100 µm specimen on a picture 2000 pixels wide, drawn 400
    // picture pixels long: 0.5 µm per pixel of a picture 1000 pixels wide,
    // whatever the zoom and the units the length is typed in.
    struct Case {
        const char* name;
        double zoom;
        int viewLength;
        double specimen;
        TCalibrationCalculator::Units units;
    } cases[] = {
        {"zoom 1, µm", 1.0, 400, 100, TCalibrationCalculator::Micrometres},
        {"zoom 1, mm", 1.0, 400, 0.1, TCalibrationCalculator::Millimetres},
        {"zoom 0.5", 0.5, 200, 100, TCalibrationCalculator::Micrometres},
        {"zoom 2", 2.0, 800, 100, TCalibrationCalculator::Micrometres},
    };
    for (const auto& k : cases) {
        TCalibrationCalculator calculator;
        calculator.SpecimenLength = k.specimen;
        calculator.SpecimenUnits = k.units;
        TCalibrationInfo info;
        info.ImageWidth = 2000;
        info.ImageHeight = 1500;
        info.Zoom = k.zoom;
        // Drawn upwards and to the left at 3:4, so both differences count.
        const int dx = k.viewLength * 3 / 5;
        // 3/5 and 4/5 of the length form a right triangle with the length as its long side: 400
        // gives 240 and 320. All three lengths divide by 5, so the integer arithmetic loses
        // nothing.
        const int dy = k.viewLength * 4 / 5;
        info.Line = {500, 900, 500 - dx, 900 - dy};
        // The line is in view pixels and is divided by the zoom: 200 at zoom 0.5 is 400 picture
        // pixels. 100 µm over 400 pixels is 0.25 µm per pixel, and times 2000 / 1000 that is 0.5.
        // The specimen length and its units are set beforehand.
        calculator.SetMeasuredLine(info);
        EXPECT_NEAR(calculator.LineLength, 400, 1e-9) << k.name;
        EXPECT_NEAR(calculator.PixelCalibration, 0.5, 1e-12) << k.name;
    }
}

TEST(MeasureCalibrationCalculator, SaveChecksComeInOrderAndStoreAsksBeforeReplacing)
{
    TCalibrationCalculator calculator;
    EXPECT_EQ(calculator.CheckSave(), TCalibrationCalculator::SaveCheck::NoMagnification);
    calculator.MagnificationValue = 40;
    // Set to zero explicitly, so that the check does not depend on the length a new calculator
    // starts with.
    calculator.SpecimenLength = 0;
    EXPECT_EQ(calculator.CheckSave(), TCalibrationCalculator::SaveCheck::NoSpecimenLength);
    calculator.SpecimenLength = 100;
    EXPECT_EQ(calculator.CheckSave(), TCalibrationCalculator::SaveCheck::NotCalibrated);

    TCalibrationInfo info;
    info.ImageWidth = 1000;
    info.Line = {0, 0, 200, 0};
    // Zoom and units keep their defaults here: 100 µm over 200 pixels of a picture 1000 wide gives
    // 0.5.
    calculator.SetMeasuredLine(info);
    EXPECT_EQ(calculator.CheckSave(), TCalibrationCalculator::SaveCheck::Ok);
    EXPECT_DOUBLE_EQ(calculator.PixelCalibration, 0.5);

    TCalibration c;
    c.AddMagnification(false, 0.7, 40);
    // Without permission to replace, the stored 0.7 must survive. The refusal is the caller's cue
    // to ask the user and to call again with true.
    EXPECT_FALSE(calculator.Store(c, false));
    EXPECT_EQ(c.Item(0).PixelSize, 0.7);
    calculator.Store(c, true);
    EXPECT_EQ(c.Item(0).PixelSize, 0.5);

    // A line of no length gives no calibration rather than an infinite one.
    info.Line = {10, 10, 10, 10};
    calculator.SetMeasuredLine(info);
    // The 0.5 from the previous line must not linger: an unusable line resets the result.
    EXPECT_EQ(calculator.PixelCalibration, 0);
}
