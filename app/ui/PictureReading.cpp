#include "PictureReading.h"

#include "app/core/DisplayScaling.h"
#include "app/core/ViewLayout.h"

namespace pixmira {

QImage FittedView(const Bitmap24& picture, QSize box)
{
    if (box.isEmpty() || picture.empty())
        return {};
    const ViewGeometry g = layoutPicture(picture.width(), picture.height(), box.width(), box.height(), 1.0, true);
    if (g.width >= picture.width() && g.height >= picture.height())
        return {};
    return ScaleForDisplay(picture.view(), g.width, g.height);
}

PictureReading::PictureReading(const std::filesystem::path& file, QSize fittedBox)
    : BackgroundTask<ReadPicture>([file, fittedBox] {
          ReadPicture read{PictureDocument::ReadPictureFile(file), {}};
          read.shown = FittedView(read.contents.picture, fittedBox);
          return read;
      })
{
}

} // namespace pixmira
