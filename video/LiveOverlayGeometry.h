#pragma once
// What the overlays over the live video measure, in the widget's pixels: the
// scale bar, the grid lines and the measuring line. No widgets: the control
// paints what these give.

#include <string>
#include <vector>

namespace pixmira {

// µm per pixel of a live frame `liveWidth` pixels wide that shows the same
// field as a captured picture `captureWidth` pixels wide at
// `captureUmPerPixel`. 0 when any of them is not positive and finite.
double LivePixelSize(double captureUmPerPixel, int captureWidth, int liveWidth);

// µm per pixel of the widget that stretches a frame `frameWidth` pixels wide
// at `frameUmPerPixel` over `widgetWidth` pixels. 0 when unknown.
double WidgetPixelSize(double frameUmPerPixel, int frameWidth, int widgetWidth);

// The scale bar over a widget `width` x `height` at `umPerPixel`: the same
// round length and text as the bar burned into a picture of that size.
struct TOverlayScaleBar {
    int LengthPixels = 0; // 0: nothing to draw
    double LengthUm = 0;
    std::string Text;
    bool Valid() const { return LengthPixels > 0; }
};
TOverlayScaleBar OverlayScaleBar(int width, int height, double umPerPixel);

// Grid lines are not drawn closer than this: denser lines hide the picture.
inline constexpr double kMinGridPixels = 4;

// Positions (pixels from 0 to extent, ascending) of the lines of a grid with
// `spacingUm` between lines along an extent of the widget, one line through
// its centre. Empty when the spacing or the pixel size is unknown, or the
// lines would be closer than kMinGridPixels.
std::vector<double> OverlayGridLines(int extent, double spacingUm, double umPerPixel);

// The grid spacings offered in the overlay menu, µm; and the fewest and most
// lines across the widget the automatic spacing gives.
inline constexpr double kGridSpacingsUm[] = {10, 20, 50, 100, 200, 500};
inline constexpr double kMinAutomaticGridLines = 4;
inline constexpr double kMaxAutomaticGridLines = 12;

// The automatic grid spacing over a widget `widthUm` wide: the smallest
// round spacing (1, 2 or 5 times a power of ten, µm) that puts at most
// kMaxAutomaticGridLines spacings across it, which puts more than
// kMinAutomaticGridLines across too. 0 when the width is unknown.
double AutomaticGridSpacingUm(double widthUm);

// The length in µm of a line from (x1, y1) to (x2, y2) in pixels of size
// `umPerPixel`; 0 when the pixel size is unknown.
double OverlayLineLengthUm(double x1, double y1, double x2, double y2, double umPerPixel);

} // namespace pixmira
