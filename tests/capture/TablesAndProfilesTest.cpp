// The model tables as the panel applies them, and the four profiles in
// config.xml.
#include "CameraTestSupport.h"
#include "capture/CameraModels.h"
#include "config/XMLConfigFile.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace pixmira;
using namespace pixmira::test;

namespace {

// Model numbers outside the table fall back to model 0: -1 must give the same five codes, 14, 13,
// 9, 5 and 38. Several models share a set, so changing the codes of one can change another.
TEST(SettingsTables, QualityCodesByModel)
{
    const struct {
        int model;
        std::array<int32_t, 5> codes;
    } cases[] = {{0, {14, 13, 9, 5, 38}}, {1, {3, 2, 10, 6, 37}},   {2, {3, 2, 10, 6, 37}},   {3, {10, 9, 6, 4, 36}},
                 {4, {14, 13, 9, 5, 38}}, {5, {16, 15, 13, 7, 39}}, {6, {16, 15, 13, 7, 39}}, {7, {20, 19, 2, 7, 48}},
                 {8, {14, 13, 9, 5, 38}}, {-1, {14, 13, 9, 5, 38}}};
    for (const auto& c : cases)
        EXPECT_EQ(ResolutionCodes(c.model), c.codes) << c.model;
}

TEST(SettingsTables, ShutterRowsAndTheirLimits)
{
    EXPECT_EQ(kShutterSpeeds.front().text, "16\"");
    EXPECT_EQ(kShutterSpeeds[42].text, "1/1000");
    EXPECT_EQ(kShutterSpeeds[48].microseconds, 250);
    // The lookup takes exact times only. 8000 µs, which is 1/125 s, is row 33, while 8001 gives -1
    // rather than the nearest row.
    EXPECT_EQ(ShutterRowOf(8000), 33);
    EXPECT_EQ(ShutterRowOf(8001), -1);
    // The limit is a row index, not a time: models 0 to 6 end at row 42, 1/1000 s, and model 7
    // goes on to row 48, 250 µs or 1/4000 s.
    for (int model = 0; model < 7; ++model)
        EXPECT_EQ(ShutterMaximumFor(model), 42);
    EXPECT_EQ(ShutterMaximumFor(7), 48);
    // Strictly falling times mean that no time occurs twice, so a time has at most one row, and
    // that a higher row is a shorter exposure. A maximum row therefore limits the fastest speed.
    for (std::size_t i = 1; i < kShutterSpeeds.size(); ++i)
        EXPECT_LT(kShutterSpeeds[i].microseconds, kShutterSpeeds[i - 1].microseconds) << i;
}

// The panel's model switch, without a camera.
class ModelSwitch : public ::testing::Test {
protected:
    ModelSwitch() { ut = std::make_unique<PanelUnderTest>(rig); }
    TCameraPanel& panel() { return ut->panel; }
    // Declared before ut, so the rig exists before the panel that is built on it and is destroyed
    // after it.
    CameraRig rig;
    std::unique_ptr<PanelUnderTest> ut;
};

TEST_F(ModelSwitch, EachModelGetsItsListsRangesAndCaption)
{
    const struct {
        int model;
        std::size_t apertures;
        const char* firstAperture;
        const char* lastAperture;
        int zoomMin, zoomMax, shutterMax;
        bool marker;
        std::size_t whiteBalances;
        const char* caption;
    } cases[] = {
        {0, 13, "2.8", "11", 71, 213, 42, false, 5, "Digital camera control panel - VISTAL VX-E"},
        {3, 13, "2.8", "11", 71, 213, 42, false, 5, "Digital camera control panel - VISTAL VX-A"},
        {5, 14, "1.8", "8", 71, 213, 42, false, 10, "Digital camera control panel - VISTAL VX-F"},
        {6, 10, "2.8", "8", 57, 229, 42, true, 10, "Digital camera control panel - VISTAL VX-G"},
        {7, 7, "3.2", "7.1", 71, 356, 48, false, 10, "Digital camera control panel - VISTAL VX-H"},
    };
    // One panel goes through all the rows, so each change also has to clear what the model before
    // left behind: the 14 apertures of model 5 become 10 for model 6, and the zoom marker shown
    // for 6 is hidden again for 7.
    for (const auto& c : cases) {
        panel().ApplyCameraType(c.model);
        EXPECT_EQ(rig.options->CameraType, c.model);
        EXPECT_EQ(panel().cbAperture.Items.size(), c.apertures) << c.model;
        EXPECT_EQ(panel().cbAperture.Items.front(), c.firstAperture) << c.model;
        EXPECT_EQ(panel().cbAperture.Items.back(), c.lastAperture) << c.model;
        EXPECT_EQ(panel().cbAperture.ItemIndex, 0);
        EXPECT_EQ(panel().tbZoom.Min, c.zoomMin) << c.model;
        EXPECT_EQ(panel().tbZoom.Max, c.zoomMax) << c.model;
        EXPECT_EQ(panel().tbShutter.Max, c.shutterMax) << c.model;
        EXPECT_EQ(panel().ZoomMarker.Visible, c.marker) << c.model;
        EXPECT_EQ(panel().cbWB.Items.size(), c.whiteBalances) << c.model;
        EXPECT_EQ(panel().Caption, c.caption);
        EXPECT_EQ(panel().ResolutionCodes, ResolutionCodes(c.model));
    }
    // -1 keeps the stored model.
    panel().ApplyCameraType(-1);
    // 7 is the last model the loop applied.
    EXPECT_EQ(rig.options->CameraType, 7);
}

// A profile stores the white balance as a position in the list, not as a camera code. Index 3
// stays selected through both changes, but it means code 4 in the ten-entry list of model 5 and
// code 3 in the five-entry list of model 0.
TEST_F(ModelSwitch, TheWhiteBalanceListFollowsTheModelAndKeepsTheProfilesIndex)
{
    panel().Profiles[1]->WB = 3; // the default profile is Microscope
    panel().ApplyCameraType(5);
    ASSERT_EQ(panel().cbWB.Items.size(), 10u);
    EXPECT_EQ(panel().cbWB.ItemIndex, 3);
    EXPECT_EQ(panel().cbWB.SelectedCode(), 4); // "Fluorescent 1 (6700K)"
    panel().ApplyCameraType(0);
    ASSERT_EQ(panel().cbWB.Items.size(), 5u);
    EXPECT_EQ(panel().cbWB.ItemIndex, 3);
    EXPECT_EQ(panel().cbWB.Items[3], "Fluorescent");
    EXPECT_EQ(panel().cbWB.SelectedCode(), 3);
}

TEST_F(ModelSwitch, NotConnectedOnlyConnectSettingsAndTheProfileBarAreUsable)
{
    // The general call comes first and the controls tagged kTagCamera are switched off after it;
    // in the other order the -1 call could switch them on again.
    panel().EnableControls(-1, true);
    panel().EnableControls(kTagCamera, false);
    EXPECT_TRUE(panel().acConnect.Enabled);
    EXPECT_TRUE(panel().acSetup.Enabled);
    EXPECT_TRUE(panel().btnMicroscope.Enabled);
    EXPECT_TRUE(panel().CameraToolBar.Enabled);
    // The list's type is spelled out because the controls are of different classes: their pointers
    // only share a list once converted to the PanelControl base.
    for (const PanelControl* c : std::initializer_list<const PanelControl*>{
             &panel().cbResolution, &panel().cbWB, &panel().tbZoom, &panel().btnLCD, &panel().btnErase,
             &panel().tbFocus, &panel().cbAperture, &panel().tbShutter, &panel().acCapture})
        EXPECT_FALSE(c->Enabled) << c->Name;
    // Choosing a profile without a camera marks it and sends nothing.
    panel().acStandardExecute(2);
    EXPECT_TRUE(panel().ProfileActions[2].Checked);
    EXPECT_FALSE(panel().ProfileActions[1].Checked);
    // Only the check mark moved from 1 to 2. The stored profile is still the default one, 1.
    EXPECT_EQ(rig.options->Profile, 1);
}

// ---------------------------------------------------------------- profiles

std::string attribute(const std::filesystem::path& file, const std::string& element, const std::string& name)
{
    // Reads one attribute of a profile straight from the file, past TProfile. A missing element
    // and a missing attribute both come back as "<missing>", so a comparison with a real name
    // fails either way.
    TXMLConfigFile config(file, "XML");
    // This object only looks, so it must not write the file back.
    config.AutoSave = false;
    if (!config.OpenKey("PixmiraPRO\\Config\\Profiles\\" + element, false))
        return "<missing>";
    return config.ReadString(name, "<missing>");
}

TEST(Profiles, WithoutAFileTheDefaultsLoadAndSavingWritesAllFourteenValues)
{
    TempFolder folder;
    const auto file = folder / "config.xml";
    const struct {
        ProfileKind kind;
        const char* element;
        const char* name;
        int zoom, zoomVXG, zoomVXH, flash, exposure, mode, focus;
    } cases[] = {
        {ProfileKind::Makro, "Makro", "Macro", 71, 57, 71, 0, 0, 1, 0},
        {ProfileKind::Microscope, "Microscope", "Microscope", 210, 195, 356, 2, 1, 0, 240},
        {ProfileKind::Standard, "Default", "Standard", 71, 57, 71, 0, 1, 0, 0},
        {ProfileKind::User, "User", "Custom", 71, 57, 71, 0, 1, 0, 0},
    };
    // Only the first profile meets a folder without a file. The later ones find a file holding the
    // elements saved before them but not their own, and must still get their defaults.
    for (const auto& c : cases) {
        TProfile p(c.kind, file);
        EXPECT_EQ(p.Name, c.name);
        EXPECT_EQ(std::tie(p.Zoom, p.ZoomVXG, p.ZoomVXH, p.Flash, p.Exposure, p.Mode, p.Focus),
                  std::tie(c.zoom, c.zoomVXG, c.zoomVXH, c.flash, c.exposure, c.mode, c.focus))
            << c.element;
        // These six defaults are the same for all four profiles. The shutter speed is a time in
        // microseconds, and 8000 is one that the shutter table has, at row 33.
        EXPECT_EQ(std::tie(p.Resolution, p.Sensitivity, p.Correction, p.WB, p.ApertureSize, p.ShutterSpeed),
                  std::make_tuple(0, 0, 6, 0, 56, 8000));
        p.Save();
    }
    // None of these loads and saves may set the file aside as damaged, not even the first load,
    // which finds no file at all.
    EXPECT_FALSE(std::filesystem::exists(folder / "config.xml.damaged"));
    // The check waits until all four are saved, which also shows that saving one profile keeps the
    // elements of the others.
    for (const auto& c : cases) {
        TXMLConfigFile config(file, "XML");
        config.AutoSave = false;
        ASSERT_TRUE(config.OpenKey(std::string("PixmiraPRO\\Config\\Profiles\\") + c.element, false));
        // The name, the seven values compared first and the six compared after them make 14. A
        // value added to the saved profile changes this count.
        EXPECT_EQ(config.AttributeCount(), 14) << c.element;
        EXPECT_EQ(config.ReadString("Name"), c.name);
    }
}

TEST(Profiles, TheUsersNameStaysBuiltInNamesAreRewrittenAndBadNumbersTakeTheDefault)
{
    TempFolder folder;
    const auto file = folder / "config.xml";
    {
        // Nothing in this block saves explicitly: the values must be on disk once config is
        // destroyed at its end, because the profiles below read them from the file. AutoSave is
        // therefore left as it is here.
        TXMLConfigFile config(file, "XML");
        config.OpenKey("PixmiraPRO\\Config\\Profiles\\User", true);
        config.WriteString("Name", "Diatoms 40x");
        config.WriteString("Zoom", "150");
        config.CloseKey();
        config.OpenKey("PixmiraPRO\\Config\\Profiles\\Makro", true);
        config.WriteString("Name", "Something else");
        // Not a number, so loading has to fall back to this profile's own default flash, 0.
        config.WriteString("Flash", "three");
    }
    TProfile user(ProfileKind::User, file);
    EXPECT_EQ(user.Name, "Diatoms 40x");
    EXPECT_EQ(user.Zoom, 150);
    TProfile makro(ProfileKind::Makro, file);
    EXPECT_EQ(makro.Name, "Macro");
    EXPECT_EQ(makro.Flash, 0);
    // Both profiles were loaded before either is saved. Each save may therefore touch only its own
    // element: saving the user profile last must not bring back "Something else" for Makro.
    makro.Save();
    user.Save();
    EXPECT_EQ(attribute(file, "Makro", "Name"), "Macro");
    EXPECT_EQ(attribute(file, "User", "Name"), "Diatoms 40x");
    EXPECT_EQ(TProfile(ProfileKind::User, file).Name, "Diatoms 40x");
}

TEST(Profiles, RestoringDefaultsLeavesTheUserProfileAndZeroesMicroscopeFocus)
{
    TempFolder folder;
    const auto file = folder / "config.xml";
    TProfile microscope(ProfileKind::Microscope, file);
    TProfile user(ProfileKind::User, file);
    microscope.Zoom = user.Zoom = 99;
    // The name is not among the values that are restored, so it has to survive the call.
    microscope.Name = "kept";
    microscope.RestoreDefaults();
    user.RestoreDefaults();
    EXPECT_EQ(microscope.Zoom, 210);
    // Differs from loading without a file, which gives the Microscope profile a focus of 240:
    // restoring the defaults sets it to 0.
    EXPECT_EQ(microscope.Focus, 0);
    EXPECT_EQ(microscope.Name, "kept");
    // For the user profile the call leaves the zoom at 99 instead of going back to 71.
    EXPECT_EQ(user.Zoom, 99);
}

TEST(Profiles, AProfileSavedOnAVXGCarriesItsZoomToEveryModel)
{
    TempFolder folder;
    TProfile p(ProfileKind::User, folder / "config.xml");
    // The profile keeps three zoom values. With all of them at 160, ZoomFor gives the same answer
    // whichever it picks for a model, and 160 lies inside the ranges of all three models asked
    // below: 71 to 213, 57 to 229 and 71 to 356.
    p.Zoom = p.ZoomVXG = p.ZoomVXH = 160; // what saving from the panel does
    p.Save();
    // A second object, so the values come from the file and not from p.
    const TProfile again(ProfileKind::User, folder / "config.xml");
    EXPECT_EQ(again.ZoomFor(7), 160);
    EXPECT_EQ(again.ZoomFor(6), 160);
    EXPECT_EQ(again.ZoomFor(0), 160);
}

} // namespace

