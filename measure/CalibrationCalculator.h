#pragma once
// The arithmetic of the calibration dialog: from a line drawn over a specimen
// of known length to the pixel size of one magnification, normalised to a
// picture 1000 pixels wide, and its checks before it is stored.

#include "measure/CalibrationList.h"
#include "measure/MicrometerFinder.h"

namespace pixmira {

class TCalibrationCalculator {
public:
    enum Units { Micrometres = 0, Millimetres = 1 };

    // Result: µm per pixel of a picture 1000 pixels wide; 0 = not computed.
    double PixelCalibration = 0;
    // The specimen's true length in `SpecimenUnits`.
    double SpecimenLength = 500;
    Units SpecimenUnits = Micrometres;
    // The drawn line in picture pixels and the picture's width at the time.
    double LineLength = 0;
    double PictureWidth = 0;
    // The magnification the result belongs to, as typed.
    double MagnificationValue = 0;
    // The camera's setting at the picture calibrated on (unknown when the
    // picture did not come from the camera); stored with the result.
    TCameraSetting Camera;

    // Takes the line the user drew: its length in view pixels divided by the
    // view's zoom gives picture pixels. Recomputes.
    void SetMeasuredLine(const TCalibrationInfo& info);

    // Takes an automatic calibration instead of a drawn line: the measured
    // stretch of the scale is the line, its divisions times `divisionUm` the
    // specimen's length (in the units chosen). Recomputes; a refused scale
    // clears the line, so nothing is computed from it.
    void SetAutomaticScale(const MicrometerScale& scale, double divisionUm, int pictureWidth);

    // PixelCalibration = SpecimenLength / LineLength * PictureWidth / 1000,
    // with the length taken in µm; 0 while there is no line.
    void Recompute();

    enum class SaveCheck { Ok, NoMagnification, NoSpecimenLength, NotCalibrated };
    // What stops the result from being stored, checked in this order.
    SaveCheck CheckSave() const;

    // Stores the result in `calibration` as the pixel size of
    // MagnificationValue. Returns false, changing nothing, when that
    // magnification exists and `replace` is false.
    bool Store(TCalibration& calibration, bool replace) const;
};

// Length in picture pixels of a line drawn in view coordinates at `zoom`.
double LineLengthInPicture(const TCalibrationInfo& info);

} // namespace pixmira
