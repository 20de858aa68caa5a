/*
 * Turns a calibration's entries into graph points, finds the point near a position, and marks
 * entries that break the proportion between pixel size and magnification. Picking recomputes the
 * points, so it needs the width and height the graph was drawn with. There is one point per entry
 * in calibration order, or none at all, which lets a point's index serve as the entry's index.
 */
#include "MagnificationGraph.h"

#include <algorithm>
#include <cmath>

namespace pixmira {

std::vector<GraphPoint> MagnificationGraphPoints(const TCalibration& calibration, int width, int height)
{
    std::vector<GraphPoint> points;
    if (calibration.Count() < 2 || calibration.MinPixelSize() == 0 || calibration.MaxPixelSize() == 0 ||
        calibration.MaxMagnification() == 0)
        return points;

    const double minMagnification = calibration.MinMagnification();
    const double maxMagnification = calibration.MaxMagnification();
    const double y0 = 1.0 / calibration.MaxPixelSize();
    const double y1 = 1.0 / calibration.MinPixelSize();
    double xScale = 0;
    double yScale = 0;
    if (y0 == y1) {
        xScale = width / maxMagnification;
        yScale = height / y0;
    } else {
        // Entries of one magnification with different pixel sizes cannot
        // exist, so the magnifications differ here.
        xScale = width / (maxMagnification - minMagnification);
        // The scale is negative, and so is the distance of an entry below y1, which makes y grow
        // downwards: with pixel sizes 1 and 0.25 and height 300, y0 = 1, y1 = 4 and the scale is
        // -100, so the points get y = 300 and y = 0.
        yScale = height / (y0 - y1);
    }
    for (const auto& entry : calibration.Items()) {
        const double x = (entry.Magnification - minMagnification) * xScale;
        const double y = (1.0 / entry.PixelSize - y1) * yScale;
        // Checked before the conversion, since a non-finite double has no defined int value; one
        // such entry empties the whole graph.
        if (!std::isfinite(x) || !std::isfinite(y))
            return {};
        points.push_back({static_cast<int>(std::nearbyint(x)), static_cast<int>(std::nearbyint(y))});
    }
    return points;
}

int PickMagnificationPoint(const TCalibration& calibration, int width, int height, int x, int y)
{
    const auto points = MagnificationGraphPoints(calibration, width, height);
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (std::abs(points[i].x - x) < 4 && std::abs(points[i].y - y) < 4)
            return static_cast<int>(i);
    }
    return -1;
}

std::vector<bool> MagnificationOutliers(const TCalibration& calibration, double tolerance)
{
    std::vector<bool> outliers(static_cast<std::size_t>(calibration.Count()), false);
    std::vector<double> ratios;
    for (const auto& entry : calibration.Items()) {
        const double product = entry.PixelSize * entry.Magnification;
        // A single product that is zero, negative or NaN ends the test with no entry marked.
        if (!(product > 0))
            return outliers;
        ratios.push_back(1.0 / product);
    }
    if (ratios.size() < 3)
        return outliers;
    // Sorting a copy keeps ratios in entry order for the comparison below.
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t middle = sorted.size() / 2;
    const double median = sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    for (std::size_t i = 0; i < ratios.size(); ++i)
        outliers[i] = std::abs(ratios[i] / median - 1) > tolerance;
    return outliers;
}

} // namespace pixmira
