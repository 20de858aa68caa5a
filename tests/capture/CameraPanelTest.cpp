// The camera panel's logic against the simulated camera: the commands the
// camera receives for connect, profiles, settings, capture, erase and
// disconnect, and the panel's state after faults at each step.
#include "CameraTestSupport.h"
#include "capture/CameraError.h"
#include "config/XMLConfigFile.h"
#include "imaging/codec/PictureFile.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <regex>

using namespace pixmira;
using namespace pixmira::test;
using Commands = std::vector<std::string>;

namespace {

class CameraPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(wren::test::simulatorProgram()))
            << wren::test::simulatorProgram() << " is missing";
    }

    // Starts the camera and the panel and connects.
    void connect(const std::string& model, int cameraType, std::vector<std::string> options = {})
    {
        ASSERT_TRUE(rig.start(model, std::move(options)));
        rig.options->CameraType = cameraType;
        ut = std::make_unique<PanelUnderTest>(rig);
        ut->panel.acConnectExecute();
    }

    TCameraPanel& panel() { return ut->panel; }
    RecordingHost& host() { return ut->host; }

    // The panel's state after every camera error.
    void expectLostState()
    {
        EXPECT_FALSE(panel().Connected);
        EXPECT_FALSE(panel().Busy());
        EXPECT_FALSE(host().progressVisible);
        EXPECT_FALSE(panel().PollTimer().isActive());
        EXPECT_TRUE(panel().acConnect.Enabled);
        EXPECT_FALSE(panel().cbResolution.Enabled);
        EXPECT_FALSE(panel().btnLCD.Enabled);
        EXPECT_FALSE(panel().tbFocus.Enabled);
        EXPECT_TRUE(panel().acSetup.Enabled);
        EXPECT_TRUE(panel().btnStandard.Enabled); // the profile bar stays usable
    }

    CameraRig rig;
    std::unique_ptr<PanelUnderTest> ut;
};

// The profile Microscope (the default) on a VX-E with an empty card.
const Commands kConnectVXE = {
    "read 71",  // initial zoom
    "set 85 0", // ISO auto
    "get 11",
    "get 10", // card counts
    // profile: metering (the record is already programmed), ISO, focus auto,
    // white balance, exposure correction, zoom
    "read 102",
    "set 70 5",
    "set 85 0",
    "set 33 3",
    "set 33 2",
    "set 20 0",
    "write 69 0 10",
    "write 71 210 10",
    "get 11",
    "get 10",
    // the test shot, erased again
    "set 1 1",
    "set 7 2",
    "action 2 0",
    "action 0 0",
    // flash off (read back), quality UHQ, metering once more
    "set 7 2",
    "get 7",
    "set 1 14",
    "read 102",
    "set 70 5",
    // the live output on
    "action 8 2",
};

