#pragma once
// Shrinking the picture for the screen. A fitted 12-megapixel picture is
// shown at a third of its size or less, and a general smooth scaling of the
// whole picture costs more than decoding it; an area average in fixed point,
// spread over the cores, gives the same quality at a third of the time.

#include "imaging/core/Bitmap24.h"

#include <QImage>
#include <cstdint>
#include <vector>

namespace pixmira {

// The format of the picture's views: the screen's own, so that painting a
// view copies it without converting every pixel.
inline constexpr QImage::Format kDisplayFormat = QImage::Format_RGB32;

// An image of kDisplayFormat for a view, whose memory comes from the
// picture block pool: a view made after another of its size gets the pages
// that one touched, and a large view gets huge pages, so that making a view
// is not mostly page faults.
QImage NewDisplayImage(int width, int height);

// The picture scaled to width x height for display, in kDisplayFormat: each
// screen pixel is the mean of the picture area it covers. Enlarging falls
// back to Qt's smooth scaling.
QImage ScaleForDisplay(ConstPixelView source, int width, int height);

// Recomputes rows [firstRow, endRow) of a shrunk picture made by
// ScaleForDisplay, after part of the picture changed; the target keeps its
// size. Nothing happens for a target larger than the picture.
void ScaleRowsForDisplay(ConstPixelView source, QImage& target, int firstRow, int endRow);

// The shrinking of one picture size to one screen size as ScaleForDisplay
// does it, prepared once for scaling the rows in parts, for example while
// the picture is still being decoded.
class DisplayScaler {
public:
    DisplayScaler(int pictureWidth, int pictureHeight, int width, int height);

    // False when the screen size is empty or enlarges the picture in either
    // direction; then nothing is scaled.
    bool shrinks() const;
    // Rows [firstRow, endRow) of `target` (the screen size, kDisplayFormat)
    // from `source` (the picture size); reads only the picture rows those
    // rows cover.
    void scaleRows(ConstPixelView source, QImage& target, int firstRow, int endRow) const;
    // How many leading screen rows cover only picture rows below
    // `pictureRows`.
    int rowsWithin(int pictureRows) const;

    // The picture pixels one screen pixel covers along one direction, with
    // their shares in 1/65536.
    struct Span {
        int first = 0;
        std::vector<uint32_t> weights;
    };

private:
    int pictureWidth_;
    int pictureHeight_;
    int width_;
    int height_;
    std::vector<Span> rows_;
    std::vector<Span> columns_;
    std::vector<uint32_t> columnWeights_;
    std::size_t taps_ = 1;
};

} // namespace pixmira
