#include "video/LiveOverlayGeometry.h"

#include "measure/ScaleBar.h"

#include <cmath>

namespace pixmira {

namespace {

bool usable(double value)
{
    return std::isfinite(value) && value > 0;
}

} // namespace

double LivePixelSize(double captureUmPerPixel, int captureWidth, int liveWidth)
{
    if (!usable(captureUmPerPixel) || captureWidth <= 0 || liveWidth <= 0)
        return 0;
    return captureUmPerPixel * captureWidth / liveWidth;
}

double WidgetPixelSize(double frameUmPerPixel, int frameWidth, int widgetWidth)
{
    if (!usable(frameUmPerPixel) || frameWidth <= 0 || widgetWidth <= 0)
        return 0;
    return frameUmPerPixel * frameWidth / widgetWidth;
}

TOverlayScaleBar OverlayScaleBar(int width, int height, double umPerPixel)
{
    TOverlayScaleBar bar;
    // The text's size only places the text; the bar's length does not depend on it.
    const ScaleBarLayout layout = ComputeScaleBar(width, height, umPerPixel, 0, 0);
    if (!layout.Valid())
        return bar;
    bar.LengthPixels = 5 * layout.SegmentPixels;
    bar.LengthUm = layout.LengthUm;
    bar.Text = layout.Text;
    return bar;
}

std::vector<double> OverlayGridLines(int extent, double spacingUm, double umPerPixel)
{
    std::vector<double> lines;
    if (extent <= 0 || !usable(spacingUm) || !usable(umPerPixel))
        return lines;
    const double step = spacingUm / umPerPixel;
    if (!(step >= kMinGridPixels))
        return lines;
    const double centre = extent / 2.0;
    const auto below = static_cast<long>(std::floor(centre / step));
    for (long k = -below; centre + k * step <= extent; ++k)
        lines.push_back(centre + k * step);
    return lines;
}

double AutomaticGridSpacingUm(double widthUm)
{
    if (!usable(widthUm))
        return 0;
    // Start a decade below the spacing that gives the most lines, then walk
    // up the 1-2-5 series to the first that gives no more than that.
    const double wanted = widthUm / kMaxAutomaticGridLines;
    double decade = std::pow(10.0, std::floor(std::log10(wanted)) - 1);
    if (!usable(decade)) // a width too small for doubles to step through
        return 0;
    for (;;) {
        for (const double mantissa : {1.0, 2.0, 5.0}) {
            const double spacing = mantissa * decade;
            // Relative slack: 1200 µm over 100 µm is 12 lines, not 12.0000001.
            if (widthUm / spacing <= kMaxAutomaticGridLines * (1 + 1e-9))
                return spacing;
        }
        decade *= 10;
    }
}

double OverlayLineLengthUm(double x1, double y1, double x2, double y2, double umPerPixel)
{
    if (!usable(umPerPixel))
        return 0;
    return std::hypot(x2 - x1, y2 - y1) * umPerPixel;
}

} // namespace pixmira
