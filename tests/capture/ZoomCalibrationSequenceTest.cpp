// The zoom calibration assistant's sequence against the simulated camera:
// each step's pixel size against the simulator's own description of its
// specimen, a cancelled run, a step without a picture, and what the panel
// and the camera are left with.

#include "capture/ZoomCalibrationSequence.h"

#include "tests/capture/CameraTestSupport.h"
#include "tests/common/CommandOutput.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

using namespace pixmira;
using namespace pixmira::test;

namespace {

// The simulator's truth: field width in µm per zoom (its "scale" lines),
// which is the pixel size of a picture 1000 pixels wide times 1000.
std::map<int, double> describedFieldWidths(const std::string& model)
{
    std::map<int, double> fields;
    const std::string command = wren::test::simulatorProgram().string() + " --describe --model " + model;
    std::istringstream lines(CommandOutput(command));
    for (std::string line; std::getline(lines, line);) {
        int zoom = 0;
        double field = 0;
        if (std::sscanf(line.c_str(), "scale %d %lf", &zoom, &field) == 2)
            fields[zoom] = field;
    }
    return fields;
}

class ZoomCalibrationSequence : public ::testing::Test {
protected:
    void connect(std::vector<std::string> options = {})
    {
        ASSERT_TRUE(rig.start("VX-E", std::move(options)));
        ut = std::make_unique<PanelUnderTest>(rig);
        ut->panel.acConnectExecute();
        ASSERT_TRUE(ut->panel.Connected);
        // NQ1 (1600 pixels wide): divisions of 13 pixels and more at every zoom.
        ut->panel.cbResolution.Select(2);
        ut->panel.cbResolutionChange();
        ut->panel.tbZoom.SetPosition(140);
        ut->panel.tbZoomChange();
        ut->panel.CheckProfileAction(1);
        ut->panel.ProfileModified = false;
        rig.newCommands();
    }
    TCameraPanel& panel() { return ut->panel; }
    int cameraZoom() { return panel().Binding().GetPropOpticalZoom(); }

