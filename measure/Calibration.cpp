/*
 * Keeps a table of pixel sizes sorted by ascending magnification and answers queries on it.
 * Entries go in through AddMagnification, which maintains the order, and are found again by exact
 * magnification, by camera setting or by displayed text. ScaleFor turns a stored pixel size into
 * the scale of a picture of a given width.
 */
#include "Calibration.h"

#include "config/NumberText.h"

#include <algorithm>

namespace pixmira {

std::string MagnificationText(double magnification)
{
    return formatFixed(magnification, 2, 2);
}

bool TCalibration::AddMagnification(bool replace, double pixelSize, double magnification, const TCameraSetting& camera)
{
    bool result = true;
    // Walks backwards because erase returns the entry after the removed one; the next decrement
    // then lands on the entry before it, so none is skipped. A match makes the result false even
    // when the entry is replaced.
    for (auto it = entries_.end(); it != entries_.begin();) {
        --it;
        if (it->Magnification == magnification) {
            result = false;
            if (replace)
                it = entries_.erase(it);
        }
    }
    if (replace || result) {
        // Inserted after equal keys, so the order is that of a stable sort.
        const auto at =
            std::upper_bound(entries_.begin(), entries_.end(), magnification,
                             [](double value, const TMagnification& entry) { return value < entry.Magnification; });
        entries_.insert(at, TMagnification(pixelSize, magnification, camera));
    }
    if (entries_.size() == 1)
        ActiveMagnification = magnification;
    return result;
}

const TMagnification* TCalibration::EntryFor(const TCameraSetting& camera) const
{
    // Two unknown settings can compare equal, so without this check an unknown camera could match
    // an entry that has no recorded setting.
    if (!camera.Known())
        return nullptr;
    for (const TMagnification& entry : entries_)
        if (entry.Camera == camera)
            return &entry;
    return nullptr;
}

bool TCalibration::RecordsCameraSettings() const
{
    return std::any_of(entries_.begin(), entries_.end(),
                       [](const TMagnification& entry) { return entry.Camera.Known(); });
}

void TCalibration::DeleteMagnification(double magnification)
{
    std::erase_if(entries_, [&](const TMagnification& entry) { return entry.Magnification == magnification; });
}

void TCalibration::SelectActiveMagnification(const std::string& text)
{
    for (const auto& entry : entries_) {
        // The loop goes on after a match: with 10.001 and 10.004, both shown with two decimals as
        // 10.00, the later one ends up active.
        if (MagnificationText(entry.Magnification) == text)
            ActiveMagnification = entry.Magnification;
    }
}

double TCalibration::MinPixelSize() const
{
    double result = 2147483647.0;
    for (const auto& entry : entries_)
        result = std::min(result, entry.PixelSize);
    return result;
}

double TCalibration::MaxPixelSize() const
{
    double result = -2147483647.0;
    for (const auto& entry : entries_)
        result = std::max(result, entry.PixelSize);
    return result;
}

double TCalibration::MinMagnification() const
{
    double result = 2147483647.0;
    for (const auto& entry : entries_)
        result = std::min(result, entry.Magnification);
    return result;
}

double TCalibration::MaxMagnification() const
{
    double result = -2147483647.0;
    for (const auto& entry : entries_)
        result = std::max(result, entry.Magnification);
    return result;
}

double TCalibration::ScaleFor(int imageWidth, double magnification) const
{
    // A picture without width has no scale; dividing by it would hand the
    // caller an infinite length per pixel.
    if (imageWidth <= 0)
        return -1;
    for (const auto& entry : entries_) {
        // A stored 4 and a picture 2000 pixels wide give 4 * 1000 / 2000 = 2 µm per pixel.
        if (entry.Magnification == magnification)
            return entry.PixelSize * 1000.0 / imageWidth;
    }
    return -1;
}

} // namespace pixmira
