// Calibrations tied to the camera's setting: each pixel size remembers the
// camera model, zoom and picture quality it was calibrated at, files from
// before keep loading, and a setting finds only its own calibration.

#include "TestSupport.h"
#include "common/AtomicFile.h"
#include "measure/CalibrationCalculator.h"
#include "measure/CalibrationList.h"

#include <gtest/gtest.h>

using namespace pixmira;

TEST(MeasureCameraSetting, EntriesKeepTheirSettingThroughSaveAndLoad)
{
    test::TempFolder folder;
    const auto file = folder / "config.xml";
    {
        TCalibrationList list(file);
        list.AddCalibration(std::make_unique<TCalibration>("VX-F - Stage"));
        ASSERT_TRUE(list.SelectCalibration("VX-F - Stage"));
        TCalibrationCalculator calculator;
        // The pixel size is set directly instead of through a drawn line, since only the storing
        // is of interest here.
        calculator.PixelCalibration = 1.2;
        calculator.MagnificationValue = 71;
        // The setting is given as model, zoom and quality. Store passes it on to the entry
        // together with the pixel size.
        calculator.Camera = {"VX-F", 71, 16};
        ASSERT_TRUE(calculator.Store(*list.Current(), false));
        calculator.PixelCalibration = 0.4;
        calculator.MagnificationValue = 213;
        calculator.Camera = {"VX-F", 213, 16};
        ASSERT_TRUE(calculator.Store(*list.Current(), false));
        // Added last, but with magnification 10 it sorts before 71 and 213, so after loading it is
        // the entry at index 0.
        list.Current()->AddMagnification(false, 2.5, 10); // drawn by hand on a file: no setting
        list.SaveCalibrations();
    }
    TCalibrationList list(file);
    ASSERT_EQ(list.Count(), 1);
    const TCalibration& loaded = *list.Current();
    ASSERT_EQ(loaded.Count(), 3);
    // An entry stored without a setting must come back without one, not with a setting made up
    // from its magnification.
    EXPECT_FALSE(loaded.Item(0).Camera.Known());
    EXPECT_EQ(loaded.Item(1).Camera, (TCameraSetting{"VX-F", 71, 16}));
    EXPECT_EQ(loaded.Item(2).Camera, (TCameraSetting{"VX-F", 213, 16}));
    EXPECT_DOUBLE_EQ(loaded.Item(2).PixelSize, 0.4);
}

TEST(MeasureCameraSetting, FilesWithoutSettingsLoadAsBefore)
{
    test::TempFolder folder;
    const auto file = folder / "config.xml";
    // Written by hand in the form without camera attributes, since a list saving it could not
    // vouch for files that lack them.
    writeFileAtomically(file, std::string("<?xml version=\"1.0\"?><XML><Pixmira><config><calibrations active=\"A\">"
                                          "<calibration name=\"A\" units=\"0\" active=\"40\">"
                                          "<magnification magnification=\"40\" pixelsize=\"0.5\"/>"
                                          "</calibration></calibrations></config></Pixmira></XML>"));
    TCalibrationList list(file);
    ASSERT_EQ(list.Count(), 1);
    ASSERT_EQ(list.Current()->Count(), 1);
    EXPECT_DOUBLE_EQ(list.Current()->ScaleFor(1000, 40), 0.5);
    EXPECT_FALSE(list.Current()->Item(0).Camera.Known());
    // The magnification still gives a scale as shown above, but an entry without a setting answers
    // to no camera.
    EXPECT_EQ(list.Current()->EntryFor({"VX-F", 71, 16}), nullptr);
}

TEST(MeasureCameraSetting, ASettingFindsOnlyItsOwnCalibration)
{
    TCalibration calibration("VX-F - Stage");
    calibration.AddMagnification(true, 1.2, 71, {"VX-F", 71, 16});
    calibration.AddMagnification(true, 0.4, 213, {"VX-F", 213, 16});
    // Has the magnification 101 but no setting. The case with zoom 101 must therefore find
    // nothing: a setting is compared with the entry's setting, never with its magnification.
    calibration.AddMagnification(true, 0.8, 101, {});
    // Each failing case differs from a stored setting in one part only, so model, zoom and quality
    // are each shown to count. The last one, with no camera at all, must not pick the entry that
    // has no setting either.
    struct Case {
        TCameraSetting camera;
        double pixelSize; // 0: none matches
    } cases[] = {
        {{"VX-F", 71, 16}, 1.2}, {{"VX-F", 213, 16}, 0.4}, {{"VX-F", 101, 16}, 0}, // a zoom not calibrated
        {{"VX-F", 71, 15}, 0},   {{"VX-G", 71, 16}, 0},                            // other quality, other model
        {{"", 0, 0}, 0},                                                           // no camera
    };
    for (const Case& c : cases) {
        const TMagnification* entry = calibration.EntryFor(c.camera);
        SCOPED_TRACE(c.camera.Model + " " + std::to_string(c.camera.Zoom) + " " + std::to_string(c.camera.Quality));
        if (c.pixelSize == 0) {
            EXPECT_EQ(entry, nullptr);
            // The absence of an entry is the whole check for this case, so the pass ends before
            // the pointer would be used.
            continue;
        }
        ASSERT_NE(entry, nullptr);
        EXPECT_DOUBLE_EQ(entry->PixelSize, c.pixelSize);
    }
}
