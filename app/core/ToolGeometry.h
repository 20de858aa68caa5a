#pragma once
// Rectangles of the mouse tools and their mapping to picture pixels. A
// rectangle keeps the first corner of a drag in Left/Top and the second in
// Right/Bottom, in the order dragged; Normalize() orders them. Width and
// height are Right - Left and Bottom - Top.

#include "app/core/PictureDocument.h"

namespace pixmira {

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int width() const { return Right - Left; }
    int height() const { return Bottom - Top; }
    bool isEmptyArea() const { return width() == 0 || height() == 0; }
    bool operator==(const TRect&) const = default;
};

TRect Normalize(const TRect& rect);

// Each coordinate divided by the zoom and rounded, halves to even.
TRect ToPicture(const TRect& rect, double zoom);

// The area of the picture a displayed selection covers, as crop and copy map
// it: the normalized selection scaled by picture size / displayed size in each
// direction and rounded.
PictureRect SelectionToPicture(const TRect& selection, int displayedWidth, int displayedHeight, int pictureWidth,
                               int pictureHeight);

} // namespace pixmira
