#pragma once
// The scale bar burned into the bottom-right corner of a calibrated picture:
// a white box holding a bar of five alternating black and white segments
// whose total length is a round number of micrometres, with that length
// written centred below it.

#include "imaging/core/PixelView.h"

#include <QString>
#include <string>

namespace pixmira {

// Reduces a positive length to one significant digit, rounding to the nearest
// (halves to even): 237 -> 200, 0.0374 -> 0.04, 96 -> 100. Lengths that are
// not positive and finite give 0.
double NiceLength(double x);

// The geometry of a scale bar on a picture W x H at `scale` µm per pixel.
// Rectangles include their left and top edges and exclude their right and
// bottom edges.
struct ScaleBarLayout {
    struct Rect {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool operator==(const Rect&) const = default;
    };
    int SegmentPixels = 0; // n: length of one of the five segments
    int Frame = 0;         // d: frame thickness
    int BoxHeight = 0;     // b = 10 + 2d
    int FontSize = 0;      // points
    double LengthUm = 0;   // L: the bar's length
    std::string Text;      // "  200 µm" or "2.00 mm"
    Rect Box;              // white box with a black outline
    Rect Bar;              // the box shrunk by d: black
    Rect WhiteSegments[2]; // the second and fourth segment: white, black outline
    int TextLeft = 0, TextTop = 0;

    bool Valid() const { return SegmentPixels > 0; }
};

// The text of a scale bar of L µm: L / 1000 as "%.2f mm" from 1000 µm on,
// else "%5.0f µm" (system decimal separator).
std::string ScaleBarText(double lengthUm);

// Computes the layout for a text of the given size in pixels. Returns an
// invalid layout (SegmentPixels 0) when nothing can be drawn: a scale that is
// not positive, or a picture too narrow for a bar.
ScaleBarLayout ComputeScaleBar(int width, int height, double scale, int textWidth, int textHeight);

// The layout DrawScaleBar uses: ComputeScaleBar with the size of the text in
// `fontFamily` at the bar's font size.
ScaleBarLayout ScaleBarLayoutFor(int width, int height, double scale,
                                 const QString& fontFamily = QStringLiteral("Arial"));

// Burns the scale bar into the picture (24-bit, blue-green-red) using
// `fontFamily` for the text. Returns false, leaving the picture unchanged,
// when nothing is drawn (see ComputeScaleBar).
bool DrawScaleBar(PixelView picture, double scale, const QString& fontFamily = QStringLiteral("Arial"));

} // namespace pixmira