TEST_F(CameraPanelTest, ConnectAppliesTheStoredProfileWithItsTestShotAndSwitchesTheLiveOutputOn)
{
    connect("VX-E", 0);
    EXPECT_EQ(joined(rig.newCommands()), joined(kConnectVXE));
    EXPECT_TRUE(panel().Connected);
    EXPECT_EQ(panel().CameraCount, 1);
    EXPECT_EQ(panel().InitialZoom, 71);
    EXPECT_FALSE(panel().Busy());
    EXPECT_FALSE(panel().ApplyingProfile);
    EXPECT_FALSE(panel().ProfileModified);
    EXPECT_TRUE(panel().PollTimer().isActive());
    EXPECT_TRUE(panel().acLCD.Checked);
    EXPECT_TRUE(panel().acRefreshLCD.Enabled);
    EXPECT_TRUE(panel().ProfileActions[1].Checked);
    EXPECT_FALSE(panel().ProfileActions[0].Checked);
    EXPECT_EQ(panel().Caption, "Digital camera control panel - VISTAL VX-E");
    // Enabling: camera controls on, connect off, capture on, manual focus
    // off in auto focus, shutter and aperture off in automatic exposure.
    EXPECT_TRUE(panel().cbResolution.Enabled);
    EXPECT_TRUE(panel().btnErase.Enabled);
    EXPECT_FALSE(panel().acConnect.Enabled);
    EXPECT_TRUE(panel().acCapture.Enabled);
    EXPECT_FALSE(panel().tbFocus.Enabled);
    EXPECT_FALSE(panel().tbShutter.Enabled);
    EXPECT_FALSE(panel().cbAperture.Enabled);
    EXPECT_TRUE(panel().cbExposureAdjustment.Enabled);
    EXPECT_EQ(panel().tbZoom.Position, 210);
    EXPECT_EQ(panel().cbResolution.ItemIndex, 0);
    EXPECT_EQ(panel().cbFlash.ItemIndex, 2);
    // The progress window showed the profile's steps and closed.
    EXPECT_TRUE(host().saw("progress Setting up profile 8"));
    EXPECT_FALSE(host().progressVisible);
    EXPECT_TRUE(host().messages.empty());
    // Disconnect: live output off, the zoom back, disconnected.
    panel().CloseCamera();
    EXPECT_EQ(joined(rig.newCommands()), joined({"action 8 1", "write 71 71 10", "read 71"}));
    EXPECT_FALSE(panel().Connected);
}

// In debug mode the command log is on disk after every line.
TEST_F(CameraPanelTest, TheCommandLogIsWrittenContinuouslyInDebugMode)
{
    ASSERT_TRUE(rig.start("VX-E"));
    RecordingHost host;
    TCameraPanel panel(*rig.options, host, rig.configFile(), rig.folder / "RUDazi.log", true);
    panel.acConnectExecute();
    ASSERT_TRUE(panel.Connected);
    std::ifstream in(rig.folder / "RUDazi.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), panel.LogLines().size());
    const std::regex form(R"(\d\d:\d\d:\d\d: .+\r)");
    for (const std::string& line : lines)
        EXPECT_TRUE(std::regex_match(line, form)) << line;
    const std::vector<std::string> expected = {
        "Init", "Connect Camera", "CameraCount = 1", "Connect", "InitialZoom = 71", "isospeed = 0", "Profile = 1"};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i].substr(10), expected[i] + "\r");
    EXPECT_EQ(lines.back().substr(10), "LCD\r");
}

TEST_F(CameraPanelTest, WithoutACameraTheWarningComesOnceAndConnectStaysAvailable)
{
    rig.options->CameraType = 0;
    ut = std::make_unique<PanelUnderTest>(rig);
    ut->panel.acConnectExecute();
    EXPECT_EQ(host().messages, std::vector<std::string>{kNotFoundMessage});
    EXPECT_FALSE(panel().Connected);
    EXPECT_TRUE(panel().acConnect.Enabled);
    EXPECT_FALSE(panel().cbResolution.Enabled);
    EXPECT_FALSE(panel().acCapture.Enabled);
}

