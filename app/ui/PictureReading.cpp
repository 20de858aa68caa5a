#include "PictureReading.h"

#include "app/core/ViewLayout.h"

namespace pixmira {

namespace {

// The size of the fitted view of a picture in `box`.
QSize fittedSize(int width, int height, QSize box)
{
    const ViewGeometry g = layoutPicture(width, height, box.width(), box.height(), 1.0, true);
    return {g.width, g.height};
}

} // namespace

QImage FittedView(const Bitmap24& picture, QSize box)
{
    if (box.isEmpty() || picture.empty())
        return {};
    const QSize size = fittedSize(picture.width(), picture.height(), box);
    if (size.width() >= picture.width() && size.height() >= picture.height())
        return {};
    return ScaleForDisplay(picture.view(), size.width(), size.height());
}

PictureReading::PictureReading(const std::filesystem::path& file, QSize fittedBox)
    : PictureReading(file, fittedBox, std::make_shared<DecodeProgress>())
{
}

PictureReading::PictureReading(const std::filesystem::path& file, QSize fittedBox,
                               std::shared_ptr<DecodeProgress> progress)
    : BackgroundTask<ReadPicture>([file, fittedBox, progress] {
          const EndsDecodeProgress progressEnd(progress.get());
          ReadPicture read{PictureDocument::ReadPictureFile(file, progress.get()), {}};
          read.shown = FittedView(read.contents.picture, fittedBox);
          return read;
      }),
      progress_(std::move(progress))
{
}

bool PictureReading::finishesScalingWithin(QSize box, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (!box.isEmpty())
        while (progress_->readNewRows(pictureRowsSeen_, deadline, [&](ConstPixelView picture, int, int finished) {
            scaleFinishedRows(picture, box, finished);
        })) {
        }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return finishesWithin(std::max(left, std::chrono::milliseconds(0)));
}

void PictureReading::scaleFinishedRows(ConstPixelView picture, QSize box, int finishedRows)
{
    if (!scaler_) {
        const QSize size = fittedSize(picture.width, picture.height, box);
        scaler_.emplace(picture.width, picture.height, size.width(), size.height());
        // A view the same size as the picture is the picture itself.
        if (scaler_->shrinks() && size != QSize(picture.width, picture.height))
            view_ = NewDisplayImage(size.width(), size.height());
    }
    if (view_.isNull())
        return;
    const int rows = scaler_->rowsWithin(finishedRows);
    scaler_->scaleRows(picture, view_, viewRowsDone_, rows);
    viewRowsDone_ = std::max(viewRowsDone_, rows);
}

ReadPicture PictureReading::result()
{
    ReadPicture read = waitWhileWindowsPaint();
    const Bitmap24& picture = read.contents.picture;
    if (read.shown.isNull() && !view_.isNull() && scaler_) {
        scaler_->scaleRows(picture.view(), view_, viewRowsDone_, view_.height());
        viewRowsDone_ = view_.height();
        read.shown = std::move(view_);
    }
    return read;
}

} // namespace pixmira
