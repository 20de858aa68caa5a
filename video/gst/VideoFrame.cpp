/*
 * Turns a GStreamer sample into a picture that is read in place. FromSample picks a QImage format
 * from the caps, maps the buffer and lays the QImage over the mapped rows, then reads the frame
 * number and times from the buffer. A sample it cannot show gives null. The mapping and the sample
 * last as long as the frame object, whose destructor undoes them in order.
 */
#include "video/gst/VideoFrame.h"

#include <ctime>

namespace pixmira {

namespace {

QImage::Format imageFormatOf(GstVideoFormat format)
{
    switch (format) {
    case GST_VIDEO_FORMAT_BGRx:
    case GST_VIDEO_FORMAT_BGRA:
        return QImage::Format_RGB32; // B, G, R, x in memory on little-endian machines
    case GST_VIDEO_FORMAT_RGBx:
        return QImage::Format_RGBX8888;
    case GST_VIDEO_FORMAT_RGB:
        return QImage::Format_RGB888;
    case GST_VIDEO_FORMAT_BGR:
        return QImage::Format_BGR888;
    case GST_VIDEO_FORMAT_GRAY8:
        return QImage::Format_Grayscale8;
    default:
        return QImage::Format_Invalid;
    }
}

} // namespace

uint64_t MonotonicNowNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000ull + static_cast<uint64_t>(t.tv_nsec);
}

std::shared_ptr<const TVideoFrame> TVideoFrame::FromSample(TGstPtr<GstSample> sample, GstClockTime baseTime)
{
    if (!sample)
        return nullptr;
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample.get());
    GstBuffer* buffer = gst_sample_get_buffer(sample.get());
    if (caps == nullptr || buffer == nullptr || !gst_video_info_from_caps(&info, caps))
        return nullptr;
    const QImage::Format format = imageFormatOf(GST_VIDEO_INFO_FORMAT(&info));
    if (format == QImage::Format_Invalid)
        return nullptr;
    // The frame exists before the mapping because the mapping is written into it. If mapping
    // fails, mapped_ is still false and the destructor skips the unmap.
    std::shared_ptr<TVideoFrame> frame(new TVideoFrame);
    if (!gst_video_frame_map(&frame->frame_, &info, buffer, GST_MAP_READ))
        return nullptr;
    frame->mapped_ = true;
    frame->sample_ = std::move(sample);
    // The rows keep GStreamer's stride; QImage reads them in place.
    frame->image_ = QImage(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame->frame_, 0)),
                           GST_VIDEO_FRAME_WIDTH(&frame->frame_), GST_VIDEO_FRAME_HEIGHT(&frame->frame_),
                           GST_VIDEO_FRAME_PLANE_STRIDE(&frame->frame_, 0), format);
    if (GST_BUFFER_OFFSET_IS_VALID(buffer))
        frame->sequence_ = static_cast<int64_t>(GST_BUFFER_OFFSET(buffer));
    // The buffer's timestamp counts from the base time: base 5000000000 plus timestamp 40000000
    // gives 5040000000 on the clock.
    if (GST_BUFFER_PTS_IS_VALID(buffer) && GST_CLOCK_TIME_IS_VALID(baseTime))
        frame->pushTimeNs_ = GST_BUFFER_PTS(buffer) + baseTime;
    static GstCaps* captureCaps = gst_caps_new_empty_simple("timestamp/x-pixmira-capture");
    if (GstReferenceTimestampMeta* meta = gst_buffer_get_reference_timestamp_meta(buffer, captureCaps))
        frame->captureTimeNs_ = meta->timestamp;
    else
        frame->captureTimeNs_ = frame->pushTimeNs_;
    return frame;
}

TVideoFrame::~TVideoFrame()
{
    // The image points into the mapping, so it goes before the unmap; sample_ is released after
    // this body.
    image_ = QImage();
    if (mapped_)
        gst_video_frame_unmap(&frame_);
}

} // namespace pixmira
