// Building, running and tearing down the capture pipeline; capture to file;
// the frames and messages that come from GStreamer's threads.
#include "video/gst/CapsModes.h"
#include "video/gst/CaptureFile.h"
#include "video/gst/CaptureGraph.h"
#include "video/gst/CompressorState.h"
#include "video/gst/GstSetup.h"
#include "video/gst/SimVideoSource.h"

#include <QMetaObject>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <gst/app/gstappsink.h>
#include <unistd.h>

namespace pixmira {

// What the streaming threads share with the graph. The graph keeps it alive;
// the callbacks reach it through a holder that dies with the pipeline.
struct TCaptureGraph::TSinkContext {
    // Raw back pointer, set once in the TCaptureGraph constructor. The callbacks use it to queue
    // calls onto the graph's own thread, not to touch the graph's members directly.
    TCaptureGraph* graph = nullptr;
    // Guards the fields of this struct that both sides write. bitmapRequested is atomic and graph
    // is fixed after construction, so neither needs it.
    std::mutex mutex;
    std::shared_ptr<const TVideoFrame> latest;
    bool fresh = false;         // latest has not been taken yet
    bool signalPending = false; // a FrameReady is on its way
    TDisplayCounters counters;
    // Sequence number of the last displayed frame that had one; -1 means there is nothing to
    // compare with yet, so the next frame cannot count as a gap.
    int64_t lastSequence = -1;
    std::atomic<bool> bitmapRequested{false};
    // The one sample set aside for a bitmap request; onGrabbedSample moves it out again.
    TGstPtr<GstSample> grabbed;
    std::string lastError; // the newest error GStreamer reported, for messages
    uint32_t lastErrorCode = 0;
    // Capture.
    std::condition_variable eosArrived;
    // Set by onFileSinkEvent when the end of stream arrives at the file sink, cleared by
    // StartCapture. stopCaptureNow waits on it and captureDrained checks it.
    bool eos = false;
    // Counts the buffers that leave the capture queue, not those that enter it, so frames still
    // waiting there are not included.
    int64_t captured = 0;
    int64_t captureGaps = 0;
    int64_t captureLastSequence = -1;
};

namespace {

// How long the window waits for the pipeline to reach a state.
constexpr GstClockTime kStateChangeWait = 500 * GST_MSECOND;
// How long the file's end may take to reach the file when a capture is
// stopped, and when the graph goes away under a running capture.
constexpr std::chrono::milliseconds kDrainWait{10000};
constexpr std::chrono::milliseconds kForcedDrainWait{1000};

using Holder = std::shared_ptr<TCaptureGraph::TSinkContext>;

// Destroy notify for the heap-allocated Holder given to each callback. It drops one share only:
// the context itself goes when the graph and the remaining holders have let go of it.
void deleteHolder(gpointer data)
{
    delete static_cast<Holder*>(data);
}

// Gives an empty pointer when the factory is not installed, so the result has to be tested before
// use.
TGstPtr<GstElement> make(const char* factory, const char* name)
{
    return AdoptFloating(gst_element_factory_make(factory, name));
}

// Turns an error message into "source: text", with the debug string on a second line when there is
// one, and puts the error's number in code. With no GError the text is "unknown error" and the
// code kCodeFail.
std::string errorDetail(GstMessage* message, uint32_t& code)
{
    GError* error = nullptr;
    gchar* debug = nullptr;
    // The parse call hands out copies of both the error and the debug string; they belong to this
    // function and are freed below.
    gst_message_parse_error(message, &error, &debug);
    std::string text = error ? error->message : "unknown error";
    code = error ? static_cast<uint32_t>(error->code) : kCodeFail;
    if (debug != nullptr)
        text += std::string("\n") + debug;
    if (GST_MESSAGE_SRC(message) != nullptr)
        text = std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))) + ": " + text;
    if (error)
        g_error_free(error);
    g_free(debug);
    return text;
}

} // namespace

// ------------------------------------------------------ streaming threads ---

GstFlowReturn TCaptureGraph::onDisplaySample(GstAppSink* sink, gpointer data)
{
    // The user data is a pointer to a shared_ptr, hence the double dereference. The holder keeps
    // the context alive for as long as the sink can still call.
    TSinkContext& ctx = **static_cast<Holder*>(data);
    TGstPtr<GstSample> sample(gst_app_sink_pull_sample(sink));
    // No sample comes when the sink is stopped or at its end of stream. That is not an error for
    // the stream, so the flow result stays OK.
    if (!sample)
        return GST_FLOW_OK;
    auto frame = TVideoFrame::FromSample(std::move(sample), gst_element_get_base_time(GST_ELEMENT(sink)));
    if (!frame)
        return GST_FLOW_OK;
    bool post = false;
    {
        std::lock_guard lock(ctx.mutex);
        ++ctx.counters.Frames;
        // The previous frame was never fetched through LatestFrame, so this one overwrites it
        // unseen.
        if (ctx.fresh)
            ++ctx.counters.Replaced;
        const int64_t sequence = frame->Sequence();
        // Numbers missing between two frames are frames that did not get here: after 10, a frame
        // numbered 13 adds 13 - 10 - 1 = 2. A number that stays the same or goes back adds nothing
        // and becomes the new reference.
        if (sequence >= 0 && ctx.lastSequence >= 0 && sequence > ctx.lastSequence + 1)
            ctx.counters.SignalGaps += sequence - ctx.lastSequence - 1;
        if (sequence >= 0)
            ctx.lastSequence = sequence;
        ctx.latest = std::move(frame);
        ctx.fresh = true;
        // At most one frameArrived is queued at a time. When the window is slow, further frames
        // just replace latest instead of filling the event queue with calls.
        post = !ctx.signalPending;
        ctx.signalPending = true;
    }
    if (post) {
        // Posting happens after the lock is released. With the graph as context object, Qt runs
        // the lambda on the graph's thread and discards it if the graph is destroyed first.
        TCaptureGraph* graph = ctx.graph;
        QMetaObject::invokeMethod(
            graph, [graph] { graph->frameArrived(); }, Qt::QueuedConnection);
    }
    return GST_FLOW_OK;
}

// Runs on the grabber branch's streaming thread for each sample that reaches its sink. It keeps a
// sample only when a bitmap was asked for, but announces OnFrameRendered either way.
GstFlowReturn TCaptureGraph::onGrabberSample(GstAppSink* sink, gpointer data)
{
    TSinkContext& ctx = **static_cast<Holder*>(data);
    TGstPtr<GstSample> sample(gst_app_sink_pull_sample(sink));
    if (!sample)
        return GST_FLOW_OK;
    TCaptureGraph* graph = ctx.graph;
    // Reading and clearing in one atomic step makes one request yield one bitmap. Several requests
    // made before the next sample merge into one.
    if (ctx.bitmapRequested.exchange(false)) {
        {
            std::lock_guard lock(ctx.mutex);
            ctx.grabbed = std::move(sample);
        }
        QMetaObject::invokeMethod(
            graph, [graph] { graph->onGrabbedSample(); }, Qt::QueuedConnection);
    }
    QMetaObject::invokeMethod(
        graph, [graph] { emit graph->OnFrameRendered(); }, Qt::QueuedConnection);
    return GST_FLOW_OK;
}

