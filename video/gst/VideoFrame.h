#pragma once
// One frame of the display path, held as GStreamer delivered it (a sample
// mapped for reading) and seen as a QImage without a copy. The frame stays
// valid as long as any holder keeps it; it is unmapped and released with the
// last holder, on whatever thread that is.

#include "video/gst/GstPtr.h"

#include <QImage>
#include <cstdint>
#include <gst/video/video.h>
#include <memory>

namespace pixmira {

class TVideoFrame {
public:
    // Maps the sample's buffer (BGRx or another format QImage knows);
    // null when it cannot.
    static std::shared_ptr<const TVideoFrame> FromSample(TGstPtr<GstSample> sample, GstClockTime baseTime);
    ~TVideoFrame();
    TVideoFrame(const TVideoFrame&) = delete;
    TVideoFrame& operator=(const TVideoFrame&) = delete;

    // The picture over the mapped buffer (rows with their stride).
    const QImage& Image() const { return image_; }
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    // The frame number of the signal (the source's buffer offset), or -1.
    int64_t Sequence() const { return sequence_; }
    // When the frame was captured, on CLOCK_MONOTONIC in nanoseconds: the
    // source's capture meta when it has one, else the buffer's time in the
    // pipeline clock (the system's monotonic clock); 0 when unknown.
    uint64_t CaptureTimeNs() const { return captureTimeNs_; }
    // When the source pushed the frame into the pipeline (its timestamp on
    // the pipeline clock, CLOCK_MONOTONIC ns); 0 when unknown.
    uint64_t PushTimeNs() const { return pushTimeNs_; }

private:
    TVideoFrame() = default;
    TGstPtr<GstSample> sample_;
    GstVideoFrame frame_{};
    bool mapped_ = false;
    QImage image_;
    int64_t sequence_ = -1;
    uint64_t captureTimeNs_ = 0;
    uint64_t pushTimeNs_ = 0;
};

// Nanoseconds on CLOCK_MONOTONIC now.
uint64_t MonotonicNowNs();

} // namespace pixmira
