#pragma once
// The depth of field measured from the live video, in focus positions, for
// the focus series' automatic number of pictures.
//
// What it measures: the focus measure of the frame's central region at each
// focus position within `span` of the focus, one fresh frame per position
// (a frame captured after the camera answered the move, as autofocus takes
// them), and the width of that curve's peak at half its height above the
// lowest score, interpolated between positions. A point of the field stays
// sharp while the focal plane is within about half that width of it, so
// slices one width apart leave no depth that is sharp in none of them.
//
// The width is that of the live video, whose pixels are coarser than a
// capture's: it is an upper bound for the captures' depth of field at the
// same zoom, never a lower one.

#include "capture/Autofocus.h"

#include <optional>
#include <utility>
#include <vector>

namespace pixmira {

struct DepthOfFieldSettings {
    int span = 12; // positions each side of the focus
    FocusMeasure measure = FocusMeasure::Tenengrad;
    FrameRegion region;
    std::chrono::milliseconds frameTimeout{10000};
    // As autofocus: a peak lower than this fraction of its height above the
    // lowest score is no peak (nothing to focus on).
    double minimumRise = 0.2;
};

struct DepthOfFieldResult {
    enum class Outcome { Measured, NoPeak, Cancelled, NoVideo };
    Outcome outcome = Outcome::NoPeak;
    double positions = 0.0; // the width, when measured
    int peak = 0;           // the sharpest position
    std::vector<std::pair<int, double>> scores;
};

// The width at half height of a curve of (position, score) pairs in rising
// positions; nothing when the curve has no peak that falls to half its
// height on both sides within the positions given.
std::optional<double> PeakWidthAtHalfHeight(const std::vector<std::pair<int, double>>& scores,
                                            double minimumRise = 0.2);

// Moves the focus over `centre` ± span in manual mode, then gives the camera
// back `startMode` and `startPosition`. Throws on a camera error.
DepthOfFieldResult MeasureDepthOfField(FocusDrive& drive, LiveFrameMailbox& frames, int centre, int startMode,
                                       int startPosition, const DepthOfFieldSettings& settings = {},
                                       const std::function<void(int, int)>& progress = {});

} // namespace pixmira