namespace {

// Probe on the source pad of the capture queue. It counts the buffers on their way to the file and
// works out missing frames from the buffer offsets, which serve as sequence numbers here.
GstPadProbeReturn onCaptureBuffer(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    TCaptureGraph::TSinkContext& ctx = **static_cast<Holder*>(data);
    if (GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info)) {
        std::lock_guard lock(ctx.mutex);
        ++ctx.captured;
        if (GST_BUFFER_OFFSET_IS_VALID(buffer)) {
            const auto sequence = static_cast<int64_t>(GST_BUFFER_OFFSET(buffer));
            // Same reckoning as for the display: offset 8 after offset 5 adds 2. Buffers without a
            // valid offset are counted as captured but leave the gap reckoning alone.
            if (ctx.captureLastSequence >= 0 && sequence > ctx.captureLastSequence + 1)
                ctx.captureGaps += sequence - ctx.captureLastSequence - 1;
            ctx.captureLastSequence = sequence;
        }
    }
    // The probe only observes; OK lets the buffer pass on unchanged.
    return GST_PAD_PROBE_OK;
}

} // namespace

// Watches for the end of stream at the file sink's input. It serves both ways of stopping: the
// condition variable wakes a blocked stopCaptureNow, and the queued call lets captureDrained
// finish a stop that runs alongside the window.
GstPadProbeReturn TCaptureGraph::onFileSinkEvent(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    TSinkContext& ctx = **static_cast<Holder*>(data);
    if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info); event != nullptr && GST_EVENT_TYPE(event) == GST_EVENT_EOS) {
        {
            std::lock_guard lock(ctx.mutex);
            // Set under the mutex so that a waiter cannot check the flag, miss the change and then
            // sleep through the notification.
            ctx.eos = true;
            ctx.eosArrived.notify_all();
        }
        TCaptureGraph* graph = ctx.graph;
        QMetaObject::invokeMethod(
            graph, [graph] { graph->captureDrained(); }, Qt::QueuedConnection);
    }
    return GST_PAD_PROBE_OK;
}

TCaptureGraph::TCaptureGraph(QObject* parent)
    : QObject(parent), tuning_(NoTuning()), sink_(std::make_shared<TSinkContext>())
{
    // Has to be set before a pipeline exists, since the callbacks use it without a check.
    sink_->graph = this;
    // GStreamer starts with the first build or device list, not with every
    // graph made (the program makes its graphs with its windows at start).
    qRegisterMetaType<TCaptureProgress>();
    // Registered so that these types can travel as arguments of queued signals.
    qRegisterMetaType<TCaptureMessage>();
    // Ten ticks a second while a capture runs; this is also how finely the time limit is checked.
    progressTimer_.setInterval(100);
    connect(&progressTimer_, &QTimer::timeout, this, &TCaptureGraph::onProgressTimer);
    // One shot per stop: beginDrain starts it, endCapture stops it.
    drainTimer_.setSingleShot(true);
    drainTimer_.setInterval(kDrainWait);
    connect(&drainTimer_, &QTimer::timeout, this, &TCaptureGraph::onDrainTimeout);
}

TCaptureGraph::~TCaptureGraph()
{
    progressTimer_.stop();
    // The streaming threads end with the pipeline's NULL state, before
    // anything they touch goes.
    stopCaptureNow();
    // Takes the pipeline to NULL and removes the bus handler while sink_ and the other members
    // still exist.
    releaseAll();
}

GstBusSyncReply TCaptureGraph::busSyncHandler(GstBus*, GstMessage* posted, gpointer data)
{
    // A handler that drops a message owns it. Every message holds its source,
    // and the pipeline's own messages hold the pipeline: one left unreleased
    // keeps the whole pipeline, its threads and its devices' descriptors.
    TGstPtr<GstMessage> owned(posted);
    GstMessage* message = owned.get();
    TSinkContext& ctx = **static_cast<Holder*>(data);
    // Only errors are passed on; other messages are released with owned when the function returns.
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        uint32_t code = 0;
        const std::string detail = errorDetail(message, code);
        {
            std::lock_guard lock(ctx.mutex);
            // Recorded here, on the posting thread, so that lastStreamingError can give the reason
            // right after a failed state change, before the event queue has had a turn.
            ctx.lastError = detail;
            ctx.lastErrorCode = code;
        }
        // The queued call outlives this function, so it gets its own reference to the message,
        // released when the lambda is destroyed, whether or not it ran.
        std::shared_ptr<GstMessage> shared(gst_message_ref(message), gst_message_unref);
        TCaptureGraph* graph = ctx.graph;
        QMetaObject::invokeMethod(
            graph, [graph, shared] { graph->onBusMessage(shared.get()); }, Qt::QueuedConnection);
    }
    // Nobody pops the bus: everything is handled here or not at all.
    return GST_BUS_DROP;
}

// The code falls back to kCodeFail when no number was recorded, so a failure is not reported with
// code 0.
TCaptureGraph::TStreamingError TCaptureGraph::lastStreamingError() const
{
    std::lock_guard lock(sink_->mutex);
    return {sink_->lastErrorCode ? sink_->lastErrorCode : kCodeFail, sink_->lastError};
}

void TCaptureGraph::frameArrived()
{
    {
        std::lock_guard lock(sink_->mutex);
        // Cleared before FreeReady's listeners run: a frame that arrives while they draw then
        // posts a new call instead of being left unannounced.
        sink_->signalPending = false;
    }
    // A frame did arrive, so the last automatic restart worked and the next failure may try one
    // again.
    restartedWithoutFrame_ = false;
    emit FrameReady();
}

// Hands out the newest frame and marks it as taken, which is what keeps the next frame from being
// counted as Replaced. The pointer is empty before the first frame and after clearFrames; calling
// twice returns the same frame if no new one came.
std::shared_ptr<const TVideoFrame> TCaptureGraph::LatestFrame() const
{
    std::lock_guard lock(sink_->mutex);
    sink_->fresh = false;
    return sink_->latest;
}

TDisplayCounters TCaptureGraph::DisplayCounters() const
{
    std::lock_guard lock(sink_->mutex);
    return sink_->counters;
}

// Forgets the frame and the sequence reference, so that a new run neither shows an old picture nor
// counts the jump in numbering as lost frames. The counters are kept, as is signalPending, which a
// call already queued will still clear.
void TCaptureGraph::clearFrames()
{
    std::lock_guard lock(sink_->mutex);
    sink_->latest.reset();
    sink_->fresh = false;
    sink_->lastSequence = -1;
}

// Only sets a flag; the next sample on the grabber branch answers it through OnBitmapGrabbed.
// Without that branch, which needs WantBitmaps, the request stays pending.
void TCaptureGraph::RequestBitmap()
{
    sink_->bitmapRequested = true;
}

