#pragma once
// A picture file read and decoded on another thread, with its view scaled
// there for the window's fitted view when the view's size is known.

#include "app/core/PictureDocument.h"
#include "common/ui/BackgroundWork.h"

#include <QImage>
#include <QSize>
#include <filesystem>

namespace pixmira {

// What the reading gives: the file's contents and, for a known view size
// that shrinks the picture, its view at that size.
struct ReadPicture {
    PictureFileContents contents;
    QImage shown;
};

// Starts reading at once. The program starts reading the file it was given
// before its window exists, so without the view's size.
class PictureReading : public BackgroundTask<ReadPicture> {
public:
    explicit PictureReading(const std::filesystem::path& file, QSize fittedBox = {});
};

// The picture scaled for the fitted view in `box`, as the picture canvas
// scales it; null when the view does not shrink it.
QImage FittedView(const Bitmap24& picture, QSize box);

} // namespace pixmira
