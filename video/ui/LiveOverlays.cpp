/*
 * Holds the overlay choices and the dragged measuring line, and paints them through a cached image
 * laid over each frame. A change of choices, calibration or line drops the cache and emits
 * Changed, and the next Paint renders again. The line's ends are kept in frame pixels and mapped
 * to the widget only for painting, so the line stays on the same part of the picture when the
 * widget is resized. SettingsChanged carries the choices out to the options, and RestoreSettings
 * takes stored ones in at most once.
 */
#include "video/ui/LiveOverlays.h"

#include "config/Options.h"
#include "video/LiveOverlayGeometry.h"
#include "video/LiveVideo.h"

#include <QActionGroup>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace pixmira {

namespace {

// Scales each axis on its own: x = 100 in a widget 400 wide showing a frame 1600 wide becomes 400.
// An empty size gives no scale and would divide by zero, so the position then passes unchanged.
QPointF toFrame(QPointF at, QSize widget, QSize frame)
{
    if (widget.isEmpty() || frame.isEmpty())
        return at;
    return {at.x() * frame.width() / widget.width(), at.y() * frame.height() / widget.height()};
}

// The inverse of toFrame: with the same sizes, x = 400 goes back to 100.
QPointF toWidget(QPointF at, QSize widget, QSize frame)
{
    if (widget.isEmpty() || frame.isEmpty())
        return at;
    return {at.x() * widget.width() / frame.width(), at.y() * widget.height() / frame.height()};
}

// Text readable over any picture: white with a dark outline.
void drawOutlinedText(QPainter& painter, QPointF at, const QString& text)
{
    QPainterPath path;
    path.addText(at, painter.font(), text);
    // The pen is centred on the edge of the letters, so half of its 3 pixels falls inside them.
    // The white fill has to come second to cover that half.
    painter.strokePath(path, QPen(Qt::black, 3));
    painter.fillPath(path, Qt::white);
}

} // namespace

TLiveOverlaySettings LiveOverlaySettingsOf(const TLiveImageProperties& live)
{
    // Filled by position, so the order must follow the declaration in TLiveOverlaySettings; two
    // swapped flags would still compile.
    return {live.ScaleBar, live.Grid, live.Crosshair, live.MeasuringLine, live.GridSpacingUm};
}

void StoreLiveOverlaySettings(const TLiveOverlaySettings& settings, TLiveImageProperties& live)
{
    live.ScaleBar = settings.ScaleBar;
    live.Grid = settings.Grid;
    live.Crosshair = settings.Crosshair;
    live.MeasuringLine = settings.MeasuringLine;
    live.GridSpacingUm = settings.GridSpacingUm;
}

void KeepOverlaysWithLiveImage(TLiveOverlays& overlays, TLiveVideo& live, TLiveImageProperties& liveImage)
{
    // Both connections have the overlays as context and end with them. liveImage is held by
    // reference and must live at least as long as the connections.
    QObject::connect(
        &overlays, &TLiveOverlays::SettingsChanged, &overlays,
        [&liveImage](const TLiveOverlaySettings& settings) { StoreLiveOverlaySettings(settings, liveImage); });
    QObject::connect(&live, &TLiveVideo::LiveImageLoaded, &overlays, [&overlays, &liveImage] {
        // RestoreSettings does nothing if a choice was made before. Storing the current settings
        // afterwards then puts that choice back over the values just read, so both sides agree in
        // either case.
        overlays.RestoreSettings(LiveOverlaySettingsOf(liveImage));
        StoreLiveOverlaySettings(overlays.Settings(), liveImage);
    });
}

void TLiveOverlays::SetSettings(const TLiveOverlaySettings& settings)
{
    restored_ = true; // a choice made before the stored ones arrive wins over them
    if (settings == settings_)
        return;
    settings_ = settings;
    // Switching the line off forgets it, even in the middle of a drag; switched on again, it
    // starts with no line.
    if (!settings_.MeasuringLine) {
        hasLine_ = false;
        dragging_ = false;
    }
    cacheValid_ = false;
    emit SettingsChanged(settings_);
    emit Changed();
}

void TLiveOverlays::RestoreSettings(const TLiveOverlaySettings& stored)
{
    if (restored_)
        return;
    restored_ = true;
    SetSettings(stored);
}