// The model rows agree with the zoom tables: a marker where the zoom turns
// digital, inside the slider's range, for the models whose slider shows one.
TEST(CameraModelRulesTest, TheZoomMarkerLiesInsideTheModelsZoomRange)
{
    for (int model = 0; model < kCameraModelCount; ++model) {
        const CameraModelRules& rules = CameraModelRulesFor(model);
        const ZoomRange zoom = ZoomRangeFor(model);
        // Whether a model has a marker is stated twice, in its rules and in its zoom range, and
        // the two must agree.
        EXPECT_EQ(rules.digitalZoomFrom.has_value(), zoom.markerVisible) << model;
        if (rules.digitalZoomFrom) {
            // Strictly inside: a marker on either end of the slider would leave no optical or no
            // digital part.
            EXPECT_GT(*rules.digitalZoomFrom, zoom.minimum) << model;
            EXPECT_LT(*rules.digitalZoomFrom, zoom.maximum) << model;
        }
        // A model that erases what it downloaded captures the older way.
        EXPECT_FALSE(rules.erasesDownloadedPicture && rules.capturesInModeTwo) << model;
    }
    // Compares addresses, so an unknown model must yield the very row of model 0 and not an equal
    // copy.
    EXPECT_EQ(&CameraModelRulesFor(9), &CameraModelRulesFor(0));
    EXPECT_EQ(&CameraModelRulesFor(-1), &CameraModelRulesFor(0));
}

