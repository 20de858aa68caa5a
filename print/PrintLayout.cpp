#include "print/PrintLayout.h"

#include <cmath>
#include <limits>

namespace pixmira {

int roundHalfEven(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double r = std::nearbyint(value); // default rounding mode: to nearest, ties to even
    if (r >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

int pixelsPerMm(int dotsPerInch)
{
    return roundHalfEven(dotsPerInch / 25.4);
}

int headerLineAdvance(int textHeight)
{
    return textHeight + 5;
}

int centredTextLeft(int pageWidth, int textWidth)
{
    return pageWidth / 2 - textWidth / 2;
}

int headerTop(const PrintLayoutSettings& settings, const PageGeometry& page)
{
    return settings.marginTop * pixelsPerMm(page.dpiY);
}

PrintRect pictureRect(const PrintLayoutSettings& s, const PageGeometry& page, int pictureWidth, int pictureHeight,
                      int header)
{
    const int pxPerMmX = pixelsPerMm(page.dpiX);
    const int pxPerMmY = pixelsPerMm(page.dpiY);
    PrintRect r;
    r.left = s.marginLeft * pxPerMmX;
    r.top = s.marginTop * pxPerMmY + header;
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return r;

    if (s.mode == PrintMode::CustomSize) {
        r.width = s.printWidth * pxPerMmX;
        r.height = s.printHeight * pxPerMmY;
        return r;
    }

    const int availW = page.pageWidth - (s.marginLeft + s.marginRight) * pxPerMmX;
    const int availH = page.pageHeight - (s.marginTop + s.marginBottom) * pxPerMmY;
    const int availH2 = availH - header;
    // Margins wider than the page or headers taller than the area leave
    // nothing to draw into: the rectangle stays empty instead of turning
    // negative (or dividing by zero below).
    if (availW <= 0 || availH <= 0 || availH2 <= 0)
        return r;

    if (s.mode == PrintMode::OriginalSize && pictureWidth <= availW && pictureHeight <= availH2) {
        r.width = pictureWidth;
        r.height = pictureHeight;
        return r;
    }

    const double areaRatio = static_cast<double>(availW) / availH;
    const double pictureRatio = static_cast<double>(pictureWidth) / pictureHeight;
    // The area's ratio is that of the whole printable area, header included,
    // so a picture only slightly wider than the area would reach below the
    // bottom margin by up to the header's height; such a picture is fitted
    // to the height below the header instead.
    if (pictureRatio > areaRatio && roundHalfEven(availW / pictureRatio) <= availH2) {
        r.width = availW;
        r.height = roundHalfEven(availW / pictureRatio);
    } else {
        r.height = availH2;
        r.width = roundHalfEven(availH2 * pictureRatio);
    }
    return r;
}

int proportionalSize(int value, int numerator, int denominator)
{
    if (denominator <= 0)
        return 0;
    return roundHalfEven(static_cast<double>(value) * numerator / denominator);
}

} // namespace pixmira
