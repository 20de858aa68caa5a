#pragma once
// Shrinking the picture for the screen. A fitted 12-megapixel picture is
// shown at a third of its size or less, and a general smooth scaling of the
// whole picture costs more than decoding it; an area average in fixed point,
// spread over the cores, gives the same quality at a third of the time.

#include "imaging/core/Bitmap24.h"

#include <QImage>

namespace pixmira {

// The picture scaled to width x height for display: each screen pixel is
// the mean of the picture area it covers. Enlarging falls back to Qt's
// smooth scaling.
QImage ScaleForDisplay(ConstPixelView source, int width, int height);

// Recomputes rows [firstRow, endRow) of a shrunk picture made by
// ScaleForDisplay, after part of the picture changed; the target keeps its
// size. Nothing happens for a target larger than the picture.
void ScaleRowsForDisplay(ConstPixelView source, QImage& target, int firstRow, int endRow);

} // namespace pixmira