// Capture on a VX-E (models 0 to 2): the settings pushed, the picture taken,
// selected as the last one, downloaded, handed over and erased from the card.
TEST_F(CameraPanelTest, CaptureOnTheOlderModelsDownloadsHandsOverAndErasesThePicture)
{
    connect("VX-E", 0);
    rig.newCommands();
    int handedOver = 0;
    panel().OnPictureCaptured = [&] {
        ++handedOver;
        EXPECT_EQ(panel().CapturedGraphic.width(), 2272);
        EXPECT_EQ(panel().CapturedGraphic.height(), 1704);
    };
    const auto result = panel().CapturePicture(true);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(handedOver, 1);
    const Commands commands = rig.newCommands();
    const Commands expected = {"get 11", "get 10", "action 8 1",
                               // every setting
                               "set 1 14", "set 85 0", "set 20 0", "set 7 2", "set 33 3", "set 33 2", "write 69 0 10",
                               "read 102", commands.at(11), "set 70 5",
                               // capture, select the newest, size, download with its name
                               "action 2 0", "get 10", "set 4 1", "get 12", "get 10", "set 4 1", "get 12", "read 14",
                               "read 79",
                               // erase it from the card, then the live output back and the metering again
                               "action 7 0", "action 8 2", "read 102", "set 70 5"};
    EXPECT_EQ(joined(commands), joined(expected));
    EXPECT_EQ(commands.at(11).rfind("write 102 2 ", 0), 0u) << commands.at(11);
    EXPECT_EQ(panel().CapturedFileName, "WREN0002.jpg"); // the test shot was number 1
    EXPECT_EQ(result->kind, 0);
    ASSERT_EQ(result->stream, panel().CapturedStream);
    EXPECT_EQ(panel().CapturedStream->size(), static_cast<std::size_t>(panel().LastPictureSize));
    EXPECT_EQ(formatOfBytes(*panel().CapturedStream), PictureFormat::Jpeg);
    // The progress went through its steps, showed the download, and closed.
    EXPECT_TRUE(host().saw("progress Capturing image 6"));
    EXPECT_TRUE(host().saw("text Downloading image 100%"));
    EXPECT_TRUE(host().saw("text Opening"));
    EXPECT_TRUE(host().saw("video hidden"));
    EXPECT_TRUE(host().saw("video shown"));
    EXPECT_FALSE(host().progressVisible);
    EXPECT_FALSE(panel().Busy());
    EXPECT_TRUE(panel().Connected);
    EXPECT_TRUE(panel().acLCD.Checked);
    EXPECT_TRUE(panel().cbResolution.Enabled);
    EXPECT_TRUE(panel().ProfileActions[1].Checked);
}

struct CaptureCase {
    const char* model;
    int cameraType;
    bool picOnCard;
    Commands takeAndSelect; // between the pushed settings and the size
    bool erased;
};

class CaptureByModel : public CameraPanelTest, public ::testing::WithParamInterface<CaptureCase> {};

// Models 3 to 7 capture in capture mode 2 and keep the picture; with
// PicOnCard every model keeps it and selects the newest.
TEST_P(CaptureByModel, TakesSelectsAndKeepsOrErasesAsTheModelAsks)
{
    const CaptureCase& c = GetParam();
    rig.options->PicOnCard = c.picOnCard;
    connect(c.model, c.cameraType, {"--preload", "2"});
    rig.newCommands();
    ASSERT_TRUE(panel().CapturePicture(true).has_value());
    const std::string log = joined(rig.newCommands());
    const std::string sequence = joined(c.takeAndSelect) + "get 12\n";
    EXPECT_NE(log.find(sequence), std::string::npos) << log;
    EXPECT_EQ(log.find("action 7 0") != std::string::npos, c.erased) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Models, CaptureByModel,
    ::testing::Values(
        CaptureCase{"VX-E", 0, false, {"action 2 0", "get 10", "set 4 3"}, true},
        CaptureCase{"VX-E", 0, true, {"action 2 0", "get 10", "set 4 3"}, false},
        CaptureCase{"VX-A", 3, false, {"read 87", "write 87 2 0 1 0 0 0 10 0", "action 2 0", "set 4 1"}, false},
        CaptureCase{"VX-A", 3, true, {"action 2 0", "get 10", "set 4 3"}, false},
        CaptureCase{"VX-G", 6, false, {"read 87", "write 87 2 0 1 0 0 0 16 0", "action 2 0", "set 4 1"}, false}));

// The download's percentage is that of the picture downloaded (the newest),
// also where the size was read from picture 1: a VX-G keeps its small test
// shot there, a VX-A finds an older picture there.
struct DownloadCase {
    const char* model;
    int cameraType;
    Commands options;
};

