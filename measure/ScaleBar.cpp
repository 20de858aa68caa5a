#include "ScaleBar.h"

#include "Measuring.h"
#include "config/NumberText.h"
#include "imaging/core/QImageView.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <cmath>

namespace pixmira {

double NiceLength(double x)
{
    // The reduction loops below would never end for 0 and give nonsense for
    // negative or non-finite lengths; such lengths have no scale bar.
    if (!(x > 0) || !std::isfinite(x))
        return 0;
    if (x == 1)
        return 1;
    double k = 1;
    if (x > 1) {
        while (x > 10) {
            k *= 10;
            x /= 10;
        }
        return std::nearbyint(x) * k;
    }
    while (x < 1) {
        k *= 10;
        x *= 10;
    }
    return std::nearbyint(x) / k;
}

std::string ScaleBarText(double lengthUm)
{
    if (lengthUm >= 1000)
        return formatFixed(lengthUm / 1000, 0, 2) + " mm";
    return formatFixed(lengthUm, 5, 0) + " \u00b5m";
}

namespace {

// Segment length n in pixels: about a fifth of the width for the five
// segments together, then adjusted so that they make a round length.
int SegmentPixels(int width, double scale)
{
    const double first = std::nearbyint(width * 0.2 / 5);
    if (first <= 0)
        return 0;
    const double segment = std::nearbyint(NiceLength(5 * first * scale) / (5 * scale));
    // A bar wider than the picture cannot be drawn sensibly either.
    if (!(segment > 0) || segment * 5 > width)
        return 0;
    return static_cast<int>(segment);
}

} // namespace

ScaleBarLayout ComputeScaleBar(int width, int height, double scale, int textWidth, int textHeight)
{
    ScaleBarLayout layout;
    if (!(scale > 0) || !std::isfinite(scale) || width <= 0 || height <= 0)
        return layout;
    const int n = SegmentPixels(width, scale);
    if (n <= 0)
        return layout;

    const int W = width;
    const int H = height;
    layout.SegmentPixels = n;
    layout.Frame = W / 800 + 1;
    const int d = layout.Frame;
    layout.BoxHeight = 10 + 2 * d;
    const int b = layout.BoxHeight;
    layout.FontSize = W / 90;
    layout.LengthUm = NiceLength(5 * n * scale);
    layout.Text = ScaleBarText(layout.LengthUm);

    const int h = textHeight + 30;
    layout.TextLeft = W - (5 * n) / 2 - 20 - textWidth / 2;
    layout.TextTop = H - h + b + 2;
    layout.Box = {W - 5 * n - 20, H - h, W - 20, H - h + b};
    layout.Bar = {layout.Box.left + d, layout.Box.top + d, layout.Box.right - d, layout.Box.bottom - d};
    layout.WhiteSegments[0] = {W - 4 * n - 20 + d, layout.Bar.top, W - 3 * n - 20 + d, layout.Bar.bottom};
    layout.WhiteSegments[1] = {W - 2 * n - 20 + d, layout.Bar.top, W - n - 20 + d, layout.Bar.bottom};
    return layout;
}

namespace {

QFont ScaleBarFont(const QString& family, int width)
{
    QFont font(family);
    font.setPixelSize(std::max(1, PointsToPixels(width / 90)));
    return font;
}

// A rectangle as the platform draws it with a 1-pixel pen: the outline in the
// pen colour on the rectangle's edge pixels, the inside in the brush colour.
void DrawOutlinedRect(QPainter& painter, const ScaleBarLayout::Rect& r, const QColor& pen, const QColor& brush)
{
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return;
    painter.fillRect(r.left, r.top, w, h, pen);
    if (w > 2 && h > 2)
        painter.fillRect(r.left + 1, r.top + 1, w - 2, h - 2, brush);
}

} // namespace

ScaleBarLayout ScaleBarLayoutFor(int width, int height, double scale, const QString& fontFamily)
{
    // The text decides the layout's height, and the layout decides the text.
    const ScaleBarLayout probe = ComputeScaleBar(width, height, scale, 0, 0);
    if (!probe.Valid())
        return probe;
    const QFontMetrics metrics(ScaleBarFont(fontFamily, width));
    const QString text = QString::fromStdString(probe.Text);
    return ComputeScaleBar(width, height, scale, metrics.horizontalAdvance(text), metrics.height());
}

bool DrawScaleBar(PixelView picture, double scale, const QString& fontFamily)
{
    if (picture.empty() || !picture.data)
        return false;
    const ScaleBarLayout layout = ScaleBarLayoutFor(picture.width, picture.height, scale, fontFamily);
    if (!layout.Valid())
        return false;
    const QFont font = ScaleBarFont(fontFamily, picture.width);
    const QFontMetrics metrics(font);
    const QString text = QString::fromStdString(layout.Text);
    const int textWidth = metrics.horizontalAdvance(text);
    const int textHeight = metrics.height();

    // The picture's own pixels, wrapped without copying.
    QImage image = wrapAsQImage(picture);
    QPainter painter(&image);

    // The text on an opaque white background, centred under the bar.
    painter.fillRect(layout.TextLeft, layout.TextTop, textWidth, textHeight, Qt::white);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(layout.TextLeft, layout.TextTop + metrics.ascent(), text);

    DrawOutlinedRect(painter, layout.Box, Qt::black, Qt::white);
    DrawOutlinedRect(painter, layout.Bar, Qt::black, Qt::black);
    for (const auto& segment : layout.WhiteSegments)
        DrawOutlinedRect(painter, segment, Qt::black, Qt::white);
    painter.end();
    return true;
}

} // namespace pixmira
