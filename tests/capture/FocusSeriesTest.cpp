// The focus series: its planning, and the panel's sequence against the
// simulated camera with a slide that has depth, saved as a stack and as a
// folder, and cut short by a camera that goes away.

#include "capture/FocusSeries.h"

#include "capture/FocusSeriesFusion.h"
#include "capture/FocusSeriesSettings.h"
#include "config/XMLConfigFile.h"
#include "imaging/codec/PictureFile.h"
#include "imaging/focus/FocusMeasures.h"
#include "tests/capture/CameraTestSupport.h"

#include <gtest/gtest.h>
#include <tiffio.h>

using namespace pixmira;
using namespace pixmira::test;
namespace fs = std::filesystem;

namespace {

// Checks the two planners as plain functions, without a camera. The ends are kept and the rest is
// spread evenly: 100 to 140 in 5 slices gives a step of 40 / 4 = 10, and a far end before the near
// one gives a negative step, so the order of travel follows the arguments.
TEST(FocusSeriesPlan, PositionsSpreadAndClamped)
{
    struct Case {
        const char* name;
        std::vector<int> planned, expected;
    };
    // Positions are whole numbers held within 1 and kFocusPositionMax, and neighbours that land on
    // the same one are taken once. Six slices over 10 to 12 therefore shrink to three. Around 2
    // with step 2 and 3 steps each side... the row works out as step 3, 2 steps each side: -4, -1,
    // 2, 5, 8 becomes 1, 1, 2, 5, 8 and then 1, 2, 5, 8.
    const Case cases[] = {
        {"five over a range", PlanFocusRange(100, 140, 5), {100, 110, 120, 130, 140}},
        {"far before near", PlanFocusRange(140, 100, 3), {140, 120, 100}},
        {"one slice", PlanFocusRange(90, 150, 1), {90}},
        {"more slices than positions", PlanFocusRange(10, 12, 6), {10, 11, 12}},
        {"out of range", PlanFocusRange(-5, 300, 2), {1, kFocusPositionMax}},
        {"around the focus", PlanAroundFocus(120, 2, 4), {112, 116, 120, 124, 128}},
        {"around, at the near end", PlanAroundFocus(2, 2, 3), {1, 2, 5, 8}},
        {"none asked", PlanFocusRange(1, 9, 0), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.planned, c.expected) << c.name;
    // The count is the range divided by the depth of field, plus one for the starting slice: 40 /
    // 10 + 1 = 5. A range shorter than the depth of field still gets both of its ends, and a depth
    // of field of 0 gives one slice for each of the 41 positions.
    EXPECT_EQ(AutomaticSliceCount(100, 140, 10.0), 5);
    EXPECT_EQ(AutomaticSliceCount(100, 101, 10.0), 2);
    EXPECT_EQ(AutomaticSliceCount(100, 140, 0.0), 41);
}

// PlanSeries turns the stored choices and the current focus into positions. The current focus
// matters for a series around the focus; near to far takes both ends from the settings, which is
// why those rows pass an unrelated 5.
TEST(FocusSeriesSettings, TheChoicesPlanThePositions)
{
    using Range = FocusSeriesSettings::Range;
    // The meaning of a, b and c depends on the range: steps each side and step around the focus,
    // with c ignored, or near position, far position and count. The fields of the other choice
    // keep their defaults.
    auto settings = [](Range range, int a, int b, int c) {
        FocusSeriesSettings s;
        s.range = range;
        if (range == Range::AroundFocus) {
            s.stepsEachSide = a;
            s.step = b;
        } else {
            s.nearPosition = a;
            s.farPosition = b;
            s.count = c;
        }
        return s;
    };
    struct Case {
        const char* name;
        FocusSeriesSettings settings;
        int currentFocus;
        std::vector<int> expected;
    };
    // With the focus at 0, the focus itself is clamped before the steps are added: it becomes 1,
    // the steps give 0, 1, 2, and clamping leaves 1, 2. Clamping only the finished positions -1,
    // 0, 1 would have left just 1. At the far end, 245 and 255 both become 240 and count once.
    const Case cases[] = {
        {"around the focus", settings(Range::AroundFocus, 2, 3, 0), 120, {114, 117, 120, 123, 126}},
        {"around, the range ignored", settings(Range::AroundFocus, 1, 5, 9), 60, {55, 60, 65}},
        {"around, at the far end", settings(Range::AroundFocus, 2, 10, 0), 235, {215, 225, 235, 240}},
        {"around, the focus outside the slider", settings(Range::AroundFocus, 1, 1, 0), 0, {1, 2}},
        {"near to far", settings(Range::NearFar, 100, 130, 4), 5, {100, 110, 120, 130}},
        {"far to near", settings(Range::NearFar, 130, 100, 3), 5, {130, 115, 100}},
        {"more pictures than the series takes", settings(Range::NearFar, 1, 240, 5000), 5,
         PlanFocusRange(1, 240, kMaxSeriesSlices)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlanSeries(c.settings, c.currentFocus), c.expected) << c.name;

    // The automatic count: neighbours one measured depth of field apart.
    auto automatic = [](FocusSeriesSettings s) {
        s.automaticCount = true;
        return s;
    };
    struct AutomaticCase {
        const char* name;
        FocusSeriesSettings settings;
        int currentFocus;
        double depthOfField;
        std::vector<int> expected;
    };
    // Around the focus, the automatic count respaces the whole span instead of keeping the step:
    // 120 with 2 steps of 5 covers 110 to 130, and 20 / 4 + 1 = 6 slices, so 120 itself is not
    // among them. A depth of field of 0 means not measured and falls back to the count set by
    // hand, unlike AutomaticSliceCount, which then takes each position. At 0.1 the count would run
    // into the thousands and is held to kMaxSeriesSlices.
    const AutomaticCase automaticCases[] = {
        {"near to far", automatic(settings(Range::NearFar, 100, 140, 2)), 5, 10.0, {100, 110, 120, 130, 140}},
        {"around the focus",
         automatic(settings(Range::AroundFocus, 2, 5, 0)),
         120,
         4.0,
         {110, 114, 118, 122, 126, 130}},
        {"a depth of field wider than the range",
         automatic(settings(Range::NearFar, 100, 104, 9)),
         5,
         50.0,
         {100, 104}},
        {"not measured: the count by hand",
         automatic(settings(Range::NearFar, 100, 130, 4)),
         5,
         0.0,
         {100, 110, 120, 130}},
        {"a very shallow depth of field", automatic(settings(Range::NearFar, 1, 240, 4)), 5, 0.1,
         PlanFocusRange(1, 240, kMaxSeriesSlices)},
    };
    for (const AutomaticCase& c : automaticCases)
        EXPECT_EQ(PlanSeries(c.settings, c.currentFocus, c.depthOfField), c.expected) << c.name;
}

// The caller's time stamp keeps series apart within one target folder. The height map of a stack
// lies beside it under the stack's own name, while that of a folder series goes inside the folder,
// where a fixed name is enough.
TEST(FocusSeriesSettings, EachSeriesHasItsOwnNameInTheTargetFolder)
{
    FocusSeriesSettings s;
    s.target = "/data/slides";
    s.keep = FocusSeriesSettings::Keep::Stack;
    const fs::path stack = SeriesLocation(s, "20261218_071500");
    EXPECT_EQ(stack, fs::path("/data/slides/focus_series_20261218_071500.tif"));
    EXPECT_EQ(SeriesHeightMapFile(s, stack), fs::path("/data/slides/focus_series_20261218_071500_height_map.tif"));
    s.keep = FocusSeriesSettings::Keep::Folder;
    const fs::path folder = SeriesLocation(s, "20261218_071500");
    EXPECT_EQ(folder, fs::path("/data/slides/focus_series_20261218_071500"));
    EXPECT_EQ(SeriesHeightMapFile(s, folder), folder / "height_map.tif");
}

TEST(FocusSeriesSettings, RememberedInTheConfigurationBesideWhatIsThere)
{
    TempFolder folder;
    const fs::path config = folder / "config.xml";
    // No file exists yet at this point, so reading has to fall back to the defaults.
    EXPECT_EQ(ReadFocusSeriesSettings(config).range, FocusSeriesSettings::Range::AroundFocus);
    {
        // An entry that the series settings do not own. The inner scope ends this object before
        // the settings are written to the same path.
        TXMLConfigFile file(config, "XML");
        file.OpenKey("PixmiraPRO\\General", true);
        file.WriteString("Profile", "2");
    }
    FocusSeriesSettings s;
    s.range = FocusSeriesSettings::Range::NearFar;
    s.nearPosition = 90;
    s.farPosition = 150;
    s.stepsEachSide = 3;
    s.step = 7;
    s.count = 12;
    s.automaticCount = true;
    s.keep = FocusSeriesSettings::Keep::Folder;
    // The apostrophe and the space check that the target survives the way text is stored in the
    // file.
    s.target = "/data/it's slides";
    WriteFocusSeriesSettings(config, s);
    const FocusSeriesSettings back = ReadFocusSeriesSettings(config);
    EXPECT_EQ(back.range, s.range);
    EXPECT_EQ(back.nearPosition, 90);
    EXPECT_EQ(back.farPosition, 150);
    EXPECT_EQ(back.stepsEachSide, 3);
    EXPECT_EQ(back.step, 7);
    EXPECT_EQ(back.count, 12);
    EXPECT_TRUE(back.automaticCount);
    EXPECT_EQ(back.keep, s.keep);
    EXPECT_EQ(back.target, s.target);
    TXMLConfigFile file(config, "XML");
    // This object is still alive when the settings are written again below, so it must not save
    // its own older content over them.
    file.AutoSave = false;
    ASSERT_TRUE(file.OpenKey("PixmiraPRO\\General", false));
    EXPECT_EQ(file.ReadString("Profile"), "2");

    // A hand-edited file cannot plan a series past the slider or the most
    // pictures.
    s.nearPosition = 900;
    s.count = 100000;
    s.stepsEachSide = -4;
    WriteFocusSeriesSettings(config, s);
    const FocusSeriesSettings clamped = ReadFocusSeriesSettings(config);
    EXPECT_EQ(clamped.nearPosition, kFocusPositionMax);
    EXPECT_EQ(clamped.count, kMaxSeriesSlices);
    EXPECT_EQ(clamped.stepsEachSide, 1);
}

// Returns the page name of each directory in file order, which is how the tests count and identify
// the slices of a stack. A page without a name gives an empty string, and a file that cannot be
// opened gives an empty list.
std::vector<std::string> pageNames(const fs::path& file)
{
    std::vector<std::string> names;
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(file.c_str(), "r");
    if (!tif)
        return names;
    // TIFFOpen has already read the first directory, so the body runs before the first advance.
    // The text belongs to the TIFF handle and is copied into the string before the next directory
    // is read.
    do {
        char* text = nullptr;
        names.push_back(TIFFGetField(tif, TIFFTAG_PAGENAME, &text) && text ? text : "");
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return names;
}

// Gives each test a rig, a panel over it and a control for the series. The rig is declared before
// the panel, so it is destroyed after it: the panel works on the rig's options.
class PanelFocusSeries : public ::testing::Test {
protected:
    // The order matters: the simulator must run and the camera type must be set before the panel
    // is built and connects.
    void connect(std::vector<std::string> options)
    {
        ASSERT_TRUE(rig.start("VX-E", std::move(options)));
        rig.options->CameraType = 4;
        ut = std::make_unique<PanelUnderTest>(rig);
        ut->panel.acConnectExecute();
        ASSERT_TRUE(ut->panel.Connected);
        // The smallest pictures keep the series quick.
        ut->panel.cbResolution.Select(3);
        ut->panel.cbResolutionChange();
        // Throws away the commands of connecting and choosing the resolution, so that a test's
        // next call sees only what the series sent.
        rig.newCommands();
    }
    TCameraPanel& panel() { return ut->panel; }

    CameraRig rig;
    std::unique_ptr<PanelUnderTest> ut;
    FocusSeriesControl control;
};

// Follows a full series of five slices through the sink, the progress callback and the camera's
// command log, then checks that focus mode and position are as they were before.
TEST_F(PanelFocusSeries, AStackReadsBackWithEachSlicesPositionAndTheFocusComesBack)
{
    connect({"--specimen-relief", "30", "--focus-offset", "120"});
    const int modeBefore = panel().cbCameraMode.ItemIndex;
    const int positionBefore = panel().tbFocus.Position;
    TiffStackOptions options;
    options.pixelSize = PixelSize::Square(0.5);
    StackSliceSink sink(rig.folder / "series.tif", options);
    std::vector<int> progress;
    control.onSlice = [&](int done, int total) {
        EXPECT_EQ(total, 5);
        progress.push_back(done);
    };
    const std::vector<int> positions = PlanFocusRange(100, 140, 5);
    const FocusSeriesResult result = RunPanelFocusSeries(panel(), ut->host, positions, sink, control);

    EXPECT_EQ(result.outcome, FocusSeriesResult::Outcome::Completed);
    EXPECT_EQ(result.positions, positions);
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(pageNames(rig.folder / "series.tif"),
              (std::vector<std::string>{"focus 100", "focus 110", "focus 120", "focus 130", "focus 140"}));

    // Each slice is a capture with manual focus at its position; the camera
    // and the panel get back the focus they had.
    const std::vector<std::string> commands = rig.newCommands();
    for (int position : positions)
        EXPECT_NE(std::find(commands.begin(), commands.end(), "set 103 " + std::to_string(position)), commands.end())
            << position;
    // The log holds one "read 79" for each picture taken, so this proves that no slice was
    // captured twice or skipped.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "read 79"), 5);
    // The mode in the command is one higher than the index in the combo box. Being the last
    // command, it shows that the mode is restored after the last slice is done.
    EXPECT_EQ(commands.back(), "set 33 " + std::to_string(modeBefore + 1));
    EXPECT_EQ(panel().cbCameraMode.ItemIndex, modeBefore);
    EXPECT_EQ(panel().tbFocus.Position, positionBefore);
    EXPECT_TRUE(panel().Connected);
    EXPECT_TRUE(ut->host.messages.empty());
}

// Runs the same loss once for a stack and once for a folder, since each sink has to leave its
// finished slices readable when the series stops early.
TEST_F(PanelFocusSeries, ACameraLostMidSeriesKeepsTheSlicesTaken)
{
    for (const bool stack : {true, false}) {
        SCOPED_TRACE(stack ? "stack" : "folder");
        // On the second pass the old panel goes before its camera process, and connect then starts
        // a new simulator on the same rig.
        ut.reset();
        rig.camera.reset();
        connect({"--specimen-relief", "30"});
        std::unique_ptr<SliceSink> sink;
        if (stack)
            sink = std::make_unique<StackSliceSink>(rig.folder / "cut.tif", TiffStackOptions{});
        else
            sink = std::make_unique<FolderSliceSink>(rig.folder / "cut");
        // The camera goes away after the second slice.
        control.onSlice = [&](int done, int) {
            // The callback runs once a slice has been stored, so slices 100 and 110 are kept and
            // the capture at 120 is the first to meet the missing camera.
            if (done == 2)
                rig.camera.reset();
        };
        const FocusSeriesResult result =
            RunPanelFocusSeries(panel(), ut->host, PlanFocusRange(100, 140, 5), *sink, control);
        EXPECT_EQ(result.outcome, FocusSeriesResult::Outcome::CameraLost);
        EXPECT_EQ(result.positions, (std::vector<int>{100, 110}));
        EXPECT_FALSE(panel().Connected);
        if (stack) {
            EXPECT_EQ(pageNames(rig.folder / "cut.tif"), (std::vector<std::string>{"focus 100", "focus 110"}));
        } else {
            EXPECT_TRUE(fs::exists(rig.folder / "cut" / "slice_001_focus_100.jpg"));
            EXPECT_TRUE(fs::exists(rig.folder / "cut" / "slice_002_focus_110.jpg"));
            // Exactly two entries: the failed third slice must leave no partial file behind.
            EXPECT_EQ(std::distance(fs::directory_iterator(rig.folder / "cut"), fs::directory_iterator()), 2);
        }
        ASSERT_FALSE(ut->host.messages.empty());
        EXPECT_NE(ut->host.messages.back().find("The 2 slices taken were saved to " + sink->Location().string()),
                  std::string::npos)
            << ut->host.messages.back();
    }
}

// Cancelling is a normal end: the two finished slices stay in the stack, the camera takes no third
// picture and the host shows no message.
TEST_F(PanelFocusSeries, CancelledBetweenSlicesTheStackKeepsWhatWasTaken)
{
    connect({"--specimen-relief", "30"});
    StackSliceSink sink(rig.folder / "short.tif", TiffStackOptions{});
    // The flag is set from within the second slice's callback and is looked at before the next
    // slice begins.
    control.onSlice = [&](int done, int) { control.cancel = done == 2; };
    const FocusSeriesResult result = RunPanelFocusSeries(panel(), ut->host, PlanFocusRange(100, 140, 5), sink, control);
    EXPECT_EQ(result.outcome, FocusSeriesResult::Outcome::Cancelled);
    EXPECT_EQ(pageNames(rig.folder / "short.tif"), (std::vector<std::string>{"focus 100", "focus 110"}));
    const std::vector<std::string> commands = rig.newCommands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "read 79"), 2);
    EXPECT_TRUE(ut->host.messages.empty());
}

// Compares sharpness by Laplacian energy, which grows with fine detail. The fused picture has to
// beat each single slice, not just their average, as it gathers the sharp bands of all five.
TEST_F(PanelFocusSeries, TheFusedPictureIsSharperThanEverySlice)
{
    // Slices one focus position apart: about the depth of field at this zoom,
    // so each is sharp over a different band of the relief.
    connect({"--specimen-relief", "60", "--focus-offset", "120"});
    FolderSliceSink sink(rig.folder / "slices");
    const FocusSeriesResult result = RunPanelFocusSeries(panel(), ut->host, PlanFocusRange(118, 122, 5), sink, control);
    ASSERT_EQ(result.outcome, FocusSeriesResult::Outcome::Completed);
    ASSERT_EQ(sink.Files().size(), 5u);

    // Fusion works from the saved files, not from pictures in memory. The pixel size is handed in
    // here and must come back unchanged with the result.
    const SeriesFusion fusion = FuseSeriesFiles(sink.Files(), PixelSize::Square(0.25), rig.folder / "fused-height.tif");
    const double fused = laplacianEnergy(fusion.result.picture.view());
    for (const fs::path& file : sink.Files()) {
        const double slice = laplacianEnergy(LoadPictureFile(file).view());
        EXPECT_GT(fused, slice) << file.filename();
    }
    EXPECT_EQ(fusion.result.pixelSize, PixelSize::Square(0.25));
    const Bitmap24 map = LoadPictureFile(rig.folder / "fused-height.tif");
    EXPECT_EQ(map.width(), fusion.result.picture.width());
}

// The stack's parent folder does not exist and the sink must not create it, so the series fails on
// writing. The panel staying connected is what sets this apart from a lost camera.
TEST_F(PanelFocusSeries, AnUnwritableStackStopsTheSeriesWithNothingLeft)
{
    connect({"--specimen-relief", "30"});
    StackSliceSink sink(rig.folder / "missing" / "series.tif", TiffStackOptions{});
    const FocusSeriesResult result = RunPanelFocusSeries(panel(), ut->host, PlanFocusRange(100, 140, 3), sink, control);
    EXPECT_EQ(result.outcome, FocusSeriesResult::Outcome::WriteFailed);
    EXPECT_TRUE(result.positions.empty());
    EXPECT_FALSE(fs::exists(rig.folder / "missing"));
    ASSERT_FALSE(ut->host.messages.empty());
    // Finding the text at position 0 means the message begins with it; the reason that follows is
    // left open.
    EXPECT_EQ(ut->host.messages.back().rfind("The focus series could not be saved: ", 0), 0u);
    EXPECT_TRUE(panel().Connected);
}

} // namespace