class DownloadPercentage : public CameraPanelTest, public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(DownloadPercentage, EndsAtAHundred)
{
    const DownloadCase& c = GetParam();
    connect(c.model, c.cameraType, c.options);
    ASSERT_TRUE(panel().CapturePicture(true).has_value());
    std::vector<long> percentages;
    for (const std::string& event : host().events)
        if (event.rfind("text Downloading image ", 0) == 0)
            percentages.push_back(std::stol(event.substr(23)));
    ASSERT_FALSE(percentages.empty());
    EXPECT_EQ(percentages.back(), 100);
    EXPECT_LE(*std::max_element(percentages.begin(), percentages.end()), 100);
    EXPECT_TRUE(std::is_sorted(percentages.begin(), percentages.end()));
}

INSTANTIATE_TEST_SUITE_P(Models, DownloadPercentage,
                         ::testing::Values(DownloadCase{"VX-G", 6, {}}, DownloadCase{"VX-A", 3, {"--preload", "1"}},
                                           DownloadCase{"VX-E", 0, {"--preload", "1"}}),
                         [](const auto& param) { return std::string(param.param.model).erase(2, 1); });

// A VX-G whose card is empty takes a shot before the real one, and keeps
// the profile's test shot when the card was empty at connect.
TEST_F(CameraPanelTest, AVXGWithAnEmptyCardKeepsTheTestShotAndTakesAPreliminaryShot)
{
    connect("VX-G", 6);
    const std::string connectLog = joined(rig.newCommands());
    EXPECT_NE(connectLog.find("set 1 1\nset 7 2\naction 2 0\nset 7 2\n"), std::string::npos) << connectLog;
    EXPECT_EQ(connectLog.find("action 0 0"), std::string::npos) << connectLog;
    EXPECT_NE(connectLog.find("write 71 195 10"), std::string::npos); // the VX-G zoom of Microscope
    // Erase the card (twice on this model), then capture.
    panel().acDeleteCardExecute();
    EXPECT_EQ(joined(rig.newCommands()), joined({"action 1 0", "action 1 0"}));
    EXPECT_EQ(host().messages.back(), "Erase memory card contents?");
    ASSERT_TRUE(panel().CapturePicture(true).has_value());
    const std::string captureLog = joined(rig.newCommands());
    EXPECT_NE(captureLog.find("get 10\naction 8 1\nset 1 1\nset 7 2\naction 2 0\nset 1 16\n"), std::string::npos)
        << captureLog;
}

TEST_F(CameraPanelTest, ErasingTheCardAsksFirstAndSendsEraseAllOnceOnOlderModels)
{
    connect("VX-E", 0);
    rig.newCommands();
    host().answerYes = false;
    panel().acDeleteCardExecute();
    EXPECT_TRUE(rig.newCommands().empty());
    host().answerYes = true;
    panel().acDeleteCardExecute();
    EXPECT_EQ(rig.newCommands(), Commands{"action 1 0"});
}

TEST_F(CameraPanelTest, VXHEraseTwiceAndItsProfileZoom)
{
    connect("VX-H", 7);
    EXPECT_NE(joined(rig.newCommands()).find("write 71 356 10"), std::string::npos);
    EXPECT_EQ(panel().tbZoom.Max, 356);
    EXPECT_EQ(panel().cbAperture.Items.size(), 7u);
    EXPECT_EQ(panel().cbAperture.Items.back(), "7.1");
    panel().acDeleteCardExecute();
    EXPECT_EQ(rig.newCommands(), (Commands{"action 1 0", "action 1 0"}));
}

