#include "common/ui/Icons.h"

#include <QApplication>
#include <QFont>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <tuple>

namespace pixmira {

namespace {

const QColor kInk(45, 55, 72);
const QColor kAccent(33, 115, 200);
const QColor kPaper(250, 250, 252);
const QColor kGreen(46, 160, 67);
const QColor kRed(200, 50, 50);

using Painter = std::function<void(QPainter&)>;

QPen inkPen(qreal width = 1.6, const QColor& colour = kInk)
{
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void picture(QPainter& p, const QRectF& r)
{
    p.setPen(inkPen(1.4));
    p.setBrush(QColor(220, 236, 250));
    p.drawRoundedRect(r, 1.5, 1.5);
    // A mountain and a sun: the universal "picture".
    QPainterPath hill;
    hill.moveTo(r.left() + 1, r.bottom() - 1);
    hill.lineTo(r.left() + r.width() * 0.4, r.top() + r.height() * 0.45);
    hill.lineTo(r.left() + r.width() * 0.65, r.top() + r.height() * 0.7);
    hill.lineTo(r.left() + r.width() * 0.8, r.top() + r.height() * 0.55);
    hill.lineTo(r.right() - 1, r.bottom() - 1);
    hill.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawPath(hill);
    p.setBrush(QColor(240, 180, 40));
    p.drawEllipse(QPointF(r.left() + r.width() * 0.28, r.top() + r.height() * 0.3), r.width() * 0.1, r.width() * 0.1);
}

void arrowHead(QPainter& p, QPointF tip, qreal angle, qreal size, const QColor& colour)
{
    QPolygonF head;
    head << tip << tip - QPointF(size * qCos(angle - 0.45), size * qSin(angle - 0.45))
         << tip - QPointF(size * qCos(angle + 0.45), size * qSin(angle + 0.45));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(head);
}

void magnifier(QPainter& p, const QString& sign)
{
    p.setPen(inkPen(2.0));
    p.setBrush(kPaper);
    p.drawEllipse(QPointF(10, 10), 7, 7);
    p.setPen(inkPen(3.0));
    p.drawLine(QPointF(15, 15), QPointF(21, 21));
    p.setPen(inkPen(1.8, kAccent));
    if (sign == "+" || sign == "-")
        p.drawLine(QPointF(6.5, 10), QPointF(13.5, 10));
    if (sign == "+")
        p.drawLine(QPointF(10, 6.5), QPointF(10, 13.5));
    if (sign == "1") {
        QFont f = p.font();
        f.setPixelSize(8);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(3, 3, 14, 14), Qt::AlignCenter, QStringLiteral("1:1"));
    }
    if (sign == "all") {
        p.drawRect(QRectF(6.5, 7.5, 7, 5));
    }
}

const std::map<QString, Painter>& painters()
{
    static const std::map<QString, Painter> table = {
        {"open",
         [](QPainter& p) {
             p.setPen(inkPen());
             p.setBrush(QColor(245, 200, 90));
             QPainterPath folder;
             folder.moveTo(2, 6);
             folder.lineTo(9, 6);
             folder.lineTo(11, 8);
             folder.lineTo(20, 8);
             folder.lineTo(20, 19);
             folder.lineTo(2, 19);
             folder.closeSubpath();
             p.drawPath(folder);
             p.setBrush(QColor(250, 220, 130));
             QPolygonF front;
             front << QPointF(5, 11) << QPointF(22, 11) << QPointF(19, 19) << QPointF(2, 19);
             p.drawPolygon(front);
         }},
        {"save",
         [](QPainter& p) {
             p.setPen(inkPen());
             p.setBrush(kAccent);
             p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
             p.setBrush(kPaper);
             p.drawRect(QRectF(7, 3, 10, 6));
             p.drawRect(QRectF(6, 13, 12, 8));
         }},
        {"print",
         [](QPainter& p) {
             p.setPen(inkPen());
             p.setBrush(kPaper);
             p.drawRect(QRectF(7, 3, 10, 6));
             p.setBrush(QColor(150, 160, 175));
             p.drawRoundedRect(QRectF(3, 9, 18, 8), 2, 2);
             p.setBrush(kPaper);
             p.drawRect(QRectF(7, 14, 10, 7));
         }},
        {"info",
         [](QPainter& p) {
             p.setPen(inkPen());
             p.setBrush(kAccent);
             p.drawEllipse(QPointF(12, 12), 9, 9);
             p.setPen(inkPen(2.4, Qt::white));
             p.drawLine(QPointF(12, 11), QPointF(12, 17));
             p.drawPoint(QPointF(12, 7.5));
         }},
        {"undo",
         [](QPainter& p) {
             p.setPen(inkPen(2.2));
             p.setBrush(Qt::NoBrush);
             QPainterPath path;
             path.moveTo(6, 10);
             path.cubicTo(10, 5, 20, 6, 19, 14);
             path.cubicTo(18, 19, 12, 20, 9, 18);
             p.drawPath(path);
             arrowHead(p, QPointF(4, 11), qDegreesToRadians(160.0), 7, kInk);
         }},
        {"copy",
         [](QPainter& p) {
             p.setPen(inkPen());
             p.setBrush(kPaper);
             p.drawRect(QRectF(4, 3, 11, 13));
             p.drawRect(QRectF(9, 8, 11, 13));
         }},
        {"paste",
         [](QPainter& p) {
             p.setPen(inkPen());
             p.setBrush(QColor(190, 150, 100));
             p.drawRoundedRect(QRectF(4, 4, 14, 17), 2, 2);
             p.setBrush(kPaper);
             p.drawRect(QRectF(10, 9, 10, 12));
             p.setBrush(QColor(150, 160, 175));
             p.drawRect(QRectF(8, 2, 6, 4));
         }},
        {"pastefile",
         [](QPainter& p) {
             picture(p, QRectF(2, 6, 11, 12));
             picture(p, QRectF(12, 6, 10, 12));
         }},
        {"select",
         [](QPainter& p) {
             QPen pen = inkPen(1.6);
             pen.setStyle(Qt::DashLine);
             p.setPen(pen);
             p.setBrush(Qt::NoBrush);
             p.drawRect(QRectF(3.5, 3.5, 17, 17));
         }},
        {"selectall",
         [](QPainter& p) {
             picture(p, QRectF(4, 4, 16, 16));
             QPen pen = inkPen(1.4, kAccent);
             pen.setStyle(Qt::DashLine);
             p.setPen(pen);
             p.setBrush(Qt::NoBrush);
             p.drawRect(QRectF(2, 2, 20, 20));
         }},
        {"flip",
         [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(kAccent);
             p.drawPolygon(QPolygonF({QPointF(5, 10), QPointF(19, 10), QPointF(12, 3)}));
             p.setBrush(QColor(170, 200, 230));
             p.drawPolygon(QPolygonF({QPointF(5, 14), QPointF(19, 14), QPointF(12, 21)}));
             p.setPen(inkPen(1.2));
             p.drawLine(QPointF(2, 12), QPointF(22, 12));
         }},
        {"mirror",
         [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(kAccent);
             p.drawPolygon(QPolygonF({QPointF(10, 5), QPointF(10, 19), QPointF(3, 12)}));
             p.setBrush(QColor(170, 200, 230));
             p.drawPolygon(QPolygonF({QPointF(14, 5), QPointF(14, 19), QPointF(21, 12)}));
             p.setPen(inkPen(1.2));
             p.drawLine(QPointF(12, 2), QPointF(12, 22));
         }},
        {"rotateleft",
         [](QPainter& p) {
             p.setPen(inkPen(2.0));
             p.setBrush(Qt::NoBrush);
             p.drawArc(QRectF(5, 5, 14, 14), 90 * 16, -270 * 16);
             arrowHead(p, QPointF(8, 5), qDegreesToRadians(180.0), 6, kInk);
         }},
        {"rotateright",
         [](QPainter& p) {
             p.setPen(inkPen(2.0));
             p.setBrush(Qt::NoBrush);
             p.drawArc(QRectF(5, 5, 14, 14), 90 * 16, 270 * 16);
             arrowHead(p, QPointF(16, 5), 0.0, 6, kInk);
         }},
        {"crop",
         [](QPainter& p) {
             p.setPen(inkPen(2.2));
             p.drawLine(QPointF(6, 2), QPointF(6, 18));
             p.drawLine(QPointF(6, 18), QPointF(22, 18));
             p.drawLine(QPointF(2, 6), QPointF(18, 6));
             p.drawLine(QPointF(18, 6), QPointF(18, 22));
         }},
        {"resize",
         [](QPainter& p) {
             p.setPen(inkPen(1.4));
             p.setBrush(QColor(220, 236, 250));
             p.drawRect(QRectF(3, 9, 12, 12));
             p.setPen(inkPen(1.8, kAccent));
             p.drawLine(QPointF(11, 13), QPointF(20, 4));
             arrowHead(p, QPointF(21, 3), qDegreesToRadians(-45.0), 6, kAccent);
         }},
        {"brightness",
         [](QPainter& p) {
             p.setPen(inkPen(1.6));
             for (int i = 0; i < 8; ++i) {
                 const qreal a = i * M_PI / 4;
                 p.drawLine(QPointF(12 + 7 * qCos(a), 12 + 7 * qSin(a)), QPointF(12 + 10 * qCos(a), 12 + 10 * qSin(a)));
             }
             p.setBrush(QColor(240, 190, 40));
             p.drawEllipse(QPointF(12, 12), 5, 5);
         }},
        {"colours",
         [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setCompositionMode(QPainter::CompositionMode_Multiply);
             p.setBrush(QColor(255, 90, 90));
             p.drawEllipse(QPointF(9, 9), 6.5, 6.5);
             p.setBrush(QColor(90, 200, 90));
             p.drawEllipse(QPointF(15, 9), 6.5, 6.5);
             p.setBrush(QColor(90, 140, 255));
             p.drawEllipse(QPointF(12, 15), 6.5, 6.5);
         }},
        {"zoomin", [](QPainter& p) { magnifier(p, "+"); }},
        {"zoomout", [](QPainter& p) { magnifier(p, "-"); }},
        {"zoomall", [](QPainter& p) { magnifier(p, "all"); }},
        {"zoomactual", [](QPainter& p) { magnifier(p, "1"); }},
        {"preview",
         [](QPainter& p) {
             p.setPen(inkPen(1.4));
             p.setBrush(kPaper);
             p.drawRect(QRectF(2.5, 3.5, 19, 17));
             p.setBrush(QColor(150, 160, 175));
             p.drawRect(QRectF(2.5, 3.5, 7, 17));
             picture(p, QRectF(3.5, 5, 5, 5));
         }},
        {"scalebar",
         [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(kInk);
             p.drawRect(QRectF(3, 13, 18, 4));
             p.setBrush(Qt::white);
             p.drawRect(QRectF(7.5, 14, 4, 2));
             p.drawRect(QRectF(16, 14, 4, 2));
             QFont f = p.font();
             f.setPixelSize(8);
             f.setBold(true);
             p.setFont(f);
             p.setPen(kInk);
             p.drawText(QRectF(2, 2, 20, 10), Qt::AlignCenter, QStringLiteral("µm"));
         }},
        {"measure",
         [](QPainter& p) {
             p.setPen(inkPen(1.8, kRed));
             p.drawLine(QPointF(4, 18), QPointF(20, 6));
             p.drawLine(QPointF(2, 15), QPointF(6, 21));
             p.drawLine(QPointF(18, 3), QPointF(22, 9));
         }},
        {"measurecolour",
         [](QPainter& p) {
             p.setPen(inkPen(1.8, kInk));
             p.drawLine(QPointF(3, 14), QPointF(14, 3));
             p.drawLine(QPointF(1, 11), QPointF(6, 16));
             p.drawLine(QPointF(11, 1), QPointF(16, 6));
         }},
        {"restore",
         [](QPainter& p) {
             picture(p, QRectF(6, 6, 15, 14));
             p.setPen(inkPen(1.8, kAccent));
             p.setBrush(Qt::NoBrush);
             p.drawArc(QRectF(1, 1, 10, 10), 200 * 16, -250 * 16);
             arrowHead(p, QPointF(1.5, 8), qDegreesToRadians(110.0), 5, kAccent);
         }},
        {"results",
         [](QPainter& p) {
             p.setPen(inkPen(1.2));
             p.setBrush(kPaper);
             p.drawRect(QRectF(3, 3, 18, 18));
             p.setBrush(QColor(200, 220, 240));
             p.drawRect(QRectF(3, 3, 18, 4));
             for (int y = 11; y < 21; y += 4)
                 p.drawLine(QPointF(3, y), QPointF(21, y));
             p.drawLine(QPointF(9, 3), QPointF(9, 21));
         }},
        {"arrow",
         [](QPainter& p) {
             p.setPen(inkPen(2.2));
             p.drawLine(QPointF(4, 20), QPointF(16, 8));
             arrowHead(p, QPointF(20, 4), qDegreesToRadians(-45.0), 9, kInk);
         }},
        {"rectangle",
         [](QPainter& p) {
             p.setPen(inkPen(2.2));
             p.setBrush(Qt::NoBrush);
             p.drawRect(QRectF(4, 6, 16, 12));
         }},
        {"ellipse",
         [](QPainter& p) {
             p.setPen(inkPen(2.2));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QRectF(3, 6, 18, 12));
         }},
        {"freehand",
         [](QPainter& p) {
             p.setPen(inkPen(2.2));
             p.setBrush(Qt::NoBrush);
             QPainterPath path;
             path.moveTo(3, 17);
             path.cubicTo(7, 3, 11, 21, 15, 10);
             path.cubicTo(17, 5, 20, 8, 21, 6);
             p.drawPath(path);
         }},
        {"text",
         [](QPainter& p) {
             QFont f(QStringLiteral("DejaVu Serif"));
             f.setPixelSize(19);
             f.setBold(true);
             p.setFont(f);
             p.setPen(kInk);
             p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("A"));
         }},
        {"fontcolour",
         [](QPainter& p) {
             QFont f(QStringLiteral("DejaVu Serif"));
             f.setPixelSize(15);
             f.setBold(true);
             p.setFont(f);
             p.setPen(kInk);
             p.drawText(QRectF(0, 0, 16, 18), Qt::AlignCenter, QStringLiteral("A"));
         }},
        {"blur",
         [](QPainter& p) {
             QRadialGradient g(QPointF(12, 12), 10);
             g.setColorAt(0, kAccent);
             g.setColorAt(1, QColor(33, 115, 200, 0));
             p.setPen(Qt::NoPen);
             p.setBrush(g);
             p.drawEllipse(QPointF(12, 12), 10, 10);
         }},
        {"sharpen",
         [](QPainter& p) {
             p.setPen(inkPen(1.6));
             p.setBrush(kAccent);
             p.drawPolygon(QPolygonF({QPointF(12, 2), QPointF(21, 20), QPointF(3, 20)}));
         }},
        {"negative",
         [](QPainter& p) {
             p.setPen(inkPen(1.4));
             p.setBrush(Qt::white);
             p.drawEllipse(QPointF(12, 12), 9, 9);
             p.setBrush(kInk);
             p.drawPie(QRectF(3, 3, 18, 18), 90 * 16, 180 * 16);
         }},
        {"greyscale",
         [](QPainter& p) {
             QLinearGradient g(3, 0, 21, 0);
             g.setColorAt(0, Qt::black);
             g.setColorAt(1, Qt::white);
             p.setPen(inkPen(1.2));
             p.setBrush(g);
             p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
         }},
        {"ok",
         [](QPainter& p) {
             p.setPen(inkPen(3.0, kGreen));
             p.drawPolyline(QPolygonF({QPointF(4, 12), QPointF(10, 18), QPointF(20, 6)}));
         }},
        {"cancel",
         [](QPainter& p) {
             p.setPen(inkPen(3.0, kRed));
             p.drawLine(QPointF(5, 5), QPointF(19, 19));
             p.drawLine(QPointF(19, 5), QPointF(5, 19));
         }},
        {"exit",
         [](QPainter& p) {
             p.setPen(inkPen(1.6));
             p.setBrush(kPaper);
             p.drawRect(QRectF(3, 3, 11, 18));
             p.setPen(inkPen(2.0, kRed));
             p.drawLine(QPointF(10, 12), QPointF(19, 12));
             arrowHead(p, QPointF(22, 12), 0.0, 6, kRed);
         }},
        {"help",
         [](QPainter& p) {
             p.setPen(inkPen());
             p.setBrush(kAccent);
             p.drawEllipse(QPointF(12, 12), 9, 9);
             QFont f = p.font();
             f.setPixelSize(13);
             f.setBold(true);
             p.setFont(f);
             p.setPen(Qt::white);
             p.drawText(QRectF(3, 3, 18, 18), Qt::AlignCenter, QStringLiteral("?"));
         }},
        {"dock",
         [](QPainter& p) {
             p.setPen(inkPen(1.4));
             p.setBrush(kPaper);
             p.drawRect(QRectF(3, 3, 18, 18));
             p.setBrush(QColor(200, 220, 240));
             p.drawRect(QRectF(3, 14, 18, 7));
         }},
        {"camera",
         [](QPainter& p) {
             // A camera body with its lens: take a picture.
             p.setPen(inkPen(1.4));
             p.setBrush(QColor(70, 80, 98));
             p.drawRoundedRect(QRectF(2, 7, 20, 13), 2, 2);
             p.drawRect(QRectF(8, 4, 8, 3));
             p.setBrush(kPaper);
             p.drawEllipse(QPointF(12, 13.5), 4.6, 4.6);
             p.setBrush(kAccent);
             p.drawEllipse(QPointF(12, 13.5), 2.6, 2.6);
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(240, 180, 40));
             p.drawEllipse(QPointF(18.5, 9.5), 1.2, 1.2);
         }},
        {"connect",
         [](QPainter& p) {
             // A plug meeting its socket.
             p.setPen(inkPen(1.6));
             p.setBrush(kGreen);
             p.drawRoundedRect(QRectF(3, 8, 8, 8), 1.5, 1.5);
             p.drawLine(QPointF(11, 10), QPointF(14, 10));
             p.drawLine(QPointF(11, 14), QPointF(14, 14));
             p.setBrush(kPaper);
             p.drawRoundedRect(QRectF(14, 7, 7, 10), 1.5, 1.5);
             p.drawLine(QPointF(1, 12), QPointF(3, 12));
         }},
        {"live",
         [](QPainter& p) {
             // A screen with a red "on air" dot.
             p.setPen(inkPen(1.4));
             p.setBrush(QColor(30, 40, 55));
             p.drawRoundedRect(QRectF(2, 4, 20, 14), 1.5, 1.5);
             p.drawLine(QPointF(8, 21), QPointF(16, 21));
             p.drawLine(QPointF(12, 18), QPointF(12, 21));
             p.setPen(Qt::NoPen);
             p.setBrush(kRed);
             p.drawEllipse(QPointF(12, 11), 3, 3);
         }},
        {"refresh",
         [](QPainter& p) {
             p.setPen(inkPen(2.0, kAccent));
             p.setBrush(Qt::NoBrush);
             p.drawArc(QRectF(4, 4, 16, 16), 40 * 16, 280 * 16);
             arrowHead(p, QPointF(19.5, 8.5), -1.2, 5, kAccent);
         }},
        {"erase",
         [](QPainter& p) {
             // A memory card with a cross.
             p.setPen(inkPen(1.4));
             p.setBrush(QColor(60, 70, 90));
             QPolygonF card;
             card << QPointF(5, 2) << QPointF(16, 2) << QPointF(20, 6) << QPointF(20, 22) << QPointF(5, 22);
             p.drawPolygon(card);
             p.setPen(inkPen(2.2, kRed));
             p.drawLine(QPointF(9, 10), QPointF(16, 17));
             p.drawLine(QPointF(16, 10), QPointF(9, 17));
         }},
        {"settings",
         [](QPainter& p) {
             // A cog.
             p.setPen(inkPen(1.3));
             p.setBrush(QColor(150, 160, 175));
             for (int i = 0; i < 8; ++i) {
                 const qreal a = i * M_PI / 4;
                 QTransform t;
                 t.translate(12, 12);
                 t.rotateRadians(a);
                 p.save();
                 p.setTransform(t, true);
                 p.drawRect(QRectF(-1.8, -10, 3.6, 4));
                 p.restore();
             }
             p.drawEllipse(QPointF(12, 12), 7, 7);
             p.setBrush(kPaper);
             p.drawEllipse(QPointF(12, 12), 3, 3);
         }},
        {"fullscreen",
         [](QPainter& p) {
             p.setPen(inkPen(2.0));
             for (const auto& [corner, dx, dy] :
                  {std::tuple{QPointF(3, 3), 1, 1}, std::tuple{QPointF(21, 3), -1, 1},
                   std::tuple{QPointF(3, 21), 1, -1}, std::tuple{QPointF(21, 21), -1, -1}}) {
                 p.drawLine(corner, corner + QPointF(6 * dx, 0));
                 p.drawLine(corner, corner + QPointF(0, 6 * dy));
             }
             p.setPen(inkPen(1.2));
             p.setBrush(QColor(220, 236, 250));
             p.drawRect(QRectF(8, 8, 8, 8));
         }},
        {"profile-standard", [](QPainter& p) { picture(p, QRectF(3, 5, 18, 14)); }},
        {"profile-microscope",
         [](QPainter& p) {
             // Eyepiece, arm, objective and stage.
             p.setPen(inkPen(1.4));
             p.setBrush(QColor(70, 80, 98));
             p.drawRect(QRectF(7, 2, 4, 5));
             QPolygonF arm;
             arm << QPointF(8, 7) << QPointF(12, 7) << QPointF(12, 13) << QPointF(17, 16) << QPointF(15, 18)
                 << QPointF(8, 13);
             p.drawPolygon(arm);
             p.setBrush(kAccent);
             p.drawRect(QRectF(8, 13, 3, 4));
             p.setBrush(QColor(150, 160, 175));
             p.drawRect(QRectF(4, 18, 12, 2));
             p.drawRect(QRectF(3, 21, 18, 2));
         }},
        {"profile-macro",
         [](QPainter& p) {
             // A flower: close-up work.
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(230, 120, 160));
             for (int i = 0; i < 5; ++i) {
                 const qreal a = i * 2 * M_PI / 5;
                 p.drawEllipse(QPointF(12 + 4.5 * qCos(a), 9 + 4.5 * qSin(a)), 3.2, 3.2);
             }
             p.setBrush(QColor(240, 190, 40));
             p.drawEllipse(QPointF(12, 9), 2.4, 2.4);
             p.setPen(inkPen(1.6, kGreen));
             p.drawLine(QPointF(12, 14), QPointF(12, 22));
         }},
        {"profile-user",
         [](QPainter& p) {
             p.setPen(inkPen(1.4));
             p.setBrush(QColor(220, 236, 250));
             p.drawEllipse(QPointF(12, 8), 4, 4);
             QPainterPath body;
             body.moveTo(4, 22);
             body.cubicTo(4, 14, 20, 14, 20, 22);
             body.closeSubpath();
             p.drawPath(body);
         }},
        {"clear",
         [](QPainter& p) {
             p.setPen(inkPen(1.4));
             p.setBrush(kPaper);
             p.drawRect(QRectF(5, 6, 14, 15));
             p.drawLine(QPointF(3, 6), QPointF(21, 6));
             p.drawRect(QRectF(9, 3, 6, 3));
         }},
        {"units",
         [](QPainter& p) {
             // A ruler with its unit.
             p.setPen(inkPen(1.4));
             p.setBrush(kPaper);
             p.drawRect(QRectF(2, 14, 20, 7));
             for (int x = 5; x < 21; x += 3)
                 p.drawLine(QPointF(x, 14), QPointF(x, x % 2 ? 17 : 18.5));
             QFont f(QStringLiteral("DejaVu Sans"));
             f.setPixelSize(10);
             f.setBold(true);
             p.setFont(f);
             p.setPen(kInk);
             p.drawText(QRectF(0, 1, 24, 12), Qt::AlignCenter, QStringLiteral("mm"));
         }},
        {"hide",
         [](QPainter& p) {
             p.setPen(inkPen(1.4));
             p.setBrush(kPaper);
             p.drawRect(QRectF(3, 4, 18, 16));
             p.setPen(inkPen(3.0));
             p.drawLine(QPointF(7, 16), QPointF(17, 16));
         }},
        {"close",
         [](QPainter& p) {
             p.setPen(inkPen(2.4));
             p.drawLine(QPointF(6, 6), QPointF(18, 18));
             p.drawLine(QPointF(18, 6), QPointF(6, 18));
         }},
    };
    return table;
}