// Every model row carries tables the panel can use as they are: apertures
// with a row to offer (FillApertureList selects the first), a shutter
// limit inside the shutter table, a zoom range that is one, and the long
// white balance list at start only where the model change loads it too.
TEST(CameraModelRulesTest, EveryModelsTablesAreUsable)
{
    for (int model = 0; model < kCameraModelCount; ++model) {
        const CameraModelRules& rules = CameraModelRulesFor(model);
        // Fatal, because the pointer is dereferenced next; the models after a failing one are then
        // not checked.
        ASSERT_NE(rules.apertures, nullptr) << model;
        // Rows with code -1 do not count as a choice, so a table made up of them fails just as an
        // empty one does.
        EXPECT_TRUE(std::any_of(rules.apertures->begin(), rules.apertures->end(), [](const Aperture& row) {
            return row.code != -1;
        })) << model;
        EXPECT_GE(rules.shutterMaximum, 0) << model;
        // The limit is itself a row that can be selected, so it must stay below the size: a limit
        // of 48 needs at least 49 rows.
        EXPECT_LT(static_cast<std::size_t>(rules.shutterMaximum), kShutterSpeeds.size()) << model;
        EXPECT_LT(rules.zoom.minimum, rules.zoom.maximum) << model;
        // Checked in one direction only: a model may have the long list without loading it at
        // start.
        if (rules.longWhiteBalanceAtStart) {
            EXPECT_EQ(rules.whiteBalance, WhiteBalanceList::Long) << model;
        }
    }
}