TEST_F(CameraPanelTest, AFullCardWarnsAtTheTestShotAndRefusesACapture)
{
    connect("VX-E", 0, {"--answer", "11:0"});
    EXPECT_EQ(host().messages, std::vector<std::string>{kCardFullMessage});
    EXPECT_EQ(joined(rig.newCommands()).find("action 2 0"), std::string::npos);
    EXPECT_TRUE(panel().Connected);
    bool handedOver = false;
    panel().OnPictureCaptured = [&] { handedOver = true; };
    EXPECT_FALSE(panel().CapturePicture(true).has_value());
    EXPECT_FALSE(handedOver);
    EXPECT_EQ(host().messages.size(), 2u);
    EXPECT_EQ(host().messages.back(), kCardFullMessage);
    // Nothing was switched off, so the live output is sent as it was.
    EXPECT_EQ(joined(rig.newCommands()), joined({"get 11", "get 10", "action 8 2", "read 102", "set 70 5"}));
    EXPECT_TRUE(panel().Connected);
    EXPECT_FALSE(panel().Busy());
}

TEST_F(CameraPanelTest, APictureSizeOfZeroGivesNoPictureAndRestoresTheLiveImage)
{
    connect("VX-E", 0, {"--answer", "12:0"});
    rig.newCommands();
    bool handedOver = false;
    panel().OnPictureCaptured = [&] { handedOver = true; };
    EXPECT_FALSE(panel().CapturePicture(true).has_value());
    EXPECT_FALSE(handedOver);
    const std::string log = joined(rig.newCommands());
    EXPECT_EQ(log.find("read 14"), std::string::npos) << log;
    EXPECT_NE(log.find("get 12\naction 8 2\n"), std::string::npos) << log;
    EXPECT_TRUE(panel().Connected);
    EXPECT_TRUE(panel().acLCD.Checked);
    EXPECT_TRUE(panel().acCapture.Enabled);
    EXPECT_FALSE(host().progressVisible);
    EXPECT_TRUE(host().messages.empty());
}

TEST_F(CameraPanelTest, ATiffCameraFileIsNamedTif)
{
    connect("VX-E", 0);
    panel().cbResolution.Select(4);
    panel().cbResolutionChange();
    EXPECT_EQ(rig.newCommands().back(), "set 1 38");
    EXPECT_TRUE(panel().ProfileModified);
    const auto result = panel().CapturePicture(true);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->kind, 1);
    EXPECT_EQ(panel().CapturedFileName, "WREN0002.tif");
    EXPECT_EQ(panel().CapturedGraphic.width(), 2272);
    // The hand-over keeps the profile marks as they were before the capture.
    EXPECT_TRUE(panel().ProfileModified);
    EXPECT_FALSE(panel().ProfileActions[1].Checked);
}

TEST_F(CameraPanelTest, ASettingReachesTheCameraAtOnceAndMarksTheProfileModified)
{
    connect("VX-E", 0);
    rig.newCommands();
    struct Change {
        std::function<void()> apply;
        Commands commands;
        bool marksModified;
    };
    const std::vector<Change> changes = {
        {[&] {
             panel().cbSensitivity.Select(2);
             panel().cbSensitivityChange();
         },
         {"set 85 2", "action 8 2"},
         true},
        {[&] {
             panel().cbWB.Select(2);
             panel().cbWBChange();
         },
         {"set 20 2", "action 8 2"},
         true},
        {[&] {
             panel().cbExposureAdjustment.Select(8);
             panel().cbExposureAdjustmentChange();
         },
         {"write 69 7 10", "action 8 2"},
         true},
        {[&] {
             panel().cbFlash.Select(1);
             panel().cbFlashChange();
         },
         {"set 7 1", "get 7"},
         true},
        {[&] {
             panel().tbZoom.SetPosition(131);
             panel().tbZoomChange();
         },
         {"write 71 131 10"},
         true},
        {[&] {
             panel().cbCameraMode.Select(2);
             panel().cbCameraModeChange();
         },
         {"set 33 3"},
         true},
        {[&] {
             panel().tbFocus.SetPosition(77);
             panel().tbFocusChange();
         },
         {"set 103 77"},
         false},
        {[&] {
             panel().cbCameraMode.Select(0);
             panel().cbCameraModeChange();
         },
         {"set 33 1"},
         true},
        {[&] {
             panel().cbExposureMetering.Select(1);
             panel().cbExposureMeteringChange();
         },
         {"read 102", "set 70 3"},
         true},
        // The profile's aperture (5.6) with the shutter's row.
        {[&] {
             panel().tbShutter.SetPosition(30);
             panel().cbApertureChange();
         },
         {"write 102 1 56 10 16667 0"},
         false},
    };
    for (const Change& change : changes) {
        panel().CheckProfileAction(1);
        panel().ProfileModified = false;
        change.apply();
        EXPECT_EQ(joined(rig.newCommands()), joined(change.commands));
        EXPECT_EQ(panel().ProfileModified, change.marksModified) << change.commands.front();
        EXPECT_EQ(panel().ProfileActions[1].Checked, !change.marksModified) << change.commands.front();
    }
    EXPECT_EQ(panel().lblShutterText.Text, "1/60");
    EXPECT_EQ(panel().tbFocus.Hint, "77");
    // Manual focus enables the focus slider; macro disables it again.
    panel().cbCameraMode.Select(2);
    panel().cbCameraModeChange();
    EXPECT_TRUE(panel().tbFocus.Enabled);
    panel().cbCameraMode.Select(1);
    panel().cbCameraModeChange();
    EXPECT_FALSE(panel().tbFocus.Enabled);
}

