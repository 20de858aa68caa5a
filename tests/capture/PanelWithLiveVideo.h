#pragma once
// A connected camera panel on the simulator, with the simulator's analogue
// video posted to a frame mailbox as the panel window does: the set-up of
// the tests of sequences that judge the live video (autofocus, the depth of
// field).

#include "capture/LiveFrames.h"
#include "tests/capture/CameraTestSupport.h"
#include "tests/capture/SimVideoPump.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace pixmira::test {

// The simulated camera renders each new focus; under the sanitizers on a
// busy machine a frame may take many seconds.
inline constexpr std::chrono::milliseconds kPatient{120000};

class PanelWithLiveVideo : public ::testing::Test {
protected:
    // Starts the simulator with `options`, connects the panel and opens
    // the video; the camera's command log starts afresh.
    void connect(std::vector<std::string> options)
    {
        ASSERT_TRUE(rig.start("VX-E", std::move(options), true));
        rig.options->CameraType = 4;
        ut = std::make_unique<PanelUnderTest>(rig);
        ut->panel.acConnectExecute();
        ASSERT_TRUE(ut->panel.Connected);
        pump = std::make_unique<SimVideoPump>(rig.folder / "video.sock", frames);
        ASSERT_TRUE(pump->opened()) << pump->error();
        rig.newCommands();
    }
    TCameraPanel& panel() { return ut->panel; }

    CameraRig rig;
    std::unique_ptr<PanelUnderTest> ut;
    LiveFrameMailbox frames;
    std::unique_ptr<SimVideoPump> pump;
};

} // namespace pixmira::test
