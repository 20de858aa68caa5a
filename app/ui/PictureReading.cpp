#include "PictureReading.h"

#include "app/core/ViewLayout.h"

namespace pixmira {

namespace {

// The size of the fitted view of a picture in `box`; empty when the view
// does not shrink the picture, which is then shown as it is.
QSize shrunkFittedSize(int width, int height, QSize box)
{
    if (box.isEmpty() || width <= 0 || height <= 0)
        return {};
    const ViewGeometry g = layoutPicture(width, height, box.width(), box.height(), 1.0, true);
    if (g.width >= width && g.height >= height)
        return {};
    return {g.width, g.height};
}

} // namespace

QImage FittedView(const Bitmap24& picture, QSize box)
{
    const QSize size = shrunkFittedSize(picture.width(), picture.height(), box);
    if (size.isEmpty())
        return {};
    return ScaleForDisplay(picture.view(), size.width(), size.height());
}

void FittedViewClaim::offer(QSize box)
{
    const std::lock_guard guard(lock_);
    if (owner_ == Owner::nobody)
        box_ = box;
    sizeToCome_ = false;
    changed_.notify_all();
}

void FittedViewClaim::stopWaiting()
{
    const std::lock_guard guard(lock_);
    sizeToCome_ = false;
    changed_.notify_all();
}

QSize FittedViewClaim::claimForReading()
{
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return !sizeToCome_ || owner_ != Owner::nobody; });
    if (owner_ != Owner::nobody || box_.isEmpty())
        return {};
    owner_ = Owner::reading;
    return box_;
}

bool FittedViewClaim::claimForWindow()
{
    const std::lock_guard guard(lock_);
    if (owner_ == Owner::reading)
        return false;
    owner_ = Owner::window;
    changed_.notify_all();
    return true;
}

PictureReading::PictureReading(const std::filesystem::path& file, QSize fittedBox)
    : PictureReading(file, std::make_shared<FittedViewClaim>(fittedBox, false), std::make_shared<DecodeProgress>())
{
}

PictureReading::PictureReading(const std::filesystem::path& file, ViewSizeToCome)
    : PictureReading(file, std::make_shared<FittedViewClaim>(QSize(), true), std::make_shared<DecodeProgress>())
{
}

PictureReading::~PictureReading()
{
    // Before the base class waits for the reading thread.
    claim_->stopWaiting();
}

PictureReading::PictureReading(const std::filesystem::path& file, std::shared_ptr<FittedViewClaim> claim,
                               std::shared_ptr<DecodeProgress> progress)
    : BackgroundTask<ReadPicture>([file, claim, progress] {
          const EndsDecodeProgress progressEnd(progress.get());
          ReadPicture read{PictureDocument::ReadPictureFile(file, progress.get()), {}};
          read.shown = FittedView(read.contents.picture, claim->claimForReading());
          return read;
      }),
      claim_(std::move(claim)), progress_(std::move(progress))
{
}

bool PictureReading::finishesScalingWithin(QSize box, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    box_ = box;
    if (box.isEmpty())
        claim_->stopWaiting();
    else if (claim_->claimForWindow())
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
    if (!viewDecided_) {
        viewDecided_ = true;
        const QSize size = shrunkFittedSize(picture.width, picture.height, box);
        if (!size.isEmpty()) {
            scaler_.emplace(picture.width, picture.height, size.width(), size.height());
            view_ = NewDisplayImage(size.width(), size.height());
        }
    }
    if (!scaler_)
        return;
    const int rows = scaler_->rowsWithin(finishedRows);
    scaler_->scaleRows(picture, view_, viewRowsDone_, rows);
    viewRowsDone_ = std::max(viewRowsDone_, rows);
}

ReadPicture PictureReading::result()
{
    claim_->stopWaiting();
    ReadPicture read = waitWhileWindowsPaint();
    if (!read.shown.isNull())
        return read;
    if (scaler_) {
        scaler_->scaleRows(read.contents.picture.view(), view_, viewRowsDone_, view_.height());
        read.shown = std::move(view_);
        scaler_.reset();
    } else if (!viewDecided_ && !box_.isEmpty() && claim_->claimForWindow()) {
        // The decoding ended before the window thread saw a row.
        read.shown = FittedView(read.contents.picture, box_);
    }
    return read;
}

} // namespace pixmira