// Runs on the graph's thread after onGrabberSample has set a sample aside. It converts the sample
// to BGRx, then to the depth in BitmapPixelFormat, and emits the image. A failed conversion ends
// quietly with no signal.
void TCaptureGraph::onGrabbedSample()
{
    TGstPtr<GstSample> sample;
    {
        std::lock_guard lock(sink_->mutex);
        // Moved out under the lock, so the conversion, which may take up to its 5 second limit,
        // runs without holding up the streaming threads.
        sample = std::move(sink_->grabbed);
    }
    if (!sample)
        return;
    TGstPtr<GstCaps> bgrx(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr));
    GError* error = nullptr;
    TGstPtr<GstSample> converted(gst_video_convert_sample(sample.get(), bgrx.get(), 5 * GST_SECOND, &error));
    if (error != nullptr)
        g_error_free(error);
    if (!converted)
        return;
    const auto frame = TVideoFrame::FromSample(std::move(converted), GST_CLOCK_TIME_NONE);
    if (!frame)
        return;
    // A deep copy, so the image given to listeners does not depend on the frame, which goes at the
    // end of this function.
    QImage image = frame->Image().copy();
    switch (BitmapPixelFormat) {
    case TBitmapPixelFormat::Bits1:
        image = image.convertToFormat(QImage::Format_Mono);
        break;
    case TBitmapPixelFormat::Bits4:
    // QImage has no 4-bit format, so 4 bits share the 8-bit indexed one.
    case TBitmapPixelFormat::Bits8:
        image = image.convertToFormat(QImage::Format_Indexed8);
        break;
    case TBitmapPixelFormat::Bits15:
        image = image.convertToFormat(QImage::Format_RGB555);
        break;
    case TBitmapPixelFormat::Bits16:
        image = image.convertToFormat(QImage::Format_RGB16);
        break;
    case TBitmapPixelFormat::Bits24:
    case TBitmapPixelFormat::Custom:
        image = image.convertToFormat(QImage::Format_BGR888);
        break;
    case TBitmapPixelFormat::Bits32:
    // The image stays in the 32-bit form it already has.
    case TBitmapPixelFormat::Device:
        break;
    }
    emit OnBitmapGrabbed(image);
}

// ------------------------------------------------------------- building ---

void TCaptureGraph::installBusHandler()
{
    TGstPtr<GstBus> bus(gst_pipeline_get_bus(GST_PIPELINE(pipeline_.get())));
    if (!bus)
        raise(TCaptureText::CantSetFilterGraph, kCodeFail);
    gst_bus_set_sync_handler(bus.get(), busSyncHandler, new Holder(sink_), deleteHolder);
}

void TCaptureGraph::removeBusHandler()
{
    if (!pipeline_)
        return;
    TGstPtr<GstBus> bus(gst_pipeline_get_bus(GST_PIPELINE(pipeline_.get())));
    if (!bus)
        return;
    // A message queued on the bus from now on would hold its source, and the
    // pipeline holds the bus: a flushing bus drops them as they come.
    gst_bus_set_flushing(bus.get(), TRUE);
    // Replacing the handler with none also frees its Holder.
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
}

// Creates the pipeline with its sources and reads their modes; BuildGraph adds the rest later. On
// failure everything made so far is released, so the graph is back in its empty state rather than
// half built.
bool TCaptureGraph::BuildCaptureFilters()
{
    try {
        buildFilters();
        computeDialogs();
        return true;
    } catch (const EVideoCaptureError&) {
        releaseAll();
        return false;
    }
}

void TCaptureGraph::buildFilters()
{
    // A second call starts from nothing: a running preview or capture is stopped and the old
    // sources are let go first.
    releaseAll();
    if (!EnsureGStreamer()) {
        report(TCaptureText::CantInitGraphBuilder, kCodeFail);
        throw EVideoCaptureError();
    }
    if (videoDevice_) {
        videoSource_ = AdoptFloating(videoDevice_->CreateElement("VideoSource"));
        if (!videoSource_)
            raise(TCaptureText::CantCreateVideoFilter, kCodeFail,
                  "No GStreamer element for the device \"" + videoDevice_->DisplayName + "\"");
    }
    pipeline_ = AdoptFloating(gst_pipeline_new("CaptureGraph"));
    if (!pipeline_)
        raise(TCaptureText::CantInitGraph, kCodeFail);
    // Installed before the sources are added and opened, so that errors from queryModes are
    // already recorded.
    installBusHandler();
    if (videoSource_) {
        if (!gst_bin_add(GST_BIN(pipeline_.get()), videoSource_.get()))
            raise(TCaptureText::CantAddVideoFilter, kCodeFail);
        if (videoDevice_->Api == "v4l2" && !videoDevice_->Path.empty())
            tuning_ = OpenNodeTuning(videoDevice_->Path);
        else if (videoDevice_->Api == kSimDeviceApi)
            tuning_ = OpenSimulatedTuning(videoDevice_->Path);
        else
            tuning_ = NoTuning();
        queryModes();
    }
    // Audio trouble at this point is mostly reported rather than raised: without an audio element
    // the video source stays usable, but BuildGraph then refuses to build while WantAudio is set,
    // except for a DV source with WantDVAudio.
    if (WantAudio && audioDevice_) {
        audioSource_ = AdoptFloating(audioDevice_->CreateElement("AudioSource"));
        if (!audioSource_) {
            report(TCaptureText::CantCreateAudioFilter, kCodeFail);
        } else {
            if (!gst_bin_add(GST_BIN(pipeline_.get()), audioSource_.get()))
                raise(TCaptureText::CantAddAudioFilter, kCodeFail);
            TGstPtr<GstPad> pad(gst_element_get_static_pad(audioSource_.get(), "src"));
            TGstPtr<GstCaps> caps(pad ? gst_pad_query_caps(pad.get(), nullptr) : nullptr);
            audioModes_ = AudioModesFromCaps(caps.get());
            if (audioModes_.empty())
                report(TCaptureText::CantFindAudioStreamConfig, kCodeNoInterface);
            else
                currentAudioMode_ = audioModes_.front();
        }
    }
}

// Swaps the video source for a new element of the same device. It does nothing once the graph is
// built, because the source is then linked into it. The new element is made first, so if that
// fails the old one stays in place.
void TCaptureGraph::renewSource()
{
    sourceStale_ = false;
    if (!videoSource_ || !videoDevice_ || built_)
        return;
    TGstPtr<GstElement> fresh = AdoptFloating(videoDevice_->CreateElement("VideoSource"));
    if (!fresh)
        return;
    // GStreamer wants an element in NULL before its last reference goes; this also closes the
    // device before the new element opens it.
    gst_element_set_state(videoSource_.get(), GST_STATE_NULL);
    if (GST_OBJECT_PARENT(videoSource_.get()) == GST_OBJECT(pipeline_.get()))
        gst_bin_remove(GST_BIN(pipeline_.get()), videoSource_.get());
    videoSource_ = std::move(fresh);
    gst_bin_add(GST_BIN(pipeline_.get()), videoSource_.get());
}

