#pragma once
// The arithmetic of the picture view: where the picture sits in the scroll
// box for a zoom factor or "zoom all", the zoom steps, the preview thumbnail
// size and the scroll position kept across a relayout. No widgets here; the
// window applies the results.

namespace pixmira {

struct ViewGeometry {
    int left = 0;
    int top = 0;
    int width = 0;  // displayed width of the picture
    int height = 0; // displayed height
    double zoom = 1.0;
};

// Places a picture of pictureWidth x pictureHeight in a box of boxWidth x
// boxHeight. With zoomAll a picture smaller than the box in both directions
// is shown at its own size (zoom 1.0); a larger one is fitted keeping its
// proportions, and the zoom becomes displayed width / picture width. Without
// zoomAll the picture is shown at `zoom`. A picture smaller than the box is
// centred in that direction.
ViewGeometry layoutPicture(int pictureWidth, int pictureHeight, int boxWidth, int boxHeight, double zoom, bool zoomAll);

// The zoom percentage shown in the status bar: round(displayed / picture * 100).
int zoomPercent(int displayedWidth, int pictureWidth);

// One step of the zoom commands. Zoom in stops once the zoom has reached 3
// (the check comes before the step, so just under 3.6 is reachable); zoom out
// stops at 0.1 or below.
double zoomInStep(double zoom);
double zoomOutStep(double zoom);

struct ThumbnailSize {
    int width = 0;
    int height = 0;
};
// The preview thumbnail: 90 wide for pictures up to 4:3 upright, otherwise
// 120 high. The picture width must not be 0.
ThumbnailSize thumbnailSize(int pictureWidth, int pictureHeight);

// A scroll position as a fraction of its range (0 when the range is 0), and
// back, so that zooming keeps the same part of the picture in view.
double scrollFraction(int position, int range);
int scrollPositionFor(double fraction, int range);

} // namespace pixmira
