#pragma once
// Automatic calibration: finds the regular divisions of a stage micrometer in
// a picture (or a live frame) and measures their spacing in pixels, so that
// the user only has to say how long one division is.
//
// The scale is looked for roughly along the picture's rows, tilted by up to
// kMaxScaleAngleDegrees either way. The search never guesses: a picture
// without a regular scale, with too few divisions in a row, with a very faint
// scale or with irregular divisions gives a refusal and no figure.
//
// No widgets, no threads of its own; safe to call from any thread on a
// picture that nobody writes meanwhile.

#include "imaging/core/PixelView.h"

namespace pixmira {

inline constexpr double kMaxScaleAngleDegrees = 10.0;
// Fewest divisions in one unbroken run that are measured; fewer are refused.
inline constexpr int kMinScaleDivisions = 10;
// Division spacing the calibration dialog offers until the user types another.
inline constexpr double kDefaultDivisionUm = 10.0;
// Largest division spacing taken (a 1 cm division is no micrometer).
inline constexpr double kMaxDivisionUm = 10000.0;

enum class MicrometerRefusal {
    None,
    NoRegularScale,  // no periodic row of ticks anywhere
    TooFewDivisions, // ticks found, but no unbroken run of kMinScaleDivisions
    LowContrast,     // ticks too faint against the background to be placed surely
    Irregular,       // the ticks do not lie on a regular grid
};

struct ScalePoint {
    double x = 0;
    double y = 0;
};

struct MicrometerScale {
    MicrometerRefusal Refusal = MicrometerRefusal::NoRegularScale;

    // Spacing of neighbouring divisions along the scale, in picture pixels,
    // fitted by a straight line through all tick positions of the run.
    double PixelsPerDivision = 0;
    // Direction of the scale against the picture's rows, degrees; positive
    // turns from +x towards +y (clockwise on the screen, as y grows downwards).
    double AngleDegrees = 0;
    // The stretch of the scale that was measured: centres of its first and
    // last tick on the scale's line, picture coordinates (pixel i centred at i).
    ScalePoint Start;
    ScalePoint End;
    int Divisions = 0; // divisions between Start and End
    // How sure: the standard deviation of the single division spacings
    // relative to the fitted spacing, and the standard error of the fitted
    // spacing relative to it.
    double SpacingSpread = 0;
    double FitUncertainty = 0;
    // Depth of the ticks against the background where they stand, grey
    // levels (0..255); scales fainter than a few levels are refused.
    double Contrast = 0;

    bool Found() const { return Refusal == MicrometerRefusal::None; }
    // µm per picture pixel for a division of `divisionUm`; 0 when not found.
    double MicrometresPerPixel(double divisionUm) const
    {
        return Found() && PixelsPerDivision > 0 ? divisionUm / PixelsPerDivision : 0;
    }
};

// Why a scale was refused, in English, marked for translation in the context
// "pixmira::MicrometerFinder"; empty for None.
const char* MicrometerRefusalText(MicrometerRefusal refusal);

// Looks for a stage micrometer in `picture`. Pictures smaller than 64 x 32
// pixels are refused (NoRegularScale).
MicrometerScale FindMicrometerScale(ConstPixelView picture);

} // namespace pixmira