// Fills videoModes_ from what the device offers and picks the current mode. The source is opened
// just for the question and closed again, so this must not run while the source is streaming. On
// failure the list is empty and there is no current mode.
void TCaptureGraph::queryModes()
{
    if (sourceStale_)
        renewSource();
    videoModes_.clear();
    currentVideoMode_.reset();
    {
        std::lock_guard lock(sink_->mutex);
        sink_->lastError.clear();
    }
    // Devices answer for their formats once they are open.
    if (gst_element_set_state(videoSource_.get(), GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(videoSource_.get(), GST_STATE_NULL);
        const TStreamingError error = lastStreamingError();
        report(TCaptureText::CantFindVideoStreamConfig, error.Code, error.Detail);
        return;
    }
    TGstPtr<GstPad> pad(gst_element_get_static_pad(videoSource_.get(), "src"));
    TGstPtr<GstCaps> caps(pad ? gst_pad_query_caps(pad.get(), nullptr) : nullptr);
    // Back to NULL, so the device is not held open between the question and the preview.
    gst_element_set_state(videoSource_.get(), GST_STATE_NULL);
    videoModes_ = ModesFromCaps(caps.get());
    if (videoModes_.empty()) {
        report(TCaptureText::CantFindVideoStreamConfig, kCodeNoInterface, "The device reports no video format.");
        return;
    }
    // The device's own format is the current mode when it is one of them.
    currentVideoMode_ = videoModes_.front();
    if (const auto format = tuning_->GetFormat()) {
        for (const TVideoMode& mode : videoModes_)
            if (mode.SameFormat(*format)) {
                // The first matching entry wins. Its rate is replaced by the one the device runs
                // at, if known: an entry listed with 30 becomes 25 when the device reports 25.
                currentVideoMode_ = mode;
                if (format->FrameRate > 0)
                    currentVideoMode_->FrameRate = format->FrameRate;
                break;
            }
    }
}

// Returns whether the graph stands afterwards: true at once if it is already built, false without
// a video source or with wanted audio missing. It links the elements but does not start them.
bool TCaptureGraph::BuildGraph()
{
    if (built_ || !videoSource_)
        return built_;
    if (WantAudio && !audioSource_ && !(IsDVSource() && WantDVAudio))
        return built_;
    if (sourceStale_)
        renewSource();
    try {
        buildPipeline();
    } catch (const EVideoCaptureError&) {
        built_ = true; // so that the tear-down removes what was added
        TearDownGraph();
        return false;
    }
    computeDialogs();
    built_ = true;
    return true;
}

// The rate to force on the source, or nothing, in which case buildPipeline falls back to the
// mode's own rate. With a range of 5 to 30, a setting of 30 passes and 60 is reported and ignored.
// The 1e-6 margin lets rates that differ only by rounding through.
std::optional<double> TCaptureGraph::appliedFrameRate()
{
    if (!UseFrameRate)
        return std::nullopt;
    // The rate must be one the device delivers for the mode.
    const bool fits = currentVideoMode_ && currentVideoMode_->MaxFrameRate > 0 &&
                      frameRate_ >= currentVideoMode_->MinFrameRate - 1e-6 &&
                      frameRate_ <= currentVideoMode_->MaxFrameRate + 1e-6;
    if (fits)
        return frameRate_;
    report(TCaptureText::CantSetPreviewFrameRate, kCodeFail,
           "The device does not deliver " + std::to_string(frameRate_) + " frames per second in this mode.");
    report(TCaptureText::CantSetCaptureFrameRate);
    return std::nullopt;
}

// Lays out source, format filter and, if needed, a tee that feeds the capture, grabber and preview
// branches. Errors leave by exception, with elements already added; BuildGraph then tears those
// down.
void TCaptureGraph::buildPipeline()
{
    GstBin* bin = GST_BIN(pipeline_.get());
    // Tests the element before adding it, so a missing factory and a refused add give the same
    // false.
    auto add = [bin](TGstPtr<GstElement>& element) { return element && gst_bin_add(bin, element.get()); };

    if (WantCapture) {
        // The name and the free space are checked before elements are added. The file itself is
        // not prepared until StartCapture.
        const std::string file = UseTempFile ? TempCaptureFileName : CaptureFileName;
        if (file.empty()) {
            report(TCaptureText::CaptureFileNameRequired);
            throw EVideoCaptureError();
        }
        if (DoPreallocFile && !CaptureSpaceAvailable(file, PreallocFileSize)) {
            report(TCaptureText::CantAllocateCaptureFile, CodeOfErrno(ENOSPC),
                   "Not enough free space for " + std::to_string(PreallocFileSize) + " MB at " + file);
            throw EVideoCaptureError();
        }
    }

    // The mode, or the full PAL size in RGB24 when SetCapMode asks for it
    // (as far as the device has that mode).
    TVideoMode mode = currentVideoMode_.value_or(TVideoMode{});
    if (SetCapMode) {
        TVideoMode forced = mode;
        forced.SubType = MEDIASUBTYPE_RGB24;
        forced.Width = 720;
        forced.Height = 576;
        forced.BitCount = 24;
        forced.FrameRate = 25;
        // SetCapMode is a wish: if no listed mode matches 720 x 576 in RGB24, the current mode
        // stays in force.
        if (std::any_of(videoModes_.begin(), videoModes_.end(), [&](const auto& m) { return m.SameFormat(forced); }))
            mode = forced;
    }
    const std::optional<double> forcedRate = appliedFrameRate();
    TGstPtr<GstElement> filter = make("capsfilter", "VCapFilter");
    if (!add(filter))
        raise(TCaptureText::CantRenderVideoCapture, kCodeFail);
    if (GstCaps* caps = CapsForMode(mode, forcedRate.value_or(mode.FrameRate))) {
        g_object_set(filter.get(), "caps", caps, nullptr);
        // The property holds its own reference to the caps, so the one from CapsForMode is given
        // back here.
        gst_caps_unref(caps);
    }
    if (!gst_element_link(videoSource_.get(), filter.get()))
        raise(TCaptureText::CantRenderVideoCapture, kCodeFail, "The source does not link to its format filter.");
    GstElement* from = filter.get();

    TGstPtr<GstElement> tee;
    // Preview alone needs no tee and hangs directly on the filter.
    if (WantCapture || UseSmartTee || WantBitmaps) {
        tee = make("tee", "MySmartTee");
        if (!add(tee) || !gst_element_link(from, tee.get()))
            raise(TCaptureText::CantAddSmartTee, kCodeFail);
        // Lets the tee run even with no branch attached, as when the grabber branch could not be
        // installed and nothing else is wanted; otherwise the source would stop with a not-linked
        // error.
        g_object_set(tee.get(), "allow-not-linked", TRUE, nullptr);
        from = tee.get();
    }
    // The capture branch comes before the audio, because linkAudio connects to captureMux_, which
    // is set there.
    if (WantCapture)
        linkCaptureBranch(tee.get());
    if (audioSource_)
        linkAudio();
    if (WantBitmaps)
        linkGrabberBranch(tee.get());
    if (WantPreview) {
        linkPreviewBranch(from);
    } else if (!WantCapture && !WantBitmaps) {
        // Nothing takes the frames; the pipeline still needs a sink to run.
        TGstPtr<GstElement> sink = make("fakesink", "NullRenderer");
        if (!add(sink) || !gst_element_link(from, sink.get()))
            raise(TCaptureText::CantRenderPreview, kCodeFail);
    }
}

// Builds valve, queue, converter, optional compressor, AVI multiplexer and file sink. The valve
// runs with the pipeline and drops frames; the elements behind it have their state locked, so they
// stay idle until StartCapture brings them up and opens the valve.
void TCaptureGraph::linkCaptureBranch(GstElement* tee)
{
    GstBin* bin = GST_BIN(pipeline_.get());
    TGstPtr<GstElement> valve = make("valve", "CaptureValve");
    TGstPtr<GstElement> queue = make("queue", "CaptureQueue");
    TGstPtr<GstElement> convert = make("videoconvert", "CaptureConvert");
    TGstPtr<GstElement> mux = make("avimux", "MyAviMux");
    // A preallocated file is already open, so the sink gets its descriptor; otherwise filesink
    // opens the file by name. StartCapture sets either one.
    TGstPtr<GstElement> sink = DoPreallocFile ? make("fdsink", "MyFileSink") : make("filesink", "MyFileSink");
    if (!valve || !queue || !convert || !mux || !sink)
        raise(TCaptureText::CantSetCaptureFile, kCodeFail, "An element of the capture path is missing.");
    g_object_set(valve.get(), "drop", TRUE, nullptr);
    // Only the time limit applies, since 0 switches the other two off: up to 2 seconds of video
    // can wait while the disk or compressor is slow.
    g_object_set(queue.get(), "max-size-buffers", 0, "max-size-bytes", 0, "max-size-time",
                 static_cast<guint64>(2 * GST_SECOND), nullptr);
    // Without this the sink's change to PLAYING would wait for a first buffer, while the valve in
    // front is still closed.
    if (!DoPreallocFile)
        g_object_set(sink.get(), "async", FALSE, nullptr);
    TGstPtr<GstElement> compressor;
    if (videoCompressor_) {
        compressor = AdoptFloating(videoCompressor_->CreateElement("MyVideoCompressor"));
        if (!compressor)
            raise(TCaptureText::CantRenderVideoCapture, kCodeFail, "The video compressor cannot be created.");
        ApplyCompressorState(compressor.get(), compressorState_);
    }
    std::vector<GstElement*> chain = {queue.get(), convert.get()};
    if (compressor)
        chain.push_back(compressor.get());
    chain.push_back(mux.get());
    chain.push_back(sink.get());
    gst_bin_add(bin, valve.get());
    for (GstElement* e : chain) {
        gst_bin_add(bin, e);
        // Everything after the valve waits for StartCapture.
        gst_element_set_locked_state(e, TRUE);
        // An own reference in stream order: captureBranchToState walks this list, and
        // TearDownGraph needs it because the pipeline's state changes pass locked elements by.
        captureBranch_.push_back(Ref(e));
    }
    if (!gst_element_link(tee, valve.get()) || !gst_element_link(valve.get(), queue.get()))
        raise(TCaptureText::CantSetCaptureFile, kCodeFail);
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        if (!gst_element_link(chain[i], chain[i + 1]))
            raise(TCaptureText::CantRenderVideoCapture, kCodeFail,
                  std::string("Cannot link ") + GST_OBJECT_NAME(chain[i]) + " to " + GST_OBJECT_NAME(chain[i + 1]));
    // Plain pointers that own nothing. They are valid while the elements sit in the pipeline, and
    // TearDownGraph resets them.
    captureValve_ = valve.get();
    captureMux_ = mux.get();
    captureSink_ = sink.get();
    captureQueue_ = queue.get();
    // Null when no compressor is chosen.
    videoCompressorElement_ = compressor.get();
    TGstPtr<GstPad> queuePad(gst_element_get_static_pad(queue.get(), "src"));
    // Placed behind the queue, so a frame counts only when it goes on to the converter. The pad
    // frees its Holder with the probe.
    gst_pad_add_probe(queuePad.get(), GST_PAD_PROBE_TYPE_BUFFER, onCaptureBuffer, new Holder(sink_), deleteHolder);
    TGstPtr<GstPad> sinkPad(gst_element_get_static_pad(sink.get(), "sink"));
    gst_pad_add_probe(sinkPad.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onFileSinkEvent, new Holder(sink_),
                      deleteHolder);
}

// Converts the audio source to the chosen mode and feeds a tee, from which a preview and a capture
// branch may hang. The capture branch mirrors the video one: a dropping valve, then locked
// elements that end at the same multiplexer.
void TCaptureGraph::linkAudio()
{
    GstBin* bin = GST_BIN(pipeline_.get());
    TGstPtr<GstElement> convert = make("audioconvert", "AudioConvert");
    TGstPtr<GstElement> resample = make("audioresample", "AudioResample");
    TGstPtr<GstElement> filter = make("capsfilter", "ACapFilter");
    TGstPtr<GstElement> tee = make("tee", "MyInfTee");
    if (!convert || !resample || !filter || !tee)
        raise(TCaptureText::CantAddInfiniteTee, kCodeFail);
    if (currentAudioMode_)
        if (GstCaps* caps = CapsForAudioMode(*currentAudioMode_)) {
            g_object_set(filter.get(), "caps", caps, nullptr);
            gst_caps_unref(caps);
        }
    // Both branches are optional, so the tee may have nothing behind it.
    g_object_set(tee.get(), "allow-not-linked", TRUE, nullptr);
    for (auto* e : {convert.get(), resample.get(), filter.get(), tee.get()})
        gst_bin_add(bin, e);
    if (!gst_element_link_many(audioSource_.get(), convert.get(), resample.get(), filter.get(), tee.get(), nullptr))
        raise(TCaptureText::CantAddInfiniteTee, kCodeFail);
    if (WantAudioPreview && WantPreview) {
        TGstPtr<GstElement> queue = make("queue", "AudioPreviewQueue");
        TGstPtr<GstElement> renderer = make("autoaudiosink", "AudioRenderer");
        if (!queue || !renderer)
            raise(TCaptureText::CantRenderAudioPreview, kCodeFail);
        // Sound is played as it comes, without waiting for the clock, like the picture in the
        // preview.
        g_object_set(renderer.get(), "sync", FALSE, nullptr);
        gst_bin_add_many(bin, queue.get(), renderer.get(), nullptr);
        if (!gst_element_link_many(tee.get(), queue.get(), renderer.get(), nullptr))
            raise(TCaptureText::CantRenderAudioPreview, kCodeFail);
    }
    if (WantCapture && captureMux_ != nullptr) {
        TGstPtr<GstElement> queue = make("queue", "AudioCaptureQueue");
        TGstPtr<GstElement> audioConvert = make("audioconvert", "AudioCaptureConvert");
        if (!queue || !audioConvert)
            raise(TCaptureText::CantRenderAudioCapture, kCodeFail);
        std::vector<GstElement*> chain = {queue.get(), audioConvert.get()};
        TGstPtr<GstElement> compressor;
        if (audioCompressor_) {
            compressor = AdoptFloating(audioCompressor_->CreateElement("MyAudioCompressor"));
            if (!compressor)
                raise(TCaptureText::CantRenderAudioCapture, kCodeFail);
            chain.push_back(compressor.get());
        }
        for (GstElement* e : chain) {
            gst_bin_add(bin, e);
            gst_element_set_locked_state(e, TRUE);
            captureBranch_.push_back(Ref(e));
        }
        TGstPtr<GstElement> valve = make("valve", "AudioCaptureValve");
        g_object_set(valve.get(), "drop", TRUE, nullptr);
        gst_bin_add(bin, valve.get());
        // The && chain and the loop condition stop at the first link that fails, so a single check
        // below covers the whole path.
        bool linked = gst_element_link(tee.get(), valve.get()) && gst_element_link(valve.get(), queue.get());
        for (size_t i = 0; linked && i + 1 < chain.size(); ++i)
            linked = gst_element_link(chain[i], chain[i + 1]);
        // The end of the chain is the compressor if there is one, else the converter.
        if (!linked || !gst_element_link(chain.back(), captureMux_))
            raise(TCaptureText::CantRenderAudioCapture, kCodeFail);
        audioCaptureValve_ = valve.get();
        audioCaptureQueue_ = queue.get();
    }
}

// Adds the branch that serves bitmap requests. Failure is only reported: preview and capture work
// without it, so the build goes on.
void TCaptureGraph::linkGrabberBranch(GstElement* tee)
{
    GstBin* bin = GST_BIN(pipeline_.get());
    TGstPtr<GstElement> queue = make("queue", "GrabberQueue");
    TGstPtr<GstElement> grabber = make("appsink", "MyBitmapGrabber");
    if (!tee || !queue || !grabber) {
        report(TCaptureText::CantInstallSampleGrabber, kCodeFail);
        return;
    }
    // Holds one frame and gives up the old one for a new one, so a slow grabber does not block the
    // tee and with it the other branches.
    g_object_set(queue.get(), "leaky", 2, "max-size-buffers", 1, "max-size-bytes", 0, "max-size-time",
                 static_cast<guint64>(0), nullptr);
    g_object_set(grabber.get(), "sync", FALSE, "async", FALSE, "max-buffers", 1, "drop", TRUE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onGrabberSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(grabber.get()), &callbacks, new Holder(sink_), deleteHolder);
    gst_bin_add_many(bin, queue.get(), grabber.get(), nullptr);
    if (!gst_element_link_many(tee, queue.get(), grabber.get(), nullptr)) {
        // Takes both elements out again, so the pipeline does not start with an unlinked sink.
        gst_bin_remove_many(bin, queue.get(), grabber.get(), nullptr);
        report(TCaptureText::CantInstallSampleGrabber, kCodeFail);
    }
}

// Links queue, optional deinterlacer, converter and the appsink whose callback is onDisplaySample.
// The start is the tee or, without one, the format filter itself.
void TCaptureGraph::linkPreviewBranch(GstElement* from)
{
    GstBin* bin = GST_BIN(pipeline_.get());
    TGstPtr<GstElement> queue = make("queue", "PreviewQueue");
    TGstPtr<GstElement> convert = make("videoconvert", "PreviewConvert");
    TGstPtr<GstElement> sink = make("appsink", "MyVideoSink");
    if (!queue || !convert || !sink)
        raise(TCaptureText::CantRenderPreview, kCodeFail, "An element of the preview path is missing.");
    // The display shows the newest frame; an old one is worth nothing.
    g_object_set(queue.get(), "leaky", 2, "max-size-buffers", 2, "max-size-bytes", 0, "max-size-time",
                 static_cast<guint64>(0), nullptr);
    TGstPtr<GstCaps> caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr));
    // With async off, the sink does not hold up the start until a first frame; with sync off it
    // passes frames on as they come. One buffer with drop keeps only the newest.
    g_object_set(sink.get(), "caps", caps.get(), "sync", FALSE, "async", FALSE, "max-buffers", 1, "drop", TRUE, "qos",
                 FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onDisplaySample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, new Holder(sink_), deleteHolder);
    std::vector<GstElement*> chain = {queue.get()};
    TGstPtr<GstElement> deinterlace;
    // The deinterlacer is left out whenever capture is wanted, even if none is running yet.
    if (!WantCapture && UseDeinterlace) {
        deinterlace = make("deinterlace", "DeinterlaceFilter");
        if (!deinterlace)
            raise(TCaptureText::CantAddDeinterlace, kCodeFail, "The deinterlace element is missing.");
        chain.push_back(deinterlace.get());
    }
    chain.push_back(convert.get());
    chain.push_back(sink.get());
    for (GstElement* e : chain)
        gst_bin_add(bin, e);
    if (!gst_element_link(from, queue.get()))
        raise(TCaptureText::CantRenderPreview, kCodeFail);
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        if (!gst_element_link(chain[i], chain[i + 1]))
            raise(deinterlace && chain[i + 1] == deinterlace.get() ? TCaptureText::CantAddDeinterlace
                                                                   : TCaptureText::CantRenderPreview,
                  kCodeFail);
}

