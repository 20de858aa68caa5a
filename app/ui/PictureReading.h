#pragma once
// A picture file read and decoded on another thread, with its view scaled
// for the window's fitted view: on that thread when the view's size is known
// by the end of the decoding, or else on the window thread from the rows
// decoded so far.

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

// Decides which thread scales the fitted view; see PictureReading.cpp.
class FittedViewClaim;

// Starts reading at once: with the fitted view's size when the window knows
// it (File > Open), or with the size still to come (the file given at start,
// read while the windows are made).
class PictureReading : public BackgroundTask<ReadPicture> {
public:
    explicit PictureReading(const std::filesystem::path& file, QSize fittedBox = {});
    // For a window that will offer its view's size: the reading thread,
    // done decoding, waits for it rather than leave the scaling to the
    // window thread.
    struct ViewSizeToCome {};
    PictureReading(const std::filesystem::path& file, ViewSizeToCome);
    // A reading still waiting for its view's size is told it will not come.
    ~PictureReading();

    // The fitted view's size once the window knows it: if the decoding ends
    // before finishesScalingWithin() is called, the reading thread scales
    // the view while the window is being shown.
    void offerFittedBox(QSize box);

    // Waits up to `timeout` for the reading, handling no event, and
    // meanwhile scales on this thread the rows decoded so far for the fitted
    // view in `box`, which the other thread would otherwise scale after the
    // decoding. True when the reading is done.
    bool finishesScalingWithin(QSize box, std::chrono::milliseconds timeout);

    // The result as waitWhileWindowsPaint() gives it, with the view begun
    // by finishesScalingWithin() completed; once only.
    ReadPicture result();

private:
    PictureReading(const std::filesystem::path& file, std::shared_ptr<FittedViewClaim> claim,
                   std::shared_ptr<DecodeProgress> progress);
    void scaleFinishedRows(ConstPixelView picture, int finishedRows);

    std::shared_ptr<FittedViewClaim> claim_;
    std::shared_ptr<DecodeProgress> progress_;
    // The view's size as finishesScalingWithin() was given it.
    QSize box_;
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
