#include "capture/ZoomCalibrationSequence.h"

#include <memory>
#include <optional>

namespace pixmira {

namespace {

// Sets the panel's zoom as its slider does: the panel's own command and log line.
void setZoom(TCameraPanel& panel, int zoom)
{
    panel.tbZoom.SetPosition(zoom);
    panel.tbZoomChange();
}

} // namespace

ZoomCalibrationOutcome RunZoomCalibration(TCameraPanel& panel, TCameraPanelHost& host, ZoomCalibrationRun& run)
{
    using End = ZoomCalibrationRun::End;
    ZoomCalibrationOutcome outcome;
    const int startZoom = panel.tbZoom.Position;
    const auto finish = [&] {
        if (run.OnFinished)
            host.RunOnWindowThread([&] { run.OnFinished(outcome.End, panel.tbZoom.Position); });
        return outcome;
    };
    if (!panel.Connected)
        return finish();

    panel.LogLine("Zoom calibration");
    const bool profileWasModified = panel.ProfileModified;
    std::vector<bool> profileChecks;
    for (const ButtonControl& action : panel.ProfileActions)
        profileChecks.push_back(action.Checked);
    std::optional<PrivateCapturedStream> stepsOwnStream(std::in_place, panel);

    const std::vector<int> zooms =
        !run.Zooms.empty() ? run.Zooms : ZoomCalibrationPositions(panel.tbZoom.Min, panel.tbZoom.Max, run.StepCount);
    const int total = static_cast<int>(zooms.size());
    outcome.End = End::Completed;
    for (std::size_t i = 0; i < zooms.size(); ++i) {
        if (run.Cancelled()) {
            outcome.End = End::Cancelled;
            break;
        }
        const int index = static_cast<int>(i);
        // A host call that does not run means the window has gone (the
        // program ends): the run stops rather than capture for nobody.
        bool windowThere = false;
        host.RunOnWindowThread([&] {
            windowThere = true;
            if (run.OnStepStarted)
                run.OnStepStarted(index, zooms[i], total);
        });
        if (!windowThere) {
            outcome.End = End::Cancelled;
            break;
        }
        ZoomCalibrationStep step;
        step.Zoom = zooms[i];
        setZoom(panel, step.Zoom);
        if (!panel.Connected) {
            outcome.End = End::CameraLost;
            break;
        }
        const auto picture = panel.CapturePicture(false);
        if (!panel.Connected) {
            outcome.End = End::CameraLost;
            break;
        }
        if (!picture && panel.RemainCount == 0) {
            outcome.End = End::NoPicture;
            break;
        }
        if (picture && !panel.CapturedGraphic.empty()) {
            step.Camera = {panel.CapturedModel, panel.CapturedZoom, panel.CapturedResolution};
            step.PictureWidth = panel.CapturedGraphic.width();
            step.Scale = FindMicrometerScale(panel.CapturedGraphic.constView());
        }
        panel.CapturedGraphic = Bitmap24();
        outcome.Steps.push_back(step);
        if (run.OnStepDone)
            host.RunOnWindowThread([&] { run.OnStepDone(index, step); });
    }

    // A step cut short by a lost camera may leave its picture behind.
    panel.CapturedGraphic = Bitmap24();
    stepsOwnStream.reset();
    if (panel.Connected && panel.tbZoom.Position != startZoom)
        setZoom(panel, startZoom);
    if (panel.Connected) {
        // Back at the zoom it started at, the settings are the profile's as
        // much as they were before.
        panel.ProfileModified = profileWasModified;
        for (std::size_t i = 0; i < profileChecks.size(); ++i)
            panel.ProfileActions[i].Checked = profileChecks[i];
        host.ControlsChanged();
    }
    return finish();
}

} // namespace pixmira