// ------------------------------------------------------------ tear-down ---

void TCaptureGraph::TearDownGraph()
{
    if (!built_)
        return;
    // First of all, so that the capture's file can still be finished while the pipeline is
    // running.
    stopCaptureNow();
    if (previewing_)
        StopPreview();
    if (pipeline_)
        gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
    // These elements have their state locked, so the pipeline's change to NULL did not reach them.
    for (auto& element : captureBranch_)
        gst_element_set_state(element.get(), GST_STATE_NULL);
    captureBranch_.clear();
    captureValve_ = captureMux_ = captureSink_ = captureQueue_ = nullptr;
    audioCaptureValve_ = audioCaptureQueue_ = nullptr;
    videoCompressorElement_ = nullptr;
    // A fresh pipeline with the sources only: the state "filters built".
    removeBusHandler();
    if (pipeline_) {
        // The sources are moved to the new pipeline and keep their elements. They must leave the
        // old one first, since an element can have only one parent.
        for (auto* source : {videoSource_.get(), audioSource_.get()})
            if (source != nullptr && GST_OBJECT_PARENT(source) == GST_OBJECT(pipeline_.get()))
                gst_bin_remove(GST_BIN(pipeline_.get()), source);
        pipeline_ = AdoptFloating(gst_pipeline_new("CaptureGraph"));
        installBusHandler();
        for (auto* source : {videoSource_.get(), audioSource_.get()})
            if (source != nullptr)
                gst_bin_add(GST_BIN(pipeline_.get()), source);
    }
    // After this, BuildGraph can build again from the same sources, with settings changed in the
    // meantime.
    built_ = false;
    clearFrames();
}