TEST_F(CameraPanelTest, TheRemainingCountPollSkipsWhileBusyAndStopsOnALostCamera)
{
    connect("VX-E", 0);
    rig.newCommands();
    panel().PollRemainCount();
    EXPECT_EQ(rig.newCommands(), Commands{"get 11"});
    EXPECT_EQ(panel().PollTimer().interval(), 2500);
    panel().ApplyingProfile = true;
    panel().PollRemainCount();
    panel().ApplyingProfile = false;
    EXPECT_TRUE(rig.newCommands().empty());
    rig.camera->kill();
    panel().PollRemainCount();
    EXPECT_EQ(host().messages, std::vector<std::string>{kDisconnectedMessage});
    expectLostState();
}

// Settings that the model or the list does not have send nothing and leave
// the selection alone.
TEST_F(CameraPanelTest, AProfileOutsideTheModelsTablesLeavesApertureShutterAndMeteringAlone)
{
    ASSERT_TRUE(rig.start("VX-E"));
    {
        TXMLConfigFile file(rig.configFile(), "XML");
        file.OpenKey("PixmiraPRO\\Config\\Profiles\\User", true);
        file.WriteString("ApertureSize", "18");    // not on a VX-E
        file.WriteString("ShutterSpeed", "12345"); // no such row
        file.WriteString("Mode", "3");             // shutter priority: not offered
        file.WriteString("WB", "8");               // beyond the short list
    }
    rig.options->Profile = 3;
    ut = std::make_unique<PanelUnderTest>(rig);
    ut->panel.tbShutter.SetPosition(12);
    ut->panel.lblShutterText.Text = "1\"";
    panel().acConnectExecute();
    ASSERT_TRUE(panel().Connected);
    const std::string log = joined(rig.newCommands());
    EXPECT_EQ(log.find("set 70"), std::string::npos) << log;
    EXPECT_EQ(log.find("write 102"), std::string::npos) << log;
    EXPECT_EQ(log.find("set 20"), std::string::npos) << log;
    EXPECT_EQ(panel().cbExposureMetering.ItemIndex, -1);
    EXPECT_EQ(panel().cbAperture.ItemIndex, 0);
    EXPECT_EQ(panel().tbShutter.Position, 12);
    EXPECT_EQ(panel().lblShutterText.Text, "1\"");
}

