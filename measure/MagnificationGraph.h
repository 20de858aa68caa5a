#pragma once
// The graph of the magnification table: 1 / pixel size against magnification.
// Pixel size falls in proportion to magnification, so the points of a good
// calibration lie on a straight line; an entry off that line was calibrated
// badly.

#include "measure/Calibration.h"

#include <vector>

namespace pixmira {

struct GraphPoint {
    int x = 0, y = 0;
    bool operator==(const GraphPoint&) const = default;
};

// The points of the entries, in calibration order, on a graph `width` x
// `height` pixels (y grows downwards): the smallest magnification at x = 0,
// the largest at x = width; the largest 1 / pixel size at y = 0, the smallest
// at y = height. When all pixel sizes are equal, x is scaled by the largest
// magnification and every point lies at y = 0. Empty when there are fewer
// than two entries or a pixel size or the largest magnification is 0.
std::vector<GraphPoint> MagnificationGraphPoints(const TCalibration& calibration, int width, int height);

// Index of the first entry whose point lies within 3 pixels of (x, y) in
// both directions, or -1.
int PickMagnificationPoint(const TCalibration& calibration, int width, int height, int x, int y);

// For every entry: whether it lies off the proportion that the others follow.
// Each entry's ratio 1 / (pixel size * magnification) is compared with the
// median ratio; an entry more than `tolerance` (relative) away is an outlier.
// Needs three entries to tell which one is off: with fewer, none is.
std::vector<bool> MagnificationOutliers(const TCalibration& calibration, double tolerance = 0.10);

} // namespace pixmira
