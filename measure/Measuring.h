#pragma once
// The arithmetic of measuring on the picture: the length of a measured line,
// its label (text, colour, size and place) and the program-wide sequence that
// picks the label colour and alternates the end the label sits at. All
// coordinates are picture pixels unless a name says otherwise.

#include "measure/MeasureValues.h"

#include <QString>
#include <string>

class QPainter;

namespace pixmira {

// A measured line: start (x1, y1) and end (x2, y2).
struct MeasureLine {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool IsPoint() const { return x1 == x2 && y1 == y2; }
    bool operator==(const MeasureLine&) const = default;
};

// The line as drawn on the view, in picture pixels: each coordinate divided
// by the zoom and rounded to the nearest integer (halves to even).
MeasureLine LineToPicture(const MeasureLine& viewLine, double zoom);

// Length in µm: sqrt(dx^2 + dy^2) * scale, with dx, dy the integer
// differences of the end points and scale the picture's µm per pixel.
double MeasuredLength(const MeasureLine& line, double scale);

// "%5.3f mm" of length / 1000 above 1000 µm, else "%5.1f µm" (system decimal
// separator, numbers padded to five characters).
std::string MeasureLabelText(double lengthUm);

// The label colours, indexed by counter mod 10: black, maroon, green, purple,
// navy, olive, teal, grey, red, blue.
TMyColor MeasureLabelColour(int counter);

// Sizes used when a measurement is burned into a picture of this width.
inline int MeasurePenWidth(int pictureWidth)
{
    return pictureWidth / 600;
}
inline int MeasureFontSize(int pictureWidth)
{
    return pictureWidth / 90;
} // points
inline int MeasureTickHalfLength(int pictureWidth)
{
    return pictureWidth / 50;
}

// Pixel height of a font of `points` points on the picture (96 pixels per
// inch, as the burned-in texts are sized).
int PointsToPixels(int points);

// Top-left corner of a label of the given size: centred just inside the line
// from its start when `atStart`, otherwise just inside from its end, offset
// along the line by half the text size plus 10 pixels.
struct LabelPosition {
    int left = 0, top = 0;
    bool operator==(const LabelPosition&) const = default;
};
LabelPosition MeasureLabelTopLeft(const MeasureLine& line, int textWidth, int textHeight, bool atStart);

// The program-wide state of measuring: a counter that is never reset (it
// picks the label colour) and the end at which the next label goes.
class TMeasureSequence {
public:
    struct Step {
        int Counter;     // after the increment
        TMyColor Colour; // label colour of this measurement
        bool AtStart;    // label at the start of the line
    };
    // Starts the next measurement: increments the counter, returns its label
    // colour and side, and toggles the side for the one after.
    Step Next();

    int Counter() const { return counter_; }
    bool LabelSide() const { return labelSide_; }

private:
    int counter_ = 0;
    bool labelSide_ = false;
};

// Draws a measurement's label into a picture: the text of MeasureLabelText in
// `step.Colour` on a white background, font `fontFamily` at
// MeasureFontSize(pictureWidth), placed by MeasureLabelTopLeft. The dimension
// line itself is drawn by the caller. Returns the label's rectangle.
struct LabelRect {
    int left = 0, top = 0, width = 0, height = 0;
};
LabelRect DrawMeasureLabel(QPainter& painter, const MeasureLine& line, double lengthUm, int pictureWidth,
                           const TMeasureSequence::Step& step, const QString& fontFamily = QStringLiteral("Arial"));

} // namespace pixmira