void TLiveOverlays::SetCapturePixelSize(double umPerPixel, int captureWidth)
{
    // Unusable calibrations are all stored as 0 and 0, so a repeated one counts as unchanged. A
    // NaN kept as it came would never compare equal and would cause a repaint on each call.
    const bool usable = std::isfinite(umPerPixel) && umPerPixel > 0 && captureWidth > 0;
    const double value = usable ? umPerPixel : 0;
    const int width = usable ? captureWidth : 0;
    if (value == captureUmPerPixel_ && width == captureWidth_)
        return;
    captureUmPerPixel_ = value;
    captureWidth_ = width;
    cacheValid_ = false;
    emit Changed();
}

double TLiveOverlays::FramePixelSize(int frameWidth) const
{
    return LivePixelSize(captureUmPerPixel_, captureWidth_, frameWidth);
}

std::optional<std::pair<QPointF, QPointF>> TLiveOverlays::Line() const
{
    if (!hasLine_)
        return std::nullopt;
    return std::make_pair(lineStart_, lineEnd_);
}

double TLiveOverlays::LineLengthUm() const
{
    if (!hasLine_)
        return 0;
    // Measured with the frame width at the time of drawing, since the ends are in pixels of those
    // frames; live frames of another width do not alter the length.
    return OverlayLineLengthUm(lineStart_.x(), lineStart_.y(), lineEnd_.x(), lineEnd_.y(),
                               FramePixelSize(lineFrameWidth_));
}

