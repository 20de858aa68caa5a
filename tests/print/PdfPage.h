#pragma once
// Test helpers: render a page of a printed PDF with pdftoppm and find where
// things landed on it.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

namespace pixmira::test {

// Page `page` (1-based) of `pdf` rendered at `dpi`; a null image when
// pdftoppm fails.
QImage renderPdfPage(const QString& pdf, int page, int dpi);

// Text of page `page` as pdftotext extracts it.
QString pdfPageText(const QString& pdf, int page);

// Number of pages pdfinfo reports; -1 on failure.
int pdfPageCount(const QString& pdf);

// Bounding box of the pixels within `tolerance` (per channel) of `colour`.
QRect colourBox(const QImage& image, const QColor& colour, int tolerance = 12);

// Bounding box of dark pixels (text), all channels below `threshold`,
// outside `exclude`.
QRect darkBox(const QImage& image, const QRect& exclude = {}, int threshold = 110);

} // namespace pixmira::test