QPixmap paintIcon(int size, const std::function<void(QPainter&)>& paint)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(size / 24.0, size / 24.0);
    paint(p);
    return pixmap;
}

// Draws its icon when a size of it is first needed rather than when it is
// made: the program makes its icons with its windows at start, and most of
// them are not on screen then. Disabled and selected looks are the style's,
// as for an icon made of pixmaps.
class PaintedIconEngine : public QIconEngine {
public:
    explicit PaintedIconEngine(std::function<void(QPainter&)> paint) : paint_(std::move(paint)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap drawn = scaledPixmap(rect.size(), mode, state, ratio);
        painter->drawPixmap(rect, drawn);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        const int side = std::max(1, static_cast<int>(std::lround(std::min(size.width(), size.height()) * scale)));
        const auto key = std::make_pair(side, mode);
        if (const auto it = cache_.find(key); it != cache_.end())
            return it->second;
        QPixmap result = paintIcon(side, paint_);
        if (mode != QIcon::Normal && mode != QIcon::Active) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            if (const QStyle* style = QApplication::style())
                result = style->generatedIconPixmap(mode, result, &option);
        }
        result.setDevicePixelRatio(scale);
        cache_.emplace(key, result);
        return result;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return QSize(side, side);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48)};
    }

    QIconEngine* clone() const override { return new PaintedIconEngine(paint_); }
    QString key() const override { return QStringLiteral("pixmira-painted"); }

