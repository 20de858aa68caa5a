#pragma once
// The zoom calibration assistant's arithmetic, without the camera: which
// zoom positions it steps through, what each step measured on its picture,
// and the calibration entries made of the steps whose scale was found.
//
// A step whose picture shows no scale is skipped, never stored with a
// figure guessed from its neighbours.

#include "measure/Calibration.h"
#include "measure/MicrometerFinder.h"

#include <vector>

namespace pixmira {

// Steps the assistant offers: at least two (both ends of the range), at most
// as many as give a calibration per few zoom positions.
inline constexpr int kMinZoomCalibrationSteps = 2;
inline constexpr int kMaxZoomCalibrationSteps = 25;
inline constexpr int kDefaultZoomCalibrationSteps = 6;

struct ZoomCalibrationStep {
    int Zoom = 0;
    // The camera's setting for the picture taken: model, zoom and resolution
    // code; what the stored entry records.
    TCameraSetting Camera;
    // Width of the picture the scale was looked for in; 0 when no picture came.
    int PictureWidth = 0;
    MicrometerScale Scale;

    bool Found() const { return PictureWidth > 0 && Scale.Found(); }
    // µm per pixel of a picture 1000 pixels wide (what a calibration entry
    // holds) for divisions `divisionUm` apart; 0 when skipped.
    double PixelSize(double divisionUm) const;
};

// `count` zoom positions from `minimum` to `maximum`, both ends included, as
// evenly spaced as whole positions allow; fewer when the range has fewer
// positions. Empty for an empty range or a count below 1.
std::vector<int> ZoomCalibrationPositions(int minimum, int maximum, int count);

// The entries the found steps make, in step order. Each entry records its
// step's camera setting; its magnification is `widestMagnification` (the
// microscope's magnification at the widest field among the found steps)
// times how much smaller the step's pixel size is than that field's, to two
// decimals, as the main window lists magnifications. A step whose
// magnification would equal an earlier step's is left out rather than
// overwriting it.
std::vector<TMagnification> ZoomCalibrationEntries(const std::vector<ZoomCalibrationStep>& steps, double divisionUm,
                                                   double widestMagnification);

// Stores the entries in `calibration`: an entry made earlier at the same
// camera setting, or with the same magnification, is replaced (a stale
// entry of the setting would otherwise be found first). Returns how many
// existing entries were replaced.
int StoreZoomCalibration(TCalibration& calibration, const std::vector<TMagnification>& entries);

} // namespace pixmira
