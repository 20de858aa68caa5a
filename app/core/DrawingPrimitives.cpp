/*
 * Works out the points of the drawn figures as whole numbers and strokes them with a QPainter.
 * Each drawing function except the rectangle's gets its points from the matching geometry
 * function, so a change of shape belongs there. For arrows and dimension lines the corners of a
 * TRect carry a direction: Left and Top are where the line starts, Right and Bottom where it ends.
 */
#include "DrawingPrimitives.h"

#include "imaging/core/Rounding.h"

#include <QPainter>
#include <cmath>
#include <numbers>

namespace pixmira {

namespace {
constexpr double kPi = std::numbers::pi;

int truncated(double value)
{
    return static_cast<int>(std::trunc(value));
}
} // namespace

QVector<QPoint> EllipseOutlinePoints(const TRect& rect)
{
    // Integer division truncates toward zero, as the corners may come in
    // either order.
    const int rx = (rect.Right - rect.Left) / 2;
    const int ry = (rect.Bottom - rect.Top) / 2;
    const int cx = rect.Left + rx;
    const int cy = rect.Top + ry;
    QVector<QPoint> points;
    points.reserve(41);
    // Steps of 9 degrees; k runs to 40 inclusive so that the last point falls on the first and the
    // polyline closes.
    for (int k = 0; k <= 40; ++k)
        points.append(
            QPoint(roundHalfEven(cx + rx * std::cos(k * kPi / 20)), roundHalfEven(cy + ry * std::sin(k * kPi / 20))));
    return points;
}

ArrowGeometry ArrowFor(const TRect& rect, int lineWidth)
{
    const double x1 = rect.Left, y1 = rect.Top, x2 = rect.Right, y2 = rect.Bottom;
    // a is measured from the y axis, so sin(a) goes with x and cos(a) with y.
    const double a = kPi / 2 - std::atan2(y2 - y1, x2 - x1);
    const double length = lineWidth + 30;
    ArrowGeometry g;
    g.shaftStart = QPoint(rect.Left, rect.Top);
    // The head's base lies length * cos(22.5 degrees) behind the tip. For (0, 0) to (100, 0) and a
    // line width of 2, length is 32, the shaft ends at (70, 0) and the base corners are (70, 12)
    // and (70, -12).
    g.shaftEnd = QPoint(truncated(x2 - length * std::cos(kPi / 8) * std::sin(a)),
                        truncated(y2 - length * std::cos(kPi / 8) * std::cos(a)));
    g.head << QPoint(rect.Right, rect.Bottom)
           << QPoint(truncated(x2 - length * std::sin(a + kPi / 8)), truncated(y2 - length * std::cos(a + kPi / 8)))
           << QPoint(truncated(x2 - length * std::sin(a - kPi / 8)), truncated(y2 - length * std::cos(a - kPi / 8)));
    return g;
}

DimensionLineGeometry DimensionLineFor(const TRect& rect, int h)
{
    const double theta =
        std::atan2(static_cast<double>(rect.Bottom - rect.Top), static_cast<double>(rect.Right - rect.Left));
    // The tick offsets are computed once and used at both ends.
    const QPoint minus(roundHalfEven(h * std::cos(theta - kPi / 2)), roundHalfEven(h * std::sin(theta - kPi / 2)));
    // For a level line from left to right and h = 5 the offsets are (0, -5) and (0, 5).
    const QPoint plus(roundHalfEven(h * std::cos(theta + kPi / 2)), roundHalfEven(h * std::sin(theta + kPi / 2)));
    DimensionLineGeometry g;
    g.start = QPoint(rect.Left, rect.Top);
    g.end = QPoint(rect.Right, rect.Bottom);
    g.startTick[0] = g.start + minus;
    g.startTick[1] = g.start + plus;
    g.endTick[0] = g.end + minus;
    g.endTick[1] = g.end + plus;
    return g;
}

void DrawRectOutline(QPainter& painter, const TRect& r)
{
    const QPoint corners[] = {
        {r.Left, r.Top}, {r.Left, r.Bottom}, {r.Right, r.Bottom}, {r.Right, r.Top}, {r.Left, r.Top}};
    painter.drawPolyline(corners, 5);
}

void DrawEllipseOutline(QPainter& painter, const TRect& rect)
{
    const QVector<QPoint> points = EllipseOutlinePoints(rect);
    painter.drawPolyline(points.data(), static_cast<int>(points.size()));
}

void DrawArrow(QPainter& painter, const TRect& rect, int lineWidth, const QColor& colour)
{
    const ArrowGeometry g = ArrowFor(rect, lineWidth);
    painter.save();
    painter.drawLine(g.shaftStart, g.shaftEnd);
    // The head's outline has width 1, so a wide shaft pen does not make the triangle larger;
    // restore gives the caller its pen and brush back.
    QPen thin = painter.pen();
    thin.setWidth(1);
    thin.setColor(colour);
    painter.setPen(thin);
    painter.setBrush(colour);
    painter.drawPolygon(g.head);
    painter.restore();
}

void DrawDimensionLine(QPainter& painter, const TRect& rect, int tickHalfLength)
{
    const DimensionLineGeometry g = DimensionLineFor(rect, tickHalfLength);
    painter.drawLine(g.start, g.end);
    painter.drawLine(g.startTick[0], g.startTick[1]);
    painter.drawLine(g.endTick[0], g.endTick[1]);
}

} // namespace pixmira