void TLiveOverlays::Paint(QPainter& painter, QSize widget, QSize frame) const
{
    if (!settings_.Any() || widget.isEmpty())
        return;
    // The frame size counts as well as the widget's: both the scale and the place of the line
    // depend on it.
    if (!cacheValid_ || cache_.size() != widget || cacheFrame_ != frame) {
        cache_ = QImage(widget, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, so it must be cleared before anything is blended
        // from it.
        cache_.fill(Qt::transparent);
        QPainter overlay(&cache_);
        overlay.setFont(painter.font());
        render(overlay, widget, frame);
        cacheFrame_ = frame;
        cacheValid_ = true;
    }
    painter.drawImage(0, 0, cache_);
}

void TLiveOverlays::render(QPainter& painter, QSize widget, QSize frame) const
{
    painter.save();
    // From here on lengths are in widget pixels, so the scale is taken down from frame pixels to
    // those of the widget.
    const double umPerPixel = WidgetPixelSize(FramePixelSize(frame.width()), frame.width(), widget.width());
    QFont font = painter.font();
    // A fiftieth of the width but at least 10: a widget 1000 wide gets 20 pixels, one 300 wide
    // gets 10 instead of 6.
    font.setPixelSize(std::max(10, widget.width() / 50));
    painter.setFont(font);

    if (settings_.Grid) {
        const double spacing =
            settings_.GridSpacingUm > 0 ? settings_.GridSpacingUm : AutomaticGridSpacingUm(widget.width() * umPerPixel);
        // Remembered for ShownGridSpacingUm() and the menu caption; 0 without a scale.
        shownGridSpacingUm_ = umPerPixel > 0 ? spacing : 0;
        painter.setPen(QPen(QColor(255, 255, 0, 140), 1));
        for (const double x : OverlayGridLines(widget.width(), spacing, umPerPixel))
            painter.drawLine(QPointF(x, 0), QPointF(x, widget.height()));
        for (const double y : OverlayGridLines(widget.height(), spacing, umPerPixel))
            painter.drawLine(QPointF(0, y), QPointF(widget.width(), y));
    }
    if (settings_.Crosshair) {
        painter.setPen(QPen(Qt::red, 1));
        const double cx = widget.width() / 2.0, cy = widget.height() / 2.0;
        painter.drawLine(QPointF(cx, 0), QPointF(cx, widget.height()));
        painter.drawLine(QPointF(0, cy), QPointF(widget.width(), cy));
    }
    if (settings_.ScaleBar) {
        const TOverlayScaleBar bar = OverlayScaleBar(widget.width(), widget.height(), umPerPixel);
        if (bar.Valid()) {
            // An eightieth of the height but at least 4: 480 gives 6. The bar ends 20 pixels from
            // the right edge and leaves room below it for one line of text.
            const int thickness = std::max(4, widget.height() / 80);
            const QRect rect(widget.width() - 20 - bar.LengthPixels,
                             widget.height() - 20 - thickness - painter.fontMetrics().height(), bar.LengthPixels,
                             thickness);
            painter.fillRect(rect.adjusted(-1, -1, 1, 1), Qt::black);
            painter.fillRect(rect, Qt::white);
            const QString text = QString::fromStdString(bar.Text).trimmed();
            const int textWidth = painter.fontMetrics().horizontalAdvance(text);
            drawOutlinedText(
                painter,
                QPointF(rect.center().x() - textWidth / 2.0, rect.bottom() + 4 + painter.fontMetrics().ascent()), text);
        }
    }
    if (settings_.MeasuringLine && hasLine_) {
        const QPointF a = toWidget(lineStart_, widget, frame);
        const QPointF b = toWidget(lineEnd_, widget, frame);
        // The wide black line goes first, so that the thin green one on top keeps a dark edge on
        // both sides.
        painter.setPen(QPen(Qt::black, 3));
        painter.drawLine(a, b);
        painter.setPen(QPen(Qt::green, 1));
        painter.drawLine(a, b);
        if (FramePixelSize(frame.width()) > 0) {
            // Two decimals below 10 µm and one from there on, as in 9.87 and 12.3.
            const QString text = tr("%1 µm").arg(LineLengthUm(), 0, 'f', LineLengthUm() < 10 ? 2 : 1);
            drawOutlinedText(painter, b + QPointF(6, -6), text);
        }
    }
    painter.restore();
}

bool TLiveOverlays::Press(QPointF at, QSize widget, QSize frame)
{
    if (!settings_.MeasuringLine)
        return false;
    // Both ends start at the press, which replaces the former line at once; a click without a move
    // leaves a line of no length.
    lineStart_ = lineEnd_ = toFrame(at, widget, frame);
    lineFrameWidth_ = frame.width();
    hasLine_ = true;
    dragging_ = true;
    cacheValid_ = false;
    emit Changed();
    return true;
}

bool TLiveOverlays::Move(QPointF at, QSize widget, QSize frame)
{
    // Without a drag begun by Press the event is refused, so the caller can use it otherwise.
    if (!dragging_)
        return false;
    lineEnd_ = toFrame(at, widget, frame);
    cacheValid_ = false;
    emit Changed();
    return true;
}

bool TLiveOverlays::Release(QPointF at, QSize widget, QSize frame)
{
    if (!dragging_)
        return false;
    lineEnd_ = toFrame(at, widget, frame);
    // Only the drag ends; hasLine_ stays set, so the line remains until the next press or until it
    // is switched off.
    dragging_ = false;
    cacheValid_ = false;
    emit Changed();
    return true;
}

void TLiveOverlays::AddToMenu(QMenu& menu)
{
    const auto add = [&](const QString& text, bool TLiveOverlaySettings::*flag) {
        QAction* action = menu.addAction(text);
        action->setCheckable(true);
        // Checked before toggled is connected, so building the menu does not count as a choice.
        action->setChecked(settings_.*flag);
        connect(action, &QAction::toggled, this, [this, flag](bool on) {
            // Copies the settings as they are when the entry is used, not when the menu was built,
            // so only this flag changes.
            TLiveOverlaySettings changed = settings_;
            changed.*flag = on;
            SetSettings(changed);
        });
    };
    add(tr("Scale bar"), &TLiveOverlaySettings::ScaleBar);
    // An automatic spacing is known only once the grid has been painted with a scale; until then
    // the caption has no number.
    const double shown = settings_.GridSpacingUm > 0 ? settings_.GridSpacingUm : shownGridSpacingUm_;
    add(shown > 0 ? tr("Grid (%1 µm)").arg(shown) : tr("Grid"), &TLiveOverlaySettings::Grid);
    add(tr("Crosshair"), &TLiveOverlaySettings::Crosshair);
    add(tr("Measuring line"), &TLiveOverlaySettings::MeasuringLine);

    QMenu* spacings = menu.addMenu(tr("Grid spacing"));
    spacings->setObjectName(QStringLiteral("mnuGridSpacing"));
    auto* choices = new QActionGroup(spacings);
    const auto addSpacing = [&](const QString& text, double spacingUm) {
        QAction* action = spacings->addAction(text);
        action->setCheckable(true);
        action->setChecked(settings_.GridSpacingUm == spacingUm);
        action->setActionGroup(choices);
        // Uses triggered because toggled would also fire for the entry that loses its check and
        // store its old spacing. It also fires for the spacing already checked, which then still
        // turns the grid on.
        connect(action, &QAction::triggered, this, [this, spacingUm] {
            TLiveOverlaySettings changed = settings_;
            changed.GridSpacingUm = spacingUm;
            // Choosing a spacing is asking for the grid.
            changed.Grid = true;
            SetSettings(changed);
        });
    };
    addSpacing(tr("Automatic"), 0);
    for (const double spacing : kGridSpacingsUm)
        addSpacing(tr("%1 µm").arg(spacing), spacing);
}

} // namespace pixmira
