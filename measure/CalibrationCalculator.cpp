/*
 * Turns a line of known real length into a pixel size for a picture 1000 pixels wide. A drawn line
 * or an automatically found scale sets the inputs, Recompute derives PixelCalibration from them,
 * and Store passes it on as it is, so CheckSave has to be asked first. After an input member is
 * changed directly, Recompute must be called.
 */
#include "CalibrationCalculator.h"

#include <cmath>

namespace pixmira {

double LineLengthInPicture(const TCalibrationInfo& info)
{
    const double dx = static_cast<double>(info.Line.right) - info.Line.left;
    const double dy = static_cast<double>(info.Line.top) - info.Line.bottom;
    // A zoom of 0 cannot come from the view; treat it as no line rather than
    // an infinite one.
    if (!(info.Zoom > 0))
        return 0;
    return std::sqrt(dx * dx + dy * dy) / info.Zoom;
}

void TCalibrationCalculator::SetMeasuredLine(const TCalibrationInfo& info)
{
    LineLength = LineLengthInPicture(info);
    PictureWidth = info.ImageWidth;
    Recompute();
}

void TCalibrationCalculator::Recompute()
{
    const double unitFactor = SpecimenUnits == Millimetres ? 1000.0 : 1.0;
    // 500 µm over 250 pixels in a picture 2000 wide gives 500 / 250 * 2 = 4.
    if (LineLength != 0)
        PixelCalibration = SpecimenLength / LineLength * (PictureWidth / 1000.0 * unitFactor);
    else
        PixelCalibration = 0;
}

TCalibrationCalculator::SaveCheck TCalibrationCalculator::CheckSave() const
{
    if (MagnificationValue == 0)
        return SaveCheck::NoMagnification;
    // A length of 0 also makes the computed result 0, so it is tested first to name the actual
    // cause.
    if (SpecimenLength == 0)
        return SaveCheck::NoSpecimenLength;
    if (PixelCalibration == 0)
        return SaveCheck::NotCalibrated;
    return SaveCheck::Ok;
}

bool TCalibrationCalculator::Store(TCalibration& calibration, bool replace) const
{
    return calibration.AddMagnification(replace, PixelCalibration, MagnificationValue, Camera);
}

void TCalibrationCalculator::SetAutomaticScale(const MicrometerScale& scale, double divisionUm, int pictureWidth)
{
    if (!scale.Found() || !(divisionUm > 0) || pictureWidth <= 0) {
        LineLength = 0;
        Recompute();
        return;
    }
    // 50 divisions of 10 µm are 500 µm, kept as 0.5 when the unit is millimetres.
    const double lengthUm = scale.Divisions * divisionUm;
    SpecimenLength = SpecimenUnits == Millimetres ? lengthUm / 1000 : lengthUm;
    LineLength = scale.PixelsPerDivision * scale.Divisions;
    PictureWidth = pictureWidth;
    Recompute();
}

} // namespace pixmira
