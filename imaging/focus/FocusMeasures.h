#pragma once
// Focus measures: how sharp a picture (or a region of it) is, as one number
// that grows as the picture comes into focus. Autofocus compares the numbers
// of frames of one scene at different focus positions; fusion uses the
// per-pixel form (FocusFusion.h). Widget-free.
//
// Pictures are measured on their luma, computed as
//   grey = (29 B + 150 G + 77 R) / 256
// at four times the 8-bit precision (10 bits), so dark or low-contrast
// scenes still separate. Every sum is an exact integer, so a score does not
// depend on the number of threads. Values are given in units of 8-bit grey
// levels:
//  - NormalisedVariance: sum((g - mean)^2) / (N * mean) over the N pixels of
//    the region; the division by the mean makes it independent of the
//    illumination, which changes as a lamp warms up or the focus moves.
//  - LaplacianEnergy: mean over the region's inner pixels of L^2, with L the
//    4-neighbour Laplacian g(x-1,y) + g(x+1,y) + g(x,y-1) + g(x,y+1) - 4 g(x,y).
//    The mean rather than the plain sum, so regions and files of different
//    sizes compare.
//  - Tenengrad: mean over the region's inner pixels of Gx^2 + Gy^2, the Sobel
//    gradients (weights 1 2 1).
// "Inner" pixels are those whose 3 x 3 neighbourhood lies inside the region:
// nothing outside the region influences its score. A picture or region that
// is empty, too small for the neighbourhood, black or flat scores 0, never NaN.

#include "imaging/core/Bitmap24.h"
#include "imaging/core/PixelView.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pixmira {

enum class FocusMeasure { NormalisedVariance, LaplacianEnergy, Tenengrad };

// "normalised-variance", "laplacian-energy", "tenengrad": the names the
// command line uses.
std::string focusMeasureName(FocusMeasure measure);
std::optional<FocusMeasure> focusMeasureFromName(std::string_view name);

// A rectangle of pixels; it is clipped to the picture before measuring.
struct FocusRegion {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// 8-bit greyscale rows (one byte per pixel), for frames that are already
// grey, such as the luma plane of live video.
struct GreyView {
    const uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
};

// The score of a region of a 24-bit picture (std::nullopt: the whole
// picture). Rows are spread over the imaging threads.
double focusScore(ConstPixelView picture, const std::optional<FocusRegion>& region, FocusMeasure measure);
double focusScore(const Bitmap24& picture, const std::optional<FocusRegion>& region, FocusMeasure measure);
// The same for greyscale rows.
double focusScore(GreyView grey, const std::optional<FocusRegion>& region, FocusMeasure measure);

// The single measures by name, for whole pictures.
inline double normalisedVariance(ConstPixelView picture)
{
    return focusScore(picture, std::nullopt, FocusMeasure::NormalisedVariance);
}
inline double laplacianEnergy(ConstPixelView picture)
{
    return focusScore(picture, std::nullopt, FocusMeasure::LaplacianEnergy);
}
inline double tenengrad(ConstPixelView picture)
{
    return focusScore(picture, std::nullopt, FocusMeasure::Tenengrad);
}

// The 10-bit luma of one row of 24-bit pixels (grey * 4, 0..1020), as the
// measures see it. Fusion and the tests share it.
void lumaRow10(const uint8_t* bgr, int count, int16_t* out);

} // namespace pixmira
