/*
 * Converts between widget pixels, frame pixels and fractions of the frame. PictureInWidget places
 * the frame in the widget, WidgetToFrame uses that rectangle to map points to frame pixels, and
 * RegionBetween makes two such points into a region. RegionInWidget maps the region back; as it
 * holds fractions, it fits a picture rectangle of another size too.
 */
#include "video/FrameRegionGeometry.h"

#include <algorithm>

namespace pixmira {

TRectF PictureInWidget(int widgetWidth, int widgetHeight, int frameWidth, int frameHeight, bool keepProportions)
{
    if (widgetWidth <= 0 || widgetHeight <= 0 || frameWidth <= 0 || frameHeight <= 0)
        return {};
    if (!keepProportions)
        return {0, 0, static_cast<double>(widgetWidth), static_cast<double>(widgetHeight)};
    // The smaller ratio lets the whole frame fit, and the spare room is halved: a 320x240 frame in
    // an 800x480 widget is scaled by 2 to 640x480, placed at 80, 0.
    const double scale =
        std::min(static_cast<double>(widgetWidth) / frameWidth, static_cast<double>(widgetHeight) / frameHeight);
    const double w = frameWidth * scale, h = frameHeight * scale;
    return {(widgetWidth - w) / 2, (widgetHeight - h) / 2, w, h};
}

std::optional<TPointF> WidgetToFrame(TPointF at, const TRectF& picture, int frameWidth, int frameHeight)
{
    // The negated test also refuses a NaN size, which a plain "<= 0" would let through.
    if (!(picture.Width > 0 && picture.Height > 0) || frameWidth <= 0 || frameHeight <= 0)
        return std::nullopt;
    const double x = (at.X - picture.X) * frameWidth / picture.Width;
    const double y = (at.Y - picture.Y) * frameHeight / picture.Height;
    // Points beside the picture land on the nearest frame edge. The upper limit is the size
    // itself, so the result is an edge position, not a pixel index.
    return TPointF{std::clamp(x, 0.0, static_cast<double>(frameWidth)),
                   std::clamp(y, 0.0, static_cast<double>(frameHeight))};
}

namespace {

// One side of the region in frame pixels: from..to ordered, at least
// `least` long (about its centre), inside 0..size.
void span(double a, double b, int size, double& from, double& length)
{
    double lo = std::clamp(std::min(a, b), 0.0, static_cast<double>(size));
    double hi = std::clamp(std::max(a, b), 0.0, static_cast<double>(size));
    // Capped at the frame size, so that the upper limit size - least below cannot turn negative.
    const double least = std::min(kMinRegionPixels, static_cast<double>(size));
    if (hi - lo < least) {
        const double centre = (lo + hi) / 2;
        // Near an edge the widened span is shifted, not cut: were least 8 and size 320, two points
        // at 318 would give 312 to 320.
        lo = std::clamp(centre - least / 2, 0.0, size - least);
        hi = lo + least;
    }
    from = lo / size;
    length = (hi - lo) / size;
}

} // namespace

TFrameFraction RegionBetween(TPointF a, TPointF b, int frameWidth, int frameHeight)
{
    if (frameWidth <= 0 || frameHeight <= 0)
        return {};
    TFrameFraction r;
    span(a.X, b.X, frameWidth, r.Left, r.Width);
    span(a.Y, b.Y, frameHeight, r.Top, r.Height);
    return r;
}

TRectF RegionInWidget(const TFrameFraction& region, const TRectF& picture)
{
    return {picture.X + region.Left * picture.Width, picture.Y + region.Top * picture.Height,
            region.Width * picture.Width, region.Height * picture.Height};
}

} // namespace pixmira