    CameraRig rig;
    std::unique_ptr<PanelUnderTest> ut;
    ZoomCalibrationRun run;
};

TEST_F(ZoomCalibrationSequence, EveryStepMatchesTheSimulatorsScaleAndTheZoomComesBack)
{
    const std::map<int, double> truth = describedFieldWidths("VX-E");
    ASSERT_GE(truth.size(), 5u);
    connect();
    // The shown picture's camera bytes, shared with the main window.
    const std::shared_ptr<PictureBytes> shown = panel().CapturedStream;
    shown->assign({0xFF, 0xD8, 0x01});

    for (const auto& [zoom, field] : truth)
        run.Zooms.push_back(zoom);
    std::vector<int> started, done;
    run.OnStepStarted = [&](int step, int zoom, int steps) {
        started.push_back(zoom);
        EXPECT_EQ(steps, static_cast<int>(truth.size()));
        EXPECT_EQ(step + 1, static_cast<int>(started.size()));
    };
    run.OnStepDone = [&](int, const ZoomCalibrationStep& result) { done.push_back(result.Zoom); };
    int finishedAt = -1;
    run.OnFinished = [&](ZoomCalibrationRun::End end, int zoom) {
        EXPECT_EQ(end, ZoomCalibrationRun::End::Completed);
        finishedAt = zoom;
    };
    const ZoomCalibrationOutcome outcome = RunZoomCalibration(panel(), ut->host, run);

    EXPECT_EQ(outcome.End, ZoomCalibrationRun::End::Completed);
    EXPECT_EQ(started, run.Zooms);
    EXPECT_EQ(done, run.Zooms);
    ASSERT_EQ(outcome.Steps.size(), truth.size());
    const double division = 10.0;
    for (const ZoomCalibrationStep& step : outcome.Steps) {
        ASSERT_TRUE(step.Found()) << "zoom " << step.Zoom << ": " << MicrometerRefusalText(step.Scale.Refusal);
        const double expected = truth.at(step.Zoom) / 1000.0;
        EXPECT_NEAR(step.PixelSize(division) / expected, 1.0, 0.002)
            << "zoom " << step.Zoom << ": " << step.PixelSize(division) << " against " << expected;
        EXPECT_EQ(step.Camera, (TCameraSetting{"VX-E", step.Zoom, panel().ResolutionCodes[2]}));
        EXPECT_EQ(step.PictureWidth, 1600);
    }
    // The entries made of them are all there, one per zoom.
    EXPECT_EQ(ZoomCalibrationEntries(outcome.Steps, division, 10.0).size(), truth.size());

    // Back at the zoom it started at, with the profile marks as they were,
    // and the main window's picture kept its bytes.
    EXPECT_EQ(finishedAt, 140);
    EXPECT_EQ(panel().tbZoom.Position, 140);
    EXPECT_EQ(cameraZoom(), 140);
    EXPECT_FALSE(panel().ProfileModified);
    EXPECT_TRUE(panel().ProfileActions[1].Checked);
    EXPECT_EQ(panel().CapturedStream, shown);
    EXPECT_EQ(*shown, (PictureBytes{0xFF, 0xD8, 0x01}));
    EXPECT_TRUE(panel().CapturedGraphic.empty());
    EXPECT_FALSE(panel().Busy());
    // The zoom went to each step in turn and came back last.
    std::vector<std::string> zoomCommands;
    for (const std::string& command : rig.newCommands())
        if (command.rfind("write 71 ", 0) == 0)
            zoomCommands.push_back(command);
    std::vector<std::string> expected;
    for (int zoom : run.Zooms)
        expected.push_back("write 71 " + std::to_string(zoom) + " 10");
    expected.push_back("write 71 140 10");
    EXPECT_EQ(zoomCommands, expected);
}

TEST_F(ZoomCalibrationSequence, ACancelledRunStopsBeforeItsNextStepAndRestoresTheZoom)
{
    connect();
    run.Zooms = {71, 213, 101};
    run.OnStepDone = [&](int step, const ZoomCalibrationStep&) {
        if (step == 0)
            run.Cancel();
    };
    ZoomCalibrationRun::End reported = ZoomCalibrationRun::End::Completed;
    run.OnFinished = [&](ZoomCalibrationRun::End end, int) { reported = end; };
    const ZoomCalibrationOutcome outcome = RunZoomCalibration(panel(), ut->host, run);
    EXPECT_EQ(outcome.End, ZoomCalibrationRun::End::Cancelled);
    EXPECT_EQ(reported, ZoomCalibrationRun::End::Cancelled);
    ASSERT_EQ(outcome.Steps.size(), 1u);
    EXPECT_EQ(outcome.Steps[0].Zoom, 71);
    EXPECT_EQ(panel().tbZoom.Position, 140);
    EXPECT_EQ(cameraZoom(), 140);
    const std::string commands = joined(rig.newCommands());
    EXPECT_EQ(commands.find("write 71 213"), std::string::npos) << commands;
}

TEST_F(ZoomCalibrationSequence, AStepWithoutAPictureIsSkippedAndTheRunGoesOn)
{
    // The first picture the camera reports is empty.
    connect({"--answer", "12:0:1"});
    run.Zooms = {101, 191};
    const ZoomCalibrationOutcome outcome = RunZoomCalibration(panel(), ut->host, run);
    EXPECT_EQ(outcome.End, ZoomCalibrationRun::End::Completed);
    ASSERT_EQ(outcome.Steps.size(), 2u);
    EXPECT_FALSE(outcome.Steps[0].Found());
    EXPECT_EQ(outcome.Steps[0].PictureWidth, 0);
    EXPECT_TRUE(outcome.Steps[1].Found());
    const std::vector<TMagnification> entries = ZoomCalibrationEntries(outcome.Steps, 10.0, 10.0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Camera.Zoom, 191);
    EXPECT_EQ(panel().tbZoom.Position, 140);
}

// At program end the sequencer stops and host calls no longer reach a
// window: the run stops instead of capturing for nobody.
TEST_F(ZoomCalibrationSequence, AWindowThatHasGoneEndsTheRun)
{
    connect();
    struct GoneWindow : RecordingHost {
        void RunOnWindowThread(const std::function<void()>&) override {}
    } gone;
    run.Zooms = {71, 213};
    const ZoomCalibrationOutcome outcome = RunZoomCalibration(panel(), gone, run);
    EXPECT_EQ(outcome.End, ZoomCalibrationRun::End::Cancelled);
    EXPECT_TRUE(outcome.Steps.empty());
    EXPECT_EQ(panel().tbZoom.Position, 140);
    const std::string commands = joined(rig.newCommands());
    EXPECT_EQ(commands.find("write 71 71"), std::string::npos) << commands;
}

TEST_F(ZoomCalibrationSequence, WithoutACameraNothingRuns)
{
    ASSERT_TRUE(rig.start("VX-E"));
    ut = std::make_unique<PanelUnderTest>(rig);
    run.Zooms = {71};
    bool finished = false;
    run.OnStepStarted = [&](int, int, int) { ADD_FAILURE() << "a step started"; };
    run.OnFinished = [&](ZoomCalibrationRun::End end, int) {
        finished = true;
        EXPECT_EQ(end, ZoomCalibrationRun::End::NotConnected);
    };
    EXPECT_EQ(RunZoomCalibration(panel(), ut->host, run).End, ZoomCalibrationRun::End::NotConnected);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(rig.newCommands().empty());
}

} // namespace
