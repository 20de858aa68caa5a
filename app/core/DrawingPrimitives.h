#pragma once
// The figures of the drawing and measuring tools: their geometry (pure
// arithmetic, tested directly) and their drawing with a QPainter, the same on
// the screen overlay and burned into the picture.

#include "app/core/ToolGeometry.h"

#include <QColor>
#include <QPoint>
#include <QPolygon>
#include <QVector>

class QPainter;

namespace pixmira {

// The 41 corner points of the 40-sided polygon that stands for an ellipse
// inside the rectangle; point 40 equals point 0.
QVector<QPoint> EllipseOutlinePoints(const TRect& rect);

// An arrow from (Left, Top) to (Right, Bottom): the shaft ends at the base of
// the head; the head is a triangle with its tip at the end point whose sides
// are lineWidth + 30 long at 22.5 degrees to the shaft. Coordinates are
// truncated toward zero.
struct ArrowGeometry {
    QPoint shaftStart;
    QPoint shaftEnd;
    QPolygon head; // tip, then the two base corners
};
ArrowGeometry ArrowFor(const TRect& rect, int lineWidth);

// A dimension line from (Left, Top) to (Right, Bottom) with a tick of
// 2 * tickHalfLength across each end, perpendicular to the line.
struct DimensionLineGeometry {
    QPoint start;
    QPoint end;
    QPoint startTick[2];
    QPoint endTick[2];
};
DimensionLineGeometry DimensionLineFor(const TRect& rect, int tickHalfLength);

// Drawing with the painter's current pen (and brush for the arrow head).
void DrawRectOutline(QPainter& painter, const TRect& rect);
void DrawEllipseOutline(QPainter& painter, const TRect& rect);
void DrawArrow(QPainter& painter, const TRect& rect, int lineWidth, const QColor& colour);
void DrawDimensionLine(QPainter& painter, const TRect& rect, int tickHalfLength);

} // namespace pixmira
