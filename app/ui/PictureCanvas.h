#pragma once
// PictureCanvas: the displayed picture (MainImage) and the paint surface over
// it (pbImage) in one widget. It shows the document's picture stretched to its
// own size, lets the window paint the tool overlay on top, and reports the
// mouse in its own (displayed) coordinates.
//
// Shrunk pictures are scaled smoothly once per picture change and size, and
// kept; enlarged ones are drawn pixel by pixel from the exposed part only, so
// scrolling a large zoom stays cheap.

#include "imaging/core/Bitmap24.h"

#include <QImage>
#include <QWidget>
#include <functional>

namespace pixmira {

class PictureCanvas : public QWidget {
    Q_OBJECT
public:
    explicit PictureCanvas(QWidget* parent = nullptr);

    // The picture to show; it must outlive the canvas or be replaced. Call
    // pictureChanged() after its pixels or size change.
    void setPicture(const Bitmap24* picture);
    void pictureChanged();
    // Only this area of the picture (picture pixels) changed: the shrunk view
    // redoes just the screen rows it covers.
    void pictureAreaChanged(const QRect& area);

    // The current picture already scaled for display (ScaleForDisplay), made
    // elsewhere; kept as the shrunk view if it has the canvas's size.
    void offerScaledPicture(QImage scaled);

    // Paints on top of the picture, in displayed coordinates.
    void setOverlayPainter(std::function<void(QPainter&)> painter);

    // The picture as a QImage sharing the bitmap's pixels (valid until the
    // picture changes).
    QImage pictureImage() const;

signals:
    void mousePressed(QMouseEvent* event);
    void mouseMoved(QMouseEvent* event);
    void mouseReleased(QMouseEvent* event);
    void mouseDoubleClicked(QMouseEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    const Bitmap24* picture_ = nullptr;
    std::function<void(QPainter&)> overlay_;
    QImage scaledCache_;
    quint64 generation_ = 0;
    quint64 cacheGeneration_ = ~0ull;
};

} // namespace pixmira