TEST_F(CameraPanelTest, AFasterShutterThanTheModelReachesStopsTheSliderAtItsEndWithTheProfilesText)
{
    ASSERT_TRUE(rig.start("VX-E"));
    {
        TXMLConfigFile file(rig.configFile(), "XML");
        file.OpenKey("PixmiraPRO\\Config\\Profiles\\Microscope", true);
        file.WriteString("ShutterSpeed", "500"); // 1/2000
    }
    ut = std::make_unique<PanelUnderTest>(rig);
    panel().acConnectExecute();
    EXPECT_EQ(panel().tbShutter.Max, 42);
    EXPECT_EQ(panel().tbShutter.Position, 42);
    EXPECT_EQ(panel().lblShutterText.Text, "1/2000");
}

// A fault at each step of connect: the panel ends not connected, with the
// message that fits, and the camera controls off.
struct ConnectFault {
    const char* name;
    std::vector<std::string> options;
    std::string message;
};

class ConnectFaults : public CameraPanelTest, public ::testing::WithParamInterface<ConnectFault> {};

TEST_P(ConnectFaults, LeaveThePanelNotConnected)
{
    connect("VX-E", 0, GetParam().options);
    ASSERT_FALSE(host().messages.empty());
    EXPECT_EQ(host().messages.front(), GetParam().message);
    EXPECT_EQ(host().messages.size(), 1u);
    expectLostState();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ConnectFaults,
    ::testing::Values(ConnectFault{"ZoomReadRefused", {"--refuse", "get:71"}, kNotFoundMessage},
                      ConnectFault{"IsoRefused", {"--refuse", "set:85"}, kNotFoundMessage},
                      ConnectFault{"IsoNak", {"--nak", "set:85"}, kNotFoundMessage},
                      ConnectFault{"CardCountRefused", {"--refuse", "get:11"}, kDisconnectedMessage},
                      ConnectFault{"MeteringRefused", {"--refuse", "set:70"}, kDisconnectedMessage},
                      ConnectFault{"TestShotRefused", {"--refuse", "action:2"}, kDisconnectedMessage},
                      ConnectFault{"EraseLastNak", {"--nak", "action:0"}, kDisconnectedMessage},
                      ConnectFault{"LiveOutputRefused", {"--refuse", "action:8"}, kDisconnectedMessage}),
    [](const auto& param) { return std::string(param.param.name); });

// A fault at each step of a capture: nothing is handed over, the panel is
// not connected, and connect works again. The first two reads of the
// remaining count say the card is full, so that connect takes no test shot
// and the capture's own action is the first to meet a fault.
struct CaptureFault {
    const char* name;
    std::vector<std::string> options;
};

class CaptureFaults : public CameraPanelTest, public ::testing::WithParamInterface<CaptureFault> {};

TEST_P(CaptureFaults, EndInTheLostStateAndConnectWorksAgain)
{
    std::vector<std::string> options = {"--answer", "11:0:2"};
    options.insert(options.end(), GetParam().options.begin(), GetParam().options.end());
    connect("VX-A", 3, options);
    ASSERT_TRUE(panel().Connected) << joined(host().messages);
    host().messages.clear();
    bool handedOver = false;
    panel().OnPictureCaptured = [&] { handedOver = true; };
    EXPECT_FALSE(panel().CapturePicture(true).has_value());
    EXPECT_FALSE(handedOver);
    EXPECT_EQ(host().messages, std::vector<std::string>{kDisconnectedMessage});
    expectLostState();
    // The live video the capture hid is shown again.
    const auto lastVideo = std::find_if(host().events.rbegin(), host().events.rend(),
                                        [](const std::string& e) { return e.rfind("video ", 0) == 0; });
    ASSERT_NE(lastVideo, host().events.rend());
    EXPECT_EQ(*lastVideo, "video shown");
    // The faults are spent: connect again and capture.
    panel().acConnectExecute();
    ASSERT_TRUE(panel().Connected);
    EXPECT_TRUE(panel().CapturePicture(true).has_value());
    EXPECT_TRUE(handedOver);
}