// Goes back to the state before BuildCaptureFilters. Also used by the destructor and on failed
// builds, so it copes with a pipeline or sources that were never made.
void TCaptureGraph::releaseAll()
{
    // Making the replacement pipeline can raise; here that pipeline is about to go anyway, so the
    // release carries on.
    try {
        TearDownGraph();
    } catch (const EVideoCaptureError&) {
    }
    if (pipeline_)
        gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
    removeBusHandler();
    pipeline_.reset();
    videoSource_.reset();
    audioSource_.reset();
    tuning_ = NoTuning();
    sourceStale_ = false;
    videoModes_.clear();
    currentVideoMode_.reset();
    audioModes_.clear();
    currentAudioMode_.reset();
    availableDialogs_.clear();
}

// -------------------------------------------------------------- running ---

bool TCaptureGraph::runPipeline(uint32_t& code, std::string& detail)
{
    {
        std::lock_guard lock(sink_->mutex);
        // Cleared first, so that an error read after a failed start belongs to this start.
        sink_->lastError.clear();
        sink_->lastErrorCode = 0;
    }
    GstStateChangeReturn result = gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING);
    // The sources open their devices in the change itself, and the sinks do
    // not wait for a first frame, so the change is done at once or soon. The
    // window does not wait for one that takes longer: it is running then, and
    // a failure on the way comes as an error on the bus like any other.
    if (result != GST_STATE_CHANGE_FAILURE)
        result = gst_element_get_state(pipeline_.get(), nullptr, nullptr, kStateChangeWait);
    // A change still under way after 500 ms comes back as ASYNC, and a live source may give
    // NO_PREROLL; both count as started.
    if (result != GST_STATE_CHANGE_FAILURE)
        return true;
    // A failed change can leave some elements open; NULL closes them, so the device is free for
    // another attempt.
    gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
    const TStreamingError error = lastStreamingError();
    code = error.Code;
    detail = error.Detail;
    return false;
}

