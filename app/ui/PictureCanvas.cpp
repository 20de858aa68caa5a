/*
 * Paints a borrowed bitmap stretched to the widget's size and passes mouse events on as signals.
 * When the widget is smaller than the picture in either direction, painting goes through a cached
 * scaled image; otherwise it stretches the exposed pixels straight from the bitmap. The cache is
 * current only while its generation matches the picture's and its size the widget's, so after a
 * change or a resize the next shrunk paint rescales.
 */
#include "PictureCanvas.h"

#include "app/core/DisplayScaling.h"
#include "imaging/core/QImageView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace pixmira {

PictureCanvas::PictureCanvas(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the background, so paintEvent must cover the whole exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

void PictureCanvas::setPicture(const Bitmap24* picture)
{
    picture_ = picture;
    pictureChanged();
}

void PictureCanvas::pictureChanged()
{
    // The pointer stays the same when the pixels change, so this count is what marks an older
    // scaled image as stale.
    ++generation_;
    scaledCache_ = QImage();
    update();
}

void PictureCanvas::offerScaledPicture(QImage scaled)
{
    // Only the size is checked, not the content: offer the image after pictureChanged(), which
    // would drop it, and after the widget has its final size.
    if (!picture_ || scaled.isNull() || scaled.size() != size())
        return;
    scaledCache_ = std::move(scaled);
    cacheGeneration_ = generation_;
}

void PictureCanvas::setOverlayPainter(std::function<void(QPainter&)> painter)
{
    overlay_ = std::move(painter);
}

void PictureCanvas::pictureAreaChanged(const QRect& area)
{
    const bool cacheCurrent =
        picture_ && cacheGeneration_ == generation_ && scaledCache_.size() == size() && !scaledCache_.isNull();
    if (!cacheCurrent) {
        pictureChanged();
        return;
    }
    // From here the picture and a cache of the widget's size are certain. Example: 1000 picture
    // rows on 500 screen rows give 0.5, so picture rows 100 to 109 yield firstRow 49 and endRow
    // 56. The + 1 is there because QRect's bottom() and right() are inclusive.
    const double rowsPerPictureRow = static_cast<double>(height()) / picture_->height();
    const double columnsPerPictureColumn = static_cast<double>(width()) / picture_->width();
    const int firstRow = static_cast<int>(std::floor(area.top() * rowsPerPictureRow)) - 1;
    const int endRow = static_cast<int>(std::ceil((area.bottom() + 1) * rowsPerPictureRow)) + 1;
    ScaleRowsForDisplay(picture_->view(), scaledCache_, firstRow, endRow);
    const int left = static_cast<int>(std::floor(area.left() * columnsPerPictureColumn)) - 1;
    const int right = static_cast<int>(std::ceil((area.right() + 1) * columnsPerPictureColumn)) + 1;
    update(QRect(QPoint(left, firstRow), QPoint(right, endRow)));
}

QImage PictureCanvas::pictureImage() const
{
    if (!picture_ || picture_->empty())
        return {};
    return wrapAsQImage(picture_->view());
}

void PictureCanvas::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect exposed = event->rect();
    const QImage image = pictureImage();
    if (image.isNull() || width() <= 0 || height() <= 0) {
        painter.fillRect(exposed, Qt::black);
    } else {
        if (width() < image.width() || height() < image.height()) {
            // Shrunk: one smooth scaling per picture and size, which covers
            // the whole canvas.
            if (cacheGeneration_ != generation_ || scaledCache_.size() != size()) {
                scaledCache_ = ScaleForDisplay(picture_->view(), width(), height());
                cacheGeneration_ = generation_;
            }
            // The cache has the widget's size, so the same rectangle serves as source and target.
            painter.drawImage(exposed.topLeft(), scaledCache_, exposed);
        } else {
            painter.fillRect(exposed, Qt::black);
            // Same size or enlarged: map the exposed area back to picture
            // pixels and stretch only that part, without smoothing.
            const double sx = static_cast<double>(image.width()) / width();
            const double sy = static_cast<double>(image.height()) / height();
            // Example: 100 picture pixels on 400 screen pixels give sx 0.25. Exposed columns 10 to
            // 20 give x0 = 2 and x1 = 6, drawn at 8 to 24. Rounding outwards to whole picture
            // pixels keeps their edges in place whichever part is repainted. The clamps keep at
            // least one pixel inside the picture.
            const int x0 = std::clamp(static_cast<int>(std::floor(exposed.left() * sx)), 0, image.width() - 1);
            const int y0 = std::clamp(static_cast<int>(std::floor(exposed.top() * sy)), 0, image.height() - 1);
            const int x1 = std::clamp(static_cast<int>(std::ceil((exposed.right() + 1) * sx)), x0 + 1, image.width());
            const int y1 = std::clamp(static_cast<int>(std::ceil((exposed.bottom() + 1) * sy)), y0 + 1, image.height());
            const QRectF target(x0 / sx, y0 / sy, (x1 - x0) / sx, (y1 - y0) / sy);
            painter.drawImage(target, image, QRectF(x0, y0, x1 - x0, y1 - y0));
        }
    }
    // Runs last, and also over the black area when there is no picture.
    if (overlay_)
        overlay_(painter);
}

// The event belongs to Qt and lives only during the call, so receivers must handle it directly,
// not through a queued connection.
void PictureCanvas::mousePressEvent(QMouseEvent* event)
{
    emit mousePressed(event);
}
void PictureCanvas::mouseMoveEvent(QMouseEvent* event)
{
    emit mouseMoved(event);
}
void PictureCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    emit mouseReleased(event);
}
// Qt's default would call mousePressEvent; with this override the second press arrives only as
// mouseDoubleClicked.
void PictureCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    emit mouseDoubleClicked(event);
}

} // namespace pixmira