INSTANTIATE_TEST_SUITE_P(Steps, CaptureFaults,
                         ::testing::Values(CaptureFault{"CaptureRecordNak", {"--nak", "get:87:1"}},
                                           CaptureFault{"CaptureRecordWriteRefused", {"--refuse", "set:87:1"}},
                                           CaptureFault{"CaptureRefused", {"--refuse", "action:2:3"}},
                                           CaptureFault{"CaptureNak", {"--nak", "action:2:3"}},
                                           CaptureFault{"SizeRefused", {"--refuse", "get:12:1"}},
                                           CaptureFault{"DropMidDownload", {"--drop-after-bytes", "100000"}},
                                           CaptureFault{"PacketDroppedMidDownload", {"--drop-after-packets", "2"}},
                                           CaptureFault{"FileNameRefused", {"--refuse", "get:79:1"}}),
                         [](const auto& param) { return std::string(param.param.name); });

// A camera that stops answering is reported once, after the one time-out:
// no command goes to it after the one that timed out (restoring the zoom
// would wait out a second time-out), and the connection is dropped.
class SilentCameraRunner : public DirectCallRunner {
public:
    explicit SilentCameraRunner(std::string silentFrom) : silentFrom_(std::move(silentFrom)) {}
    void run(const char* what, const std::function<void()>& call) override
    {
        if (!silent_ && what != silentFrom_) {
            call();
            return;
        }
        if (silent_)
            sentAfter.push_back(what);
        silent_ = true;
        if (std::string(what) == "DisConnect") // drops the device, asks the camera nothing
            call();
        else
            throw CameraError(CameraError::Source::System, ETIMEDOUT, std::string(what) + ": timed out");
    }
    std::vector<std::string> sentAfter;

private:
    std::string silentFrom_;
    bool silent_ = false;
};

struct Silence {
    const char* call; // the call that times out
    std::function<void(TCameraPanel&)> action;
};

class CameraStopsAnswering : public CameraPanelTest, public ::testing::WithParamInterface<Silence> {};

TEST_P(CameraStopsAnswering, NothingMoreIsSentAfterTheTimeOut)
{
    connect("VX-E", 0);
    ASSERT_TRUE(panel().Connected);
    SilentCameraRunner runner(GetParam().call);
    panel().Binding().SetRunner(&runner);
    GetParam().action(panel());
    EXPECT_EQ(runner.sentAfter, std::vector<std::string>{"DisConnect"});
    EXPECT_EQ(host().messages, std::vector<std::string>{kDisconnectedMessage});
    expectLostState();
    EXPECT_FALSE(panel().ApplyingProfile);
    panel().Binding().SetRunner(nullptr);
    // Reconnecting asks the camera again.
    panel().acConnectExecute();
    EXPECT_TRUE(panel().Connected);
}

INSTANTIATE_TEST_SUITE_P(Calls, CameraStopsAnswering,
                         ::testing::Values(Silence{"Capture", [](TCameraPanel& p) { p.CapturePicture(true); }},
                                           Silence{"GetPicture", [](TCameraPanel& p) { p.CapturePicture(true); }},
                                           Silence{"GetRemainCount", [](TCameraPanel& p) { p.PollRemainCount(); }},
                                           Silence{"write", [](TCameraPanel& p) { p.acStandardExecute(0); }}),
                         [](const auto& param) { return std::string(param.param.call); });

// The camera unplugged while the panel is connected, and plugged in again.
TEST_F(CameraPanelTest, UnpluggingBeforeACaptureAndPluggingBackIn)
{
    connect("VX-E", 0);
    ASSERT_TRUE(panel().Connected);
    rig.camera->kill();
    EXPECT_FALSE(panel().CapturePicture(true).has_value());
    EXPECT_EQ(host().messages, std::vector<std::string>{kDisconnectedMessage});
    expectLostState();
    ASSERT_TRUE(rig.camera->start());
    panel().acConnectExecute();
    EXPECT_TRUE(panel().Connected);
    EXPECT_TRUE(panel().CapturePicture(true).has_value());
}

} // namespace
