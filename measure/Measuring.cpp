/*
 * Converts drawn lines to picture pixels, measures them and builds their labels.
 * TMeasureSequence::Next supplies the colour and side for one measurement, and DrawMeasureLabel
 * takes that step. It settles the font first, because the label can be placed only once the size
 * of its text is known.
 */
#include "Measuring.h"

#include "config/NumberText.h"
#include "imaging/core/Rounding.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <cmath>

namespace pixmira {

MeasureLine LineToPicture(const MeasureLine& viewLine, double zoom)
{
    // Zero, negative and NaN zooms all fail this test and leave the line unscaled.
    if (!(zoom > 0))
        return viewLine;
    return {roundHalfEven(viewLine.x1 / zoom), roundHalfEven(viewLine.y1 / zoom), roundHalfEven(viewLine.x2 / zoom),
            roundHalfEven(viewLine.y2 / zoom)};
}

double MeasuredLength(const MeasureLine& line, double scale)
{
    const double dx = static_cast<double>(line.x2) - line.x1;
    const double dy = static_cast<double>(line.y2) - line.y1;
    return std::sqrt(dx * dx + dy * dy) * scale;
}

std::string MeasureLabelText(double lengthUm)
{
    if (lengthUm > 1000)
        return formatFixed(lengthUm / 1000, 5, 3) + " mm";
    return formatFixed(lengthUm, 5, 1) + " \u00b5m";
}

TMyColor MeasureLabelColour(int counter)
{
    static constexpr std::uint32_t colours[10] = {0x000000, 0x000080, 0x008000, 0x800080, 0x800000,
                                                  0x008080, 0x808000, 0x808080, 0x0000FF, 0xFF0000};
    // The remainder of a negative counter is negative or zero in C++; adding 10 brings it into
    // range, so -3 picks index 7.
    const int index = ((counter % 10) + 10) % 10;
    return {colours[index]};
}

int PointsToPixels(int points)
{
    // As the platform's MulDiv(points, 96, 72): rounded to the nearest pixel.
    return static_cast<int>(std::lround(points * 96.0 / 72.0));
}

LabelPosition MeasureLabelTopLeft(const MeasureLine& line, int textWidth, int textHeight, bool atStart)
{
    // The angle from the vertical axis: sin gives the x part, cos the y part.
    const double phi = std::atan2(static_cast<double>(line.x2) - line.x1, static_cast<double>(line.y2) - line.y1);
    // For a line from (0, 0) to (200, 0) and a 40 x 12 text, phi is 90 degrees, ox = 30 and oy =
    // 0, so the centre sits at (30, 0) or, at the other end, (170, 0). A line of zero length gives
    // phi = 0 and a purely vertical offset.
    const int ox = roundHalfEven(std::sin(phi) * (textWidth / 2 + 10));
    const int oy = roundHalfEven(std::cos(phi) * (textHeight / 2 + 10));
    const int cx = atStart ? line.x1 + ox : line.x2 - ox;
    const int cy = atStart ? line.y1 + oy : line.y2 - oy;
    return {cx - textWidth / 2, cy - textHeight / 2};
}

TMeasureSequence::Step TMeasureSequence::Next()
{
    ++counter_;
    const Step step{counter_, MeasureLabelColour(counter_), labelSide_};
    // The step already holds the old side, so the first measurement is labelled at its end and the
    // second at its start.
    labelSide_ = !labelSide_;
    return step;
}

LabelRect DrawMeasureLabel(QPainter& painter, const MeasureLine& line, double lengthUm, int pictureWidth,
                           const TMeasureSequence::Step& step, const QString& fontFamily)
{
    QFont font(fontFamily);
    // Pictures narrower than 90 pixels give 0 points, while Qt needs a pixel size above zero.
    font.setPixelSize(std::max(1, PointsToPixels(MeasureFontSize(pictureWidth))));
    const QString text = QString::fromStdString(MeasureLabelText(lengthUm));
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(text);
    const int height = metrics.height();
    const LabelPosition at = MeasureLabelTopLeft(line, width, height, step.AtStart);

    painter.save();
    painter.setFont(font);
    painter.fillRect(at.left, at.top, width, height, Qt::white);
    painter.setPen(QColor(step.Colour.Red(), step.Colour.Green(), step.Colour.Blue()));
    // drawText takes the baseline, so the ascent is added to the top edge.
    painter.drawText(at.left, at.top + metrics.ascent(), text);
    painter.restore();
    return {at.left, at.top, width, height};
}

} // namespace pixmira
