/*
 * Turns a mouse drag over the live video into a rectangle in fractions of the frame, and outlines
 * it. StartChoosing lets the widget take the mouse; press and move then collect two corners in
 * frame pixels, and the release converts them with RegionBetween, ends the choosing and hands the
 * result to SetRegion, which announces it. Painting goes the other way, from fractions to widget
 * coordinates, through the same picture() rectangle, so the outline lies where the mouse was. A
 * drag can begin only while choosing_ is set, and stopChoosing clears both flags together.
 */
#include "video/ui/RegionPicker.h"

#include "video/ui/VideoCapture.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace pixmira {

TRegionPicker::TRegionPicker(TVideoCapture* video) : QWidget(video), video_(video)
{
    setObjectName(QStringLiteral("RegionPicker"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(video->rect());
    // Qt doesn't resize a child along with its parent unless a layout does it, so the filter
    // watches the control's resize events.
    video->installEventFilter(this);
    connect(video, &TVideoCapture::ContextMenuAboutToShow, this, [this](QMenu* menu) { AddToMenu(*menu); });
    // A child created after its parent became visible stays hidden until it is shown explicitly.
    show();
}

void TRegionPicker::SetRegion(const TFrameFraction& region)
{
    // Setting the same region again emits nothing, so a listener may write the value back without
    // starting a loop.
    if (region == region_)
        return;
    region_ = region;
    update();
    emit RegionChanged(region_);
}

void TRegionPicker::StartChoosing()
{
    choosing_ = true;
    dragging_ = false;
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setCursor(Qt::CrossCursor);
    // Key events go to the focused widget only; without the focus Esc would not arrive here.
    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::OtherFocusReason);
    update();
}

// Undoes what StartChoosing set up, after a finished drag as well as after Esc. It leaves region_
// alone, which is why Esc keeps the former region.
void TRegionPicker::stopChoosing()
{
    choosing_ = false;
    dragging_ = false;
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    unsetCursor();
    setFocusPolicy(Qt::NoFocus);
    clearFocus();
    update();
}

void TRegionPicker::AddToMenu(QMenu& menu)
{
    QMenu* sub = menu.addMenu(tr("Autofocus region"));
    connect(sub->addAction(tr("Drag a new region")), &QAction::triggered, this, &TRegionPicker::StartChoosing);
    QAction* reset = sub->addAction(tr("Reset to the centre"));
    reset->setEnabled(region_ != TFrameFraction{});
    connect(reset, &QAction::triggered, this, &TRegionPicker::ResetToCentre);
}

bool TRegionPicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == video_ && event->type() == QEvent::Resize)
        setGeometry(video_->rect());
    return QWidget::eventFilter(watched, event);
}

QSize TRegionPicker::frameSize() const
{
    const std::shared_ptr<const TVideoFrame> frame = video_->CurrentFrame();
    // Without a picture the widget's own size stands in, so a frame pixel then equals a widget
    // pixel.
    return frame && !frame->Image().isNull() ? frame->Image().size() : size();
}

TRectF TRegionPicker::picture() const
{
    // The control stretches the frame over its whole area.
    const QSize frame = frameSize();
    return PictureInWidget(width(), height(), frame.width(), frame.height(), false);
}

std::optional<TPointF> TRegionPicker::toFrame(QPointF at) const
{
    const QSize frame = frameSize();
    return WidgetToFrame({at.x(), at.y()}, picture(), frame.width(), frame.height());
}

void TRegionPicker::paintEvent(QPaintEvent*)
{
    // shownWhile_ is tested before the call because calling an empty std::function throws.
    if (!choosing_ && !(shownWhile_ && shownWhile_()))
        return;
    TFrameFraction shown = region_;
    // During a drag the unfinished rectangle is drawn; region_ itself changes only on release.
    if (dragging_) {
        const QSize frame = frameSize();
        shown = RegionBetween(dragStart_, dragEnd_, frame.width(), frame.height());
    }
    const TRectF r = RegionInWidget(shown, picture());
    const QRectF rect(r.X, r.Y, r.Width, r.Height);
    QPainter painter(this);
    // The black line is 3 wide and the coloured one 1, so a dark edge remains on both sides and
    // the outline shows on bright and dark pictures.
    painter.setPen(QPen(Qt::black, 3));
    painter.drawRect(rect);
    painter.setPen(QPen(choosing_ ? Qt::cyan : Qt::yellow, 1, choosing_ ? Qt::DashLine : Qt::SolidLine));
    painter.drawRect(rect);
    if (choosing_) {
        QFont font = painter.font();
        // A widget 1000 wide gets 20 pixel letters; one 400 wide would get 8 and is held at 10.
        font.setPixelSize(std::max(10, width() / 50));
        painter.setFont(font);
        const QString hint = tr("Drag the region where autofocus looks (Esc leaves it)");
        const QRect box = painter.fontMetrics().boundingRect(hint).adjusted(-4, -2, 4, 2);
        // At the bottom: a region is usually dragged from its top left corner.
        const QRect at(8, height() - 8 - box.height(), box.width(), box.height());
        painter.fillRect(at, QColor(0, 0, 0, 160));
        painter.setPen(Qt::white);
        painter.drawText(at, Qt::AlignCenter, hint);
    }
}

void TRegionPicker::mousePressEvent(QMouseEvent* event)
{
    const std::optional<TPointF> at = toFrame(event->position());
    if (!choosing_ || event->button() != Qt::LeftButton || !at) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Both corners start at the same point, so a repaint before the first move has a defined
    // rectangle.
    dragStart_ = dragEnd_ = *at;
    dragging_ = true;
    update();
    event->accept();
}

void TRegionPicker::mouseMoveEvent(QMouseEvent* event)
{
    const std::optional<TPointF> at = toFrame(event->position());
    if (!dragging_ || !at) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    dragEnd_ = *at;
    update();
    event->accept();
}

void TRegionPicker::mouseReleaseEvent(QMouseEvent* event)
{
    const std::optional<TPointF> at = toFrame(event->position());
    if (!dragging_ || event->button() != Qt::LeftButton || !at) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    dragEnd_ = *at;
    const QSize frame = frameSize();
    const TFrameFraction chosen = RegionBetween(dragStart_, dragEnd_, frame.width(), frame.height());
    // Choosing ends before the region is set, so listeners of RegionChanged already find
    // Choosing() false.
    stopChoosing();
    SetRegion(chosen);
    event->accept();
}

void TRegionPicker::keyPressEvent(QKeyEvent* event)
{
    if (choosing_ && event->key() == Qt::Key_Escape) {
        stopChoosing();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace pixmira
