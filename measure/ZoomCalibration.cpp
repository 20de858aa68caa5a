/*
 * Turns the pictures of a zoom series into calibration entries. Zoom positions are chosen first;
 * each finished step then yields a pixel size for a picture 1000 pixels wide, and these sizes are
 * compared with the widest field to give each step its magnification. The entries are finally
 * merged into a calibration, taking the place of those they conflict with. The functions share no
 * state: the steps and the entries are passed from one to the next by the caller.
 */
#include "measure/ZoomCalibration.h"

#include <algorithm>
#include <cmath>

namespace pixmira {

// Scaled to a 1000-pixel width so that pictures of different resolution compare: 0.5 µm per pixel
// in a picture 2000 wide gives 1.0.
double ZoomCalibrationStep::PixelSize(double divisionUm) const
{
    if (!Found())
        return 0;
    return Scale.MicrometresPerPixel(divisionUm) * PictureWidth / 1000.0;
}

std::vector<int> ZoomCalibrationPositions(int minimum, int maximum, int count)
{
    std::vector<int> positions;
    if (maximum < minimum || count < 1)
        return positions;
    // The difference of two ints may not fit an int, so it is taken in 64 bits.
    const long long span = static_cast<long long>(maximum) - minimum;
    // Also keeps count - 1, the divisor below, from being zero.
    if (count == 1 || span == 0)
        return {minimum};
    // With no more steps than positions, neighbours lie at least 1 apart and rounding cannot
    // produce the same position twice. From 0 to 10 in 4 steps gives 0, 3, 7, 10.
    count = static_cast<int>(std::min<long long>(count, span + 1));
    for (int i = 0; i < count; ++i)
        positions.push_back(minimum + static_cast<int>(std::llround(static_cast<double>(span) * i / (count - 1))));
    return positions;
}

std::vector<TMagnification> ZoomCalibrationEntries(const std::vector<ZoomCalibrationStep>& steps, double divisionUm,
                                                   double widestMagnification)
{
    std::vector<TMagnification> entries;
    // Written as !(x > 0) so that NaN is refused as well.
    if (!(divisionUm > 0) || !(widestMagnification > 0) || !std::isfinite(widestMagnification))
        return entries;
    // The largest pixel size belongs to the widest field. Skipped steps count as 0 and cannot win.
    double widest = 0;
    for (const ZoomCalibrationStep& step : steps)
        widest = std::max(widest, step.PixelSize(divisionUm));
    for (const ZoomCalibrationStep& step : steps) {
        const double pixelSize = step.PixelSize(divisionUm);
        if (!(pixelSize > 0))
            continue;
        // With widestMagnification 10 and pixel sizes 2.0 and 0.8, the entries get 10 and 10 * 2.0
        // / 0.8 = 25.
        TMagnification entry(pixelSize, std::round(widestMagnification * widest / pixelSize * 100) / 100, step.Camera);
        if (!IsUsableEntry(entry))
            continue;
        // Exact comparison works here because both sides were rounded to hundredths in the same
        // way.
        const bool taken = std::any_of(entries.begin(), entries.end(), [&](const TMagnification& other) {
            return other.Magnification == entry.Magnification;
        });
        if (!taken)
            entries.push_back(std::move(entry));
    }
    return entries;
}

int StoreZoomCalibration(TCalibration& calibration, const std::vector<TMagnification>& entries)
{
    int replaced = 0;
    for (const TMagnification& entry : entries) {
        // Conflicts are gathered first and deleted afterwards, so the list is not changed while it
        // is being walked. An entry without a known camera setting conflicts by magnification
        // only.
        std::vector<double> stale;
        for (const TMagnification& existing : calibration.Items())
            if (existing.Magnification == entry.Magnification ||
                (existing.Camera.Known() && existing.Camera == entry.Camera))
                stale.push_back(existing.Magnification);
        for (double magnification : stale)
            calibration.DeleteMagnification(magnification);
        replaced += static_cast<int>(stale.size());
        calibration.AddMagnification(true, entry.PixelSize, entry.Magnification, entry.Camera);
    }
    return replaced;
}

} // namespace pixmira
