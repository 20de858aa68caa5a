#pragma once
// The zoom calibration assistant as one of the camera panel's sequences
// (request kZoomCalibrationRequest): with the stage micrometer in view it
// sets the panel's zoom to each planned position, takes a picture there with
// the panel's own capture (exactly the commands of a capture, nothing handed
// to the main window), and looks for the scale in it. The camera's pictures
// are measured rather than live frames: an entry applies to captures at its
// zoom and quality, so it is measured on such a capture, at full resolution.
//
// Cancel is honoured between steps (a capture under way finishes), and so is
// the end of the window (the sequencer shut down). Whichever
// way the run ends, the zoom returns to where it started and the profile
// marks are as they were; the picture the main window holds keeps its
// camera bytes.
//
// Runs where the panel's sequences run (PanelSequencer.h); its reports reach
// the window through the host's RunOnWindowThread.

#include "capture/CameraPanel.h"
#include "measure/ZoomCalibration.h"

#include <QtGlobal>
#include <atomic>
#include <functional>
#include <vector>

namespace pixmira {

inline constexpr const char* kZoomCalibrationRequest = "zoom calibration";

// What the window that started the run and the sequence share.
class ZoomCalibrationRun {
public:
    enum class End {
        Completed,    // every step was tried
        Cancelled,    // the user stopped it
        NotConnected, // no camera to step
        CameraLost,   // a camera command failed (the panel told the user)
        NoPicture,    // the card is full (the panel told the user)
    };

    // The positions to step through, in order; when empty, StepCount
    // positions over the whole range of the panel's zoom slider
    // (ZoomCalibrationPositions).
    std::vector<int> Zooms;
    int StepCount = kDefaultZoomCalibrationSteps;

    // Called on the window thread: a step begins (its index, its zoom and
    // the number of steps), a step ended with what it measured, and the run
    // ended with the zoom back at `restoredZoom`.
    std::function<void(int step, int zoom, int steps)> OnStepStarted;
    std::function<void(int step, const ZoomCalibrationStep& result)> OnStepDone;
    std::function<void(End end, int restoredZoom)> OnFinished;

    // From any thread; the run stops before its next step.
    void Cancel() { cancelled_ = true; }
    bool Cancelled() const { return cancelled_; }

private:
    std::atomic<bool> cancelled_{false};
};

struct ZoomCalibrationOutcome {
    ZoomCalibrationRun::End End = ZoomCalibrationRun::End::NotConnected;
    std::vector<ZoomCalibrationStep> Steps; // the steps tried, in order
};

ZoomCalibrationOutcome RunZoomCalibration(TCameraPanel& panel, TCameraPanelHost& host, ZoomCalibrationRun& run);

} // namespace pixmira
