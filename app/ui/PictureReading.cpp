#include "PictureReading.h"

#include "app/core/ViewLayout.h"

#include <condition_variable>
#include <mutex>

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

// Which thread scales the fitted view. The reading thread does when it
// ends the decoding with a known view size and before the window thread has
// begun; the window thread does when it begins first. A view size still to
// come is waited for by the reading thread, until it is offered or the
// window thread begins.
class FittedViewClaim {
public:
    FittedViewClaim(QSize box, bool sizeToCome) : box_(box), sizeToCome_(sizeToCome) {}
    // A view size known before the window thread waits for the reading.
    void offer(QSize box);
    // No view size will be offered.
    void stopWaiting();
    // The reading thread's claim: the size to scale to, or empty.
    QSize claimForReading();
    // The window thread's claim: false when the reading thread has it.
    bool claimForWindow();

private:
    enum class Owner { nobody, reading, window };
    std::mutex lock_;
    std::condition_variable changed_;
    QSize box_;
    bool sizeToCome_;
    Owner owner_ = Owner::nobody;
};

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
          ReadPicture read{PictureDocument::ReadPictureFile(file, progress.get()), {}};
          read.shown = FittedView(read.contents.picture, claim->claimForReading());
          return read;
      }),
      claim_(std::move(claim)), progress_(std::move(progress))
{
}

void PictureReading::offerFittedBox(QSize box)
{
    claim_->offer(box);
}

bool PictureReading::finishesScalingWithin(QSize box, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    box_ = box;
    if (box.isEmpty())
        claim_->stopWaiting();
    else if (claim_->claimForWindow())
        while (progress_->readNewRows(pictureRowsSeen_, deadline, [&](ConstPixelView picture, int, int finished) {
            scaleFinishedRows(picture, finished);
        })) {
        }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return finishesWithin(std::max(left, std::chrono::milliseconds(0)));
}

void PictureReading::scaleFinishedRows(ConstPixelView picture, int finishedRows)
{
    if (!viewDecided_) {
        viewDecided_ = true;
        const QSize size = shrunkFittedSize(picture.width, picture.height, box_);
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
