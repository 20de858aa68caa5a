// The camera panel's logic against the simulated camera: the commands the
// camera receives for connect, profiles, settings, capture, erase and
// disconnect, and the panel's state after faults at each step.
#include "CameraTestSupport.h"

#include "capture/CameraError.h"
#include "imaging/codec/PictureFile.h"

#include <QCoreApplication>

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
        EXPECT_FALSE(panel().Timer1().isActive());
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
    "read 71",        // initial zoom
    "set 85 0",       // ISO auto
    "get 11", "get 10", // card counts
    // profile: metering (the record is already programmed), ISO, focus auto,
    // white balance, exposure correction, zoom
    "read 102", "set 70 5", "set 85 0", "set 33 3", "set 33 2", "set 20 0", "write 69 0 10", "write 71 210 10",
    "get 11", "get 10",
    // the test shot, erased again
    "set 1 1", "set 7 2", "action 2 0", "action 0 0",
    // flash off (read back), quality UHQ, metering once more
    "set 7 2", "get 7", "set 1 14", "read 102", "set 70 5",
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
    EXPECT_TRUE(panel().Timer1().isActive());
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

TEST_F(CameraPanelTest, WithoutACameraTheWarningComesOnceAndConnectStaysAvailable)
{
    rig.options->CameraType = 0;
    ut = std::make_unique<PanelUnderTest>(rig);
    ut->panel.acConnectExecute();
    EXPECT_EQ(host().messages, std::vector<std::string>{kNotFoundText});
    EXPECT_FALSE(panel().Connected);
    EXPECT_TRUE(panel().acConnect.Enabled);
    EXPECT_FALSE(panel().cbResolution.Enabled);
    EXPECT_FALSE(panel().acCapture.Enabled);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