// Builds the graph if that has not been done and sets it running. Does nothing if the preview
// already runs. When the start fails, the graph stays built, so a later call only has to run it.
bool TCaptureGraph::StartPreview()
{
    if (built_ && previewing_)
        return true;
    if (!BuildGraph())
        return false;
    uint32_t code = 0;
    std::string detail;
    if (!runPipeline(code, detail)) {
        report(TCaptureText::CantRunPreviewGraph, code, detail);
        return false;
    }
    previewing_ = true;
    emit OnStartPreview();
    return true;
}

// Stops a capture first, then the pipeline. The graph stays built, and StartPreview can run it
// again without rebuilding.
bool TCaptureGraph::StopPreview()
{
    if (!previewing_)
        return true;
    stopCaptureNow();
    if (gst_element_set_state(pipeline_.get(), GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE) {
        report(TCaptureText::CantStopPreviewGraph, kCodeFail);
        return false;
    }
    // Only after the pipeline is in NULL: no streaming thread is left to deliver another frame
    // after the clearing.
    clearFrames();
    emit FrameCleared();
    emit OnStopPreview();
    previewing_ = false;
    return true;
}

// -------------------------------------------------------------- capture ---

bool TCaptureGraph::captureBranchToState(GstState state)
{
    // A failure is remembered but does not end the loop, so the remaining elements still get the
    // state, which matters most on the way to NULL.
    bool ok = true;
    // Downstream first, so that nothing pushes into an element not ready.
    for (auto it = captureBranch_.rbegin(); it != captureBranch_.rend(); ++it)
        if (gst_element_set_state(it->get(), state) == GST_STATE_CHANGE_FAILURE)
            ok = false;
    return ok;
}

// Starts the preview if needed, prepares the file, brings the locked elements up and opens the
// valves last. Returns true if a capture already runs, even one that is still being finished.
bool TCaptureGraph::StartCapture()
{
    if (capturing_)
        return true;
    if (!WantCapture)
        return false;
    if (!previewing_ && !StartPreview())
        return false;
    if (captureValve_ == nullptr)
        return false;
    const std::filesystem::path target = UseTempFile ? TempCaptureFileName : CaptureFileName;
    std::string error;
    captureFd_ = -1;
    if (!PrepareCaptureFile(target, DoPreallocFile, PreallocFileSize, captureFd_, error)) {
        // The start of the error text tells the two cases apart: one that begins with "name"
        // concerns the file name, the rest count as a failed allocation.
        report(error.rfind("name", 0) == 0 ? TCaptureText::CaptureFileNameRequired
                                           : TCaptureText::CantAllocateCaptureFile,
               CodeOfErrno(errno), error);
        return false;
    }
    captureTarget_ = target;
    // Set while the sink is still in NULL, because it takes up its file when it starts.
    if (captureFd_ >= 0)
        g_object_set(captureSink_, "fd", captureFd_, nullptr);
    else
        g_object_set(captureSink_, "location", target.c_str(), nullptr);
    {
        std::lock_guard lock(sink_->mutex);
        // Clears the end mark of the previous capture; left set, it would make the next stop look
        // finished before its data was written.
        sink_->eos = false;
        sink_->captured = 0;
        sink_->captureGaps = 0;
        sink_->captureLastSequence = -1;
        sink_->lastError.clear();
    }
    if (!captureBranchToState(GST_STATE_PLAYING)) {
        // Elements that did start are stopped before the file is closed under them.
        captureBranchToState(GST_STATE_NULL);
        FinishCaptureFile(captureFd_);
        report(TCaptureText::CantSetCaptureFile, kCodeFail, lastStreamingError().Detail);
        return false;
    }
    // Opened only now that everything behind is running, so the first frame finds elements ready
    // to take it.
    g_object_set(captureValve_, "drop", FALSE, nullptr);
    if (audioCaptureValve_ != nullptr)
        g_object_set(audioCaptureValve_, "drop", FALSE, nullptr);
    capturing_ = true;
    captureStart_ = std::chrono::steady_clock::now();
    progressTimer_.start();
    emit OnStartCapture();
    return true;
}

TCaptureProgress TCaptureGraph::captureProgress() const
{
    TCaptureProgress progress;
    // Measured with the steady clock, so a change of the system time does not affect the time
    // limit.
    progress.ElapsedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - captureStart_).count();
    std::lock_guard lock(sink_->mutex);
    progress.FramesDelivered = sink_->captured;
    progress.FramesDropped = sink_->captureGaps;
    return progress;
}

// Cuts the capture branches off from the running preview. Needs a built capture branch, since
// captureValve_ is used without a check.
void TCaptureGraph::closeCaptureValves()
{
    progressTimer_.stop();
    g_object_set(captureValve_, "drop", TRUE, nullptr);
    if (audioCaptureValve_ != nullptr)
        g_object_set(audioCaptureValve_, "drop", TRUE, nullptr);
}

// Starts the end of a capture without waiting for it. What is already queued is still written,
// followed by the end of stream; onFileSinkEvent then notices its arrival.
void TCaptureGraph::beginDrain()
{
    // Taken now, so that the figures reported by finishStop do not include the time spent
    // finishing the file.
    stopProgress_ = captureProgress();
    // Must come before the end of stream: a queue refuses buffers that arrive after it.
    closeCaptureValves();
    stopping_ = true;
    // The multiplexer writes the AVI index when the stream ends.
    for (GstElement* queue : {captureQueue_, audioCaptureQueue_}) {
        // The multiplexer finishes only when each of its inputs has ended, so the audio queue, if
        // there is one, gets its own event.
        if (queue == nullptr)
            continue;
        TGstPtr<GstPad> pad(gst_element_get_static_pad(queue, "sink"));
        gst_pad_send_event(pad.get(), gst_event_new_eos());
    }
    drainTimer_.start();
}

