#pragma once
// A picture file read and decoded on another thread, with its view scaled
// for the window's fitted view: there when the view's size is known at the
// start, or on the window thread from the rows decoded so far.

#include "app/core/DisplayScaling.h"
#include "app/core/PictureDocument.h"
#include "common/ui/BackgroundWork.h"
#include "imaging/core/DecodeProgress.h"

#include <QImage>
#include <QSize>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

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

    // Waits up to `timeout` for the reading, handling no event, and
    // meanwhile scales on this thread the rows decoded so far for the fitted
    // view in `box`, which the other thread would otherwise scale after the
    // decoding. True when the reading is done.
    bool finishesScalingWithin(QSize box, std::chrono::milliseconds timeout);

    // The result as waitWhileWindowsPaint() gives it, with the view begun
    // by finishesScalingWithin() completed; once only.
    ReadPicture result();

private:
    PictureReading(const std::filesystem::path& file, QSize fittedBox, std::shared_ptr<DecodeProgress> progress);
    void scaleFinishedRows(ConstPixelView picture, QSize box, int finishedRows);

    std::shared_ptr<DecodeProgress> progress_;
    int pictureRowsSeen_ = 0;
    // Set at the first decoded rows, which give the picture's size. When the
    // fitted view shrinks the picture, the scaler and the view being made,
    // with how many of its rows are done.
    bool viewDecided_ = false;
    std::optional<DisplayScaler> scaler_;
    QImage view_;
    int viewRowsDone_ = 0;
};

// The picture scaled for the fitted view in `box`, as the picture canvas
// scales it; null when the view does not shrink it.
QImage FittedView(const Bitmap24& picture, QSize box);

} // namespace pixmira
