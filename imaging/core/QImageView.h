#pragma once
// The picture as a QImage and back, for the code that paints on pictures or
// takes them from Qt (the view, burned-in drawings, scale bars, printing,
// the clipboard). Header only: the picture core itself needs no Qt.

#include "imaging/core/Bitmap24.h"

#include <QImage>
#include <cstring>

namespace pixmira {

// A QImage sharing the view's pixels, for painting on the picture. Valid as
// long as the pixels are.
inline QImage wrapAsQImage(PixelView picture)
{
    return QImage(picture.data, picture.width, picture.height, static_cast<qsizetype>(picture.stride),
                  QImage::Format_BGR888);
}

// A read-only QImage sharing the view's pixels.
inline QImage wrapAsQImage(ConstPixelView picture)
{
    return QImage(picture.data, picture.width, picture.height, static_cast<qsizetype>(picture.stride),
                  QImage::Format_BGR888);
}

// A copy of any QImage as a 24-bit picture.
inline Bitmap24 bitmapFromQImage(const QImage& image)
{
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    return Bitmap24::copyOf(ConstPixelView(bgr.constBits(), bgr.width(), bgr.height(), bgr.bytesPerLine()));
}

} // namespace pixmira
