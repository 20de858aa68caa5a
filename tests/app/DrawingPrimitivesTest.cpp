#include "app/core/DrawingPrimitives.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

using namespace pixmira;

TEST(DrawingPrimitives, ArrowOfAClickWithoutMovementPointsRight)
{
    const int lineWidth = 10;
    const ArrowGeometry g = ArrowFor({100, 50, 100, 50}, lineWidth);
    const double length = lineWidth + 30;
    ASSERT_EQ(g.head.size(), 3);
    EXPECT_EQ(g.head[0], QPoint(100, 50)); // the tip is the click point
    // The head's base lies to the left of the tip, symmetric about y = 50.
    const int baseX = static_cast<int>(std::trunc(100 - length * std::cos(M_PI / 8)));
    EXPECT_EQ(g.head[1].x(), baseX);
    EXPECT_EQ(g.head[2].x(), baseX);
    EXPECT_LE(std::abs((g.head[1].y() - 50) - (50 - g.head[2].y())), 1);
    EXPECT_GT(g.head[1].y(), 50);
    EXPECT_LT(g.head[2].y(), 50);
    // The shaft runs from the click point to the base of the head, so it
    // lies under the head.
    EXPECT_EQ(g.shaftStart, QPoint(100, 50));
    EXPECT_EQ(g.shaftEnd, QPoint(baseX, 50));
}

TEST(DrawingPrimitives, ArrowHeadSidesMakeTwentyTwoAndAHalfDegrees)
{
    const ArrowGeometry g = ArrowFor({0, 0, 300, 400}, 0); // a 3-4-5 direction
    const double shaftAngle = std::atan2(400.0, 300.0);
    for (int corner : {1, 2}) {
        const QPoint side = g.head[0] - g.head[corner];
        const double sideAngle = std::atan2(side.y(), side.x());
        EXPECT_NEAR(std::abs(sideAngle - shaftAngle), M_PI / 8, 0.05);
        EXPECT_NEAR(std::hypot(side.x(), side.y()), 30.0, 1.5);
    }
}

TEST(DrawingPrimitives, EllipseIsAFortySidedPolygonInsideTheRectangle)
{
    const QVector<QPoint> points = EllipseOutlinePoints({0, 0, 10, 6});
    ASSERT_EQ(points.size(), 41);
    EXPECT_EQ(points[0], QPoint(10, 3));
    EXPECT_EQ(points[10], QPoint(5, 6));
    EXPECT_EQ(points[20], QPoint(0, 3));
    EXPECT_EQ(points[30], QPoint(5, 0));
    EXPECT_EQ(points[40], points[0]);
    // Corners given in the other order describe the same ellipse.
    const QVector<QPoint> reversed = EllipseOutlinePoints({10, 6, 0, 0});
    EXPECT_EQ(reversed[20], QPoint(10, 3));
}

TEST(DrawingPrimitives, DimensionLineTicksArePerpendicularAtBothEnds)
{
    const DimensionLineGeometry h = DimensionLineFor({0, 0, 100, 0}, 50);
    EXPECT_EQ(h.startTick[0], QPoint(0, -50));
    EXPECT_EQ(h.startTick[1], QPoint(0, 50));
    EXPECT_EQ(h.endTick[0], QPoint(100, -50));
    EXPECT_EQ(h.endTick[1], QPoint(100, 50));
    const DimensionLineGeometry d = DimensionLineFor({10, 10, 40, 50}, 5);
    const QPoint tick = d.startTick[1] - d.startTick[0];
    EXPECT_EQ(tick.x() * 30 + tick.y() * 40, 0) << "perpendicular to (30, 40)";
    EXPECT_EQ(d.endTick[0] - d.end, d.startTick[0] - d.start);
}

TEST(DrawingPrimitives, RectangleIsBurnedWhereTheZoomPutsIt)
{
    // At zoom 0.5 a screen rectangle (10, 10)-(60, 40) lands at (20, 20)-(120, 80).
    const TRect picture = ToPicture({10, 10, 60, 40}, 0.5);
    EXPECT_EQ(picture, (TRect{20, 20, 120, 80}));
    QImage image(200, 120, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setPen(QPen(QColor(0, 255, 0), 10));
    DrawRectOutline(painter, picture);
    painter.end();
    EXPECT_EQ(QColor(image.pixel(20, 50)), QColor(0, 255, 0)); // left side
    EXPECT_EQ(QColor(image.pixel(70, 80)), QColor(0, 255, 0)); // bottom side
    EXPECT_EQ(QColor(image.pixel(24, 50)), QColor(0, 255, 0)); // half the pen width inside
    EXPECT_EQ(QColor(image.pixel(70, 50)), QColor(Qt::black)); // the inside stays
}