private:
    std::function<void(QPainter&)> paint_;
    std::map<std::pair<int, QIcon::Mode>, QPixmap> cache_;
};

QIcon iconFrom(std::function<void(QPainter&)> paint)
{
    return QIcon(new PaintedIconEngine(std::move(paint)));
}

} // namespace

QIcon appIcon(const QString& name)
{
    const auto& table = painters();
    const auto it = table.find(name);
    if (it == table.end())
        return iconFrom([](QPainter& p) { p.drawRect(QRectF(4, 4, 16, 16)); });
    return iconFrom(it->second);
}

QIcon drawColourIcon(const QColor& colour, int lineWidth)
{
    return iconFrom([colour, lineWidth](QPainter& p) {
        p.setPen(inkPen(1.2));
        p.setBrush(colour);
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        QFont f = p.font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        const QRectF box(6, 13, 18, 11);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 220));
        p.drawRoundedRect(box.adjusted(box.width() - (lineWidth >= 10 ? 13 : 8), 0, 0, 0), 2, 2);
        p.setPen(kInk);
        p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, QString::number(lineWidth));
    });
}

QIcon colourBadgeIcon(const QString& name, const QColor& colour)
{
    const auto& table = painters();
    const auto it = table.find(name);
    return iconFrom([it, &table, colour](QPainter& p) {
        if (it != table.end())
            it->second(p);
        p.setPen(inkPen(1.2));
        p.setBrush(colour);
        p.drawRect(QRectF(12.5, 12.5, 10, 10));
    });
}

QIcon programIcon()
{
    return iconFrom([](QPainter& p) {
        // An objective lens over a slide.
        p.setPen(inkPen(1.2));
        p.setBrush(QColor(60, 70, 90));
        p.drawRoundedRect(QRectF(8, 1, 8, 6), 1, 1);
        p.setBrush(QColor(90, 100, 120));
        p.drawRect(QRectF(9, 7, 6, 6));
        p.setBrush(kAccent);
        p.drawRect(QRectF(10, 13, 4, 3));
        p.setBrush(QColor(200, 230, 250));
        p.drawRect(QRectF(2, 18, 20, 3));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(220, 60, 120));
        p.drawEllipse(QPointF(12, 19.5), 2, 1.2);
    });
}

} // namespace pixmira
