/*
 * Computes positions, sizes and zoom values for the picture view from plain numbers and keeps no
 * state between calls. A layout first settles the displayed size and zoom, then centres the result
 * in the box. The other functions turn zooms, thumbnail sizes and scroll positions into values a
 * window can apply.
 */
#include "ViewLayout.h"

#include "imaging/core/Rounding.h"

namespace pixmira {

ViewGeometry layoutPicture(int pictureWidth, int pictureHeight, int boxWidth, int boxHeight, double zoom, bool zoomAll)
{
    ViewGeometry g;
    g.zoom = zoom;
    if (zoomAll) {
        if (pictureWidth < boxWidth && pictureHeight < boxHeight) {
            g.width = pictureWidth;
            g.height = pictureHeight;
            g.zoom = 1.0;
        } else if (pictureHeight != 0 && pictureWidth != 0) {
            // A box without height gets ratio 0, which leads to the fit by width below.
            const double boxRatio = boxHeight > 0 ? static_cast<double>(boxWidth) / boxHeight : 0.0;
            const double pictureRatio = static_cast<double>(pictureWidth) / pictureHeight;
            // A 2000 x 1000 picture in an 800 x 600 box has ratio 2.0 against 1.33, so the width
            // fills the box: 800 x 400, zoom 0.4, top 100.
            if (boxRatio >= pictureRatio) {
                g.height = boxHeight;
                g.width = roundHalfEven(pictureRatio * boxHeight);
            } else {
                g.width = boxWidth;
                g.height = roundHalfEven(boxWidth / pictureRatio);
            }
            g.zoom = static_cast<double>(g.width) / pictureWidth;
        }
    } else {
        g.width = roundHalfEven(pictureWidth * zoom);
        g.height = roundHalfEven(pictureHeight * zoom);
    }
    g.top = g.height < boxHeight ? (boxHeight - g.height) / 2 : 0;
    g.left = g.width < boxWidth ? (boxWidth - g.width) / 2 : 0;
    return g;
}

int zoomPercent(int displayedWidth, int pictureWidth)
{
    if (pictureWidth == 0)
        return 0;
    return roundHalfEven(static_cast<double>(displayedWidth) / pictureWidth * 100.0);
}

double zoomInStep(double zoom)
{
    return zoom >= 3.0 ? zoom : zoom * 1.2;
}

double zoomOutStep(double zoom)
{
    return zoom <= 0.1 ? zoom : zoom / 1.2;
}

ThumbnailSize thumbnailSize(int pictureWidth, int pictureHeight)
{
    ThumbnailSize t;
    if (pictureWidth == 0)
        return t;
    // At exactly 4:3 upright both branches agree: 3000 x 4000 gives 90 x 120.
    if (static_cast<double>(pictureHeight) / pictureWidth <= 4.0 / 3.0) {
        t.width = 90;
        t.height = roundHalfEven(static_cast<double>(pictureHeight) * 90 / pictureWidth);
    } else {
        t.height = 120;
        t.width = roundHalfEven(static_cast<double>(pictureWidth) * 120 / pictureHeight);
    }
    return t;
}

double scrollFraction(int position, int range)
{
    return range == 0 ? 0.0 : static_cast<double>(position) / range;
}

int scrollPositionFor(double fraction, int range)
{
    return roundHalfEven(range * fraction);
}

} // namespace pixmira