// The common last step of a capture, whether its stream was drained or not. Clearing stopping_
// makes a captureDrained call still in the queue do nothing.
void TCaptureGraph::endCapture()
{
    drainTimer_.stop();
    stopping_ = false;
    if (!captureBranchToState(GST_STATE_NULL))
        report(TCaptureText::CantStopGraph, kCodeFail);
    // Only after the branch is in NULL, when the sink no longer writes to the descriptor.
    FinishCaptureFile(captureFd_);
    captureFd_ = -1;
    capturing_ = false;
}

// Returns before the file is complete; OnStopCapture tells when it is. A second call during the
// stop changes nothing.
bool TCaptureGraph::StopCapture()
{
    if (!capturing_ || stopping_)
        return true;
    // The window goes on while the file's end is written; captureDrained
    // finishes the stop (OnStopCapture) when the end has reached the file.
    beginDrain();
    return true;
}

bool TCaptureGraph::captureEnded() const
{
    std::lock_guard lock(sink_->mutex);
    return sink_->eos;
}

void TCaptureGraph::captureDrained()
{
    // A note from an earlier capture's end finds nothing to finish.
    if (!stopping_ || !captureEnded())
        return;
    // Reached on the graph's thread through the event queue, so the elements are not taken down
    // from the streaming thread that delivered the event.
    stopAndPreviewAgain(true);
}

// The end did not reach the file within 10 seconds. The stop is completed anyway and finishStop
// reports it.
void TCaptureGraph::onDrainTimeout()
{
    if (!stopping_)
        return;
    stopAndPreviewAgain(false);
}

void TCaptureGraph::stopAndPreviewAgain(bool drained)
{
    // Clears capturing_, so the tear-down that follows does not try to stop the capture a second
    // time.
    finishStop(drained);
    // The capture path has ended its stream: a fresh graph previews again.
    TearDownGraph();
    if (WantPreview)
        StartPreview();
}

// The blocking stop, for callers about to take the pipeline down. If a normal stop is already
// under way, it only waits for that one's end instead of sending another.
void TCaptureGraph::stopCaptureNow()
{
    if (!capturing_)
        return;
    if (!stopping_)
        beginDrain();
    // The graph is going away under the capture: its file gets a short
    // while to be finished, the window does not wait longer.
    bool drained = false;
    {
        std::unique_lock lock(sink_->mutex);
        // The wait gives up the mutex, so the probe can set the flag. If the end has already
        // arrived, the condition holds and it returns at once.
        drained = sink_->eosArrived.wait_for(lock, kForcedDrainWait, [this] { return sink_->eos; });
    }
    finishStop(drained);
}

// Closes the file, reports a late end, copies a temporary file to its final name, then gives the
// last progress and OnStopCapture. The order matters: the copy needs the closed file, and
// listeners to OnStopCapture may expect the copy to be done.
void TCaptureGraph::finishStop(bool drained)
{
    endCapture();
    // Reported with no lock held: whoever shows it may call back in.
    if (!drained)
        report(TCaptureText::CantStopGraph, kCodeFail, "The capture file was not finished in time.");
    if (UseTempFile && !CaptureFileName.empty()) {
        std::string error;
        if (!CopyCaptureFile(captureTarget_, CaptureFileName, error))
            report(TCaptureText::CantSetCaptureFile, kCodeFail, error);
    }
    emit OnCaptureProgress(stopProgress_);
    emit OnStopCapture();
}

void TCaptureGraph::onProgressTimer()
{
    if (!capturing_ || stopping_)
        return;
    const TCaptureProgress progress = captureProgress();
    // Checked on each 100 ms tick, so a limit of 60 seconds takes effect at the first tick at or
    // past 60. That tick sends no progress; finishStop sends the final figures.
    if (UseTimeLimit && progress.ElapsedSeconds >= TimeLimit)
        StopCapture();
    else
        emit OnCaptureProgress(progress);
}

// ---------------------------------------------------------------- events ---

void TCaptureGraph::onBusMessage(GstMessage* message)
{
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR || !pipeline_)
        return;
    GstObject* source = GST_MESSAGE_SRC(message);
    // Errors come through the event queue: one from a pipeline torn down
    // since (a lost device's source often reports twice) must not stop the
    // pipeline built after it.
    if (source != nullptr && source != GST_OBJECT(pipeline_.get()) &&
        !gst_object_has_as_ancestor(source, GST_OBJECT(pipeline_.get())))
        return;
    // The source may be a bin, in which case the error comes from an element inside it; hence the
    // check of ancestors.
    const bool fromSource = videoSource_ && source != nullptr &&
                            (source == GST_OBJECT(videoSource_.get()) ||
                             gst_object_has_as_ancestor(source, GST_OBJECT(videoSource_.get())));
    uint32_t code = 0;
    const std::string detail = errorDetail(message, code);
    onBusError(fromSource, code, detail);
}

// Decides between a lost device and a failure that may pass. Either way the graph is torn down;
// only the second case tries a new start.
void TCaptureGraph::onBusError(bool fromSource, uint32_t, const std::string&)
{
    // Failures while starting are reported where they happen.
    if (!previewing_ && !capturing_)
        return;
    if (fromSource && videoDevice_ && !videoDevice_->Present()) {
        if (capturing_) {
            // The capture ends at once, without a drain. With capturing_ cleared here, StopPreview
            // and TearDownGraph do not wait for an end of stream.
            closeCaptureValves();
            endCapture();
            emit OnStopCapture();
        }
        StopPreview();
        TearDownGraph();
        emit OnDeviceLost();
        return; // the device is gone: nothing to preview
    }
    const bool wasRunning = previewing_ || capturing_;
    if (capturing_) {
        closeCaptureValves();
        endCapture();
        emit OnStopCapture();
    }
    StopPreview();
    TearDownGraph();
    emit OnAborted();
    // One new start per failure; a failure again before any frame came
    // leaves the preview off rather than failing over and over.
    if (wasRunning && WantPreview && !restartedWithoutFrame_) {
        // Set before the attempt and cleared by frameArrived: failure, restart, failure with no
        // frame between them ends there, while failure, restart, frame, failure allows another
        // restart.
        restartedWithoutFrame_ = true;
        restartPreview();
    }
}

// Like StartPreview, but a failed start is first checked for a missing device, so that it is
// announced as OnDeviceLost instead of reported as an error.
void TCaptureGraph::restartPreview()
{
    if (!BuildGraph())
        return;
    uint32_t code = 0;
    std::string detail;
    if (runPipeline(code, detail)) {
        previewing_ = true;
        emit OnStartPreview();
        return;
    }
    // A device that goes away often answers once more before it is gone:
    // the new start then fails because it has gone, which is its loss (said
    // on the control's area), not a failure of its own box.
    if (videoDevice_ && !videoDevice_->Present()) {
        TearDownGraph();
        emit OnDeviceLost();
        return;
    }
    report(TCaptureText::CantRunPreviewGraph, code, detail);
}

} // namespace pixmira
