/*
 * Implements a GStreamer plugin with a live video source, a device and a device provider, all tied
 * to a virtual grabber found by its socket path. The provider's probe() turns reachable sockets
 * into devices, and a device's createElement() makes a source with its "device" property set to
 * that path. The source claims the grabber in start(), passes it the negotiated format in
 * setCaps(), and in create() reads analogue frames from the socket and has the composer turn them
 * into buffers. stop() closes the connection and gives up the claim.
 */
#include "video/gst/SimVideoSource.h"

#include "video/gst/GstPtr.h"
#include "video/virtualgrabber/FrameComposer.h"
#include "video/virtualgrabber/SimVideoClient.h"
#include "video/virtualgrabber/VirtualGrabber.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <gst/base/gstpushsrc.h>
#include <gst/video/video.h>
#include <mutex>
#include <sstream>
#include <string>

namespace pixmira {

namespace {

// ------------------------------------------------------------ the source ---

struct SimSourceState {
    // Set by start() and still held after stop(); setCaps() refuses any format while it is empty.
    std::shared_ptr<TVirtualGrabber> grabber;
    std::unique_ptr<TFrameComposer> composer;
    TSimVideoClient client;
    TAnalogFrame frame;
    // Capture time, in nanoseconds, at which the next frame is due for delivery; 0 lets the first
    // frame through.
    uint64_t nextDue = 0;
    // Identifies this element to the grabber, for claiming the stream as well as for setting the
    // format.
    int owner = 0;
};

// GObject casts between this structure and its parent, so the parent must come first. It also
// allocates the instance without running C++ constructors, which is why the C++ members live
// behind the state pointer.
struct PixmiraSimSrc {
    GstPushSrc parent;
    gchar* device;
    SimSourceState* state;
    // The negotiated format, written by setCaps() once the grabber has accepted it; create() and
    // query() go by it.
    GstVideoInfo info;
};

struct PixmiraSimSrcClass {
    GstPushSrcClass parent_class;
};

// GObject property ids start at 1, so PROP_0 only takes up the zero.
enum { PROP_0, PROP_DEVICE };

GST_DEBUG_CATEGORY_STATIC(pixmira_sim_debug);
#define GST_CAT_DEFAULT pixmira_sim_debug

GType pixmira_sim_src_get_type();
// Defines the get_type function and pixmira_sim_src_parent_class, and expects the init and
// class_init functions under exactly these prefixed names.
G_DEFINE_TYPE(PixmiraSimSrc, pixmira_sim_src, GST_TYPE_PUSH_SRC)

PixmiraSimSrc* SIM_SRC(gpointer p)
{
    return reinterpret_cast<PixmiraSimSrc*>(p);
}

// One caps object is shared for the life of the process; callers borrow it and must not release
// it.
GstCaps* timestampCaps()
{
    static GstCaps* caps = gst_caps_new_empty_simple("timestamp/x-pixmira-capture");
    return caps;
}

// The formats here, in pixelFormatOf() and in the pad template have to agree. Null makes
// grabberCaps() leave the format out.
const char* gstFormatOf(uint32_t pixelFormat)
{
    switch (pixelFormat) {
    case V4L2_PIX_FMT_YUYV:
        return "YUY2";
    case V4L2_PIX_FMT_UYVY:
        return "UYVY";
    case V4L2_PIX_FMT_BGR24:
        return "BGR";
    default:
        return nullptr;
    }
}

// The inverse of gstFormatOf(); 0 means unsupported and makes setCaps() refuse.
uint32_t pixelFormatOf(GstVideoFormat format)
{
    switch (format) {
    case GST_VIDEO_FORMAT_YUY2:
        return V4L2_PIX_FMT_YUYV;
    case GST_VIDEO_FORMAT_UYVY:
        return V4L2_PIX_FMT_UYVY;
    case GST_VIDEO_FORMAT_BGR:
        return V4L2_PIX_FMT_BGR24;
    default:
        return 0;
    }
}

// Every format and size of the grabber at its current standard, at any
// frame rate from the standard's down to one a second.
GstCaps* grabberCaps(TVirtualGrabber& grabber)
{
    const auto standard = grabber.AnalogStandard();
    const auto timing = pixmira::wren::sim::video::timingOf(standard);
    GstCaps* caps = gst_caps_new_empty();
    for (uint32_t pixelFormat : grabber.Description().PixelFormats) {
        const char* format = gstFormatOf(pixelFormat);
        if (format == nullptr)
            continue;
        for (const auto& [width, height] : TVirtualGrabber::FrameSizes(standard))
            gst_caps_append_structure(caps, gst_structure_new("video/x-raw", "format", G_TYPE_STRING, format, "width",
                                                              G_TYPE_INT, width, "height", G_TYPE_INT, height,
                                                              "framerate", GST_TYPE_FRACTION_RANGE, 1, 1,
                                                              timing.rateNumerator, timing.rateDenominator, nullptr));
    }
    return caps;
}

// setProperty() may free the string from another thread, so it is copied under the object lock.
// The lookup runs after unlocking, and an unset or empty path gives null.
std::shared_ptr<TVirtualGrabber> grabberOf(PixmiraSimSrc* self)
{
    GST_OBJECT_LOCK(self);
    const std::string device = self->device ? self->device : "";
    GST_OBJECT_UNLOCK(self);
    return device.empty() ? nullptr : SimulatedGrabberFor(device);
}

void pixmira_sim_src_init(PixmiraSimSrc* self)
{
    self->device = nullptr;
    self->state = new SimSourceState;
    // Elements can be created on several threads at once; the atomic counter still gives each its
    // own number.
    static std::atomic<int> owners{1000};
    self->state->owner = owners++;
    gst_video_info_init(&self->info);
    // A live source produces no buffers while paused. With timestamping on, the base class stamps
    // buffers from the pipeline clock, so create() sets no presentation time itself.
    gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
    gst_base_src_set_do_timestamp(GST_BASE_SRC(self), TRUE);
}

void finalize(GObject* object)
{
    PixmiraSimSrc* self = SIM_SRC(object);
    delete self->state;
    g_free(self->device);
    // The parent's finalize goes last, because it ends in releasing the instance whose fields are
    // used above.
    G_OBJECT_CLASS(pixmira_sim_src_parent_class)->finalize(object);
}

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* param)
{
    PixmiraSimSrc* self = SIM_SRC(object);
    if (id != PROP_DEVICE) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
        return;
    }
    GST_OBJECT_LOCK(self);
    g_free(self->device);
    // A null value is kept as null, which grabberOf() treats as no device.
    self->device = g_value_dup_string(value);
    GST_OBJECT_UNLOCK(self);
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* param)
{
    PixmiraSimSrc* self = SIM_SRC(object);
    if (id != PROP_DEVICE) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
        return;
    }
    GST_OBJECT_LOCK(self);
    g_value_set_string(value, self->device);
    GST_OBJECT_UNLOCK(self);
}

GstCaps* getCaps(GstBaseSrc* base, GstCaps* filter)
{
    const auto grabber = grabberOf(SIM_SRC(base));
    // With a device set, the answer follows the grabber's present standard; without one, the
    // template tells what the element could do at all.
    GstCaps* caps = grabber ? grabberCaps(*grabber) : gst_pad_get_pad_template_caps(GST_BASE_SRC_PAD(base));
    if (filter != nullptr) {
        // This mode keeps the order of the filter, so the first preference of the asking side
        // stays first.
        GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(caps);
        caps = both;
    }
    return caps;
}

GstCaps* fixate(GstBaseSrc* base, GstCaps* caps)
{
    // The full frame rate and the grabber's own format, unless asked otherwise.
    caps = gst_caps_make_writable(caps);
    // Only the first structure survives, so the order of the caps decides the pixel format and
    // size when nothing downstream narrows them.
    caps = gst_caps_truncate(caps);
    GstStructure* s = gst_caps_get_structure(caps, 0);
    // A range is fixed to its nearest value: with 1/1 to 25/1 on offer, the wish for 30/1 gives
    // 25/1. Width and height matter only where they are still ranges, as in the template; the
    // parent class fixes whatever is left.
    gst_structure_fixate_field_nearest_fraction(s, "framerate", 30, 1);
    gst_structure_fixate_field_nearest_int(s, "width", 720);
    gst_structure_fixate_field_nearest_int(s, "height", 576);
    return GST_BASE_SRC_CLASS(pixmira_sim_src_parent_class)->fixate(base, caps);
}

gboolean setCaps(GstBaseSrc* base, GstCaps* caps)
{
    PixmiraSimSrc* self = SIM_SRC(base);
    SimSourceState& st = *self->state;
    GstVideoInfo info;
    if (!st.grabber || !gst_video_info_from_caps(&info, caps))
        return FALSE;
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.pixelformat = pixelFormatOf(GST_VIDEO_INFO_FORMAT(&info));
    f.fmt.pix.width = static_cast<uint32_t>(GST_VIDEO_INFO_WIDTH(&info));
    f.fmt.pix.height = static_cast<uint32_t>(GST_VIDEO_INFO_HEIGHT(&info));
    // As in V4L2, the request may succeed with another size than asked for; the size is compared
    // afterwards, since buffers are laid out from the caps.
    if (f.fmt.pix.pixelformat == 0 || st.grabber->Ioctl(VIDIOC_S_FMT, &f, st.owner) != 0 ||
        f.fmt.pix.width != static_cast<uint32_t>(info.width) || f.fmt.pix.height != static_cast<uint32_t>(info.height))
        return FALSE;
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // V4L2 takes the time per frame, the inverse of the rate, so 25/1 is passed as 1/25.
    if (GST_VIDEO_INFO_FPS_N(&info) > 0)
        parm.parm.capture.timeperframe = {static_cast<uint32_t>(GST_VIDEO_INFO_FPS_D(&info)),
                                          static_cast<uint32_t>(GST_VIDEO_INFO_FPS_N(&info))};
    st.grabber->Ioctl(VIDIOC_S_PARM, &parm, st.owner);
    self->info = info;
    return TRUE;
}

gboolean start(GstBaseSrc* base)
{
    PixmiraSimSrc* self = SIM_SRC(base);
    SimSourceState& st = *self->state;
    st.grabber = grabberOf(self);
    if (!st.grabber) {
        GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("No video device set."), (nullptr));
        return FALSE;
    }
    std::string error;
    // The grabber is claimed before connecting, so an element that finds it taken reports "busy"
    // without opening the socket.
    if (!st.grabber->BeginStreaming(st.owner)) {
        GST_ELEMENT_ERROR(self, RESOURCE, BUSY, ("The video device is busy."), (nullptr));
        return FALSE;
    }
    if (!st.client.Open(self->device, st.grabber->AnalogStandard(), error)) {
        // The base class does not call stop() after a failed start(), so the claim must be given
        // up here or the grabber would stay busy.
        st.grabber->EndStreaming(st.owner);
        GST_ELEMENT_ERROR(self, RESOURCE, OPEN_READ, ("Could not open the video device."), ("%s", error.c_str()));
        return FALSE;
    }
    st.composer = std::make_unique<TFrameComposer>(st.grabber->Description());
    // Capture times of an earlier run must not hold back the frames of this one.
    st.nextDue = 0;
    return TRUE;
}

gboolean stop(GstBaseSrc* base)
{
    SimSourceState& st = *SIM_SRC(base)->state;
    st.client.Close();
    // The grabber is empty if no start() ever found one.
    if (st.grabber)
        st.grabber->EndStreaming(st.owner);
    st.composer.reset();
    return TRUE;
}

// Called from another thread while create() may be waiting in the client; the interrupt makes
// Open() or Read() give up, and create() then returns "flushing".
gboolean unlock(GstBaseSrc* base)
{
    SIM_SRC(base)->state->client.Interrupt();
    return TRUE;
}

// Until the interrupt is cleared, create() could not read frames again, so this has to come before
// streaming resumes.
gboolean unlockStop(GstBaseSrc* base)
{
    SIM_SRC(base)->state->client.ClearInterrupt();
    return TRUE;
}

gboolean query(GstBaseSrc* base, GstQuery* q)
{
    PixmiraSimSrc* self = SIM_SRC(base);
    if (GST_QUERY_TYPE(q) == GST_QUERY_LATENCY && GST_VIDEO_INFO_FPS_N(&self->info) > 0) {
        // A frame is delivered once it has been sent whole: one frame late.
        const GstClockTime frame =
            gst_util_uint64_scale_int(GST_SECOND, GST_VIDEO_INFO_FPS_D(&self->info), GST_VIDEO_INFO_FPS_N(&self->info));
        // At 25 frames a second the minimum is 40 ms and the maximum, four frames, 160 ms. Before
        // a rate is negotiated, the parent class answers instead.
        gst_query_set_latency(q, TRUE, frame, frame * 4);
        return TRUE;
    }
    return GST_BASE_SRC_CLASS(pixmira_sim_src_parent_class)->query(base, q);
}

GstFlowReturn create(GstPushSrc* push, GstBuffer** out)
{
    PixmiraSimSrc* self = SIM_SRC(push);
    SimSourceState& st = *self->state;
    // Taken once per buffer, so the format check and the composing below work on the same settings
    // even if the grabber's change meanwhile.
    const TGrabberSnapshot snapshot = st.grabber->Snapshot();
    // The format holds the time per frame, so 1/25 gives 40000000 ns. The timing below holds a
    // rate and is inverted instead: 30000/1001 gives 33366666 ns.
    const uint64_t interval = 1000000000ull * snapshot.Format.FrameNumerator / snapshot.Format.FrameDenominator;
    const auto timing = pixmira::wren::sim::video::timingOf(st.grabber->AnalogStandard());
    const uint64_t signalPeriod = 1000000000ull * timing.rateDenominator / timing.rateNumerator;
    while (true) {
        // An interrupt inside a frame left the stream out of step and closed
        // it; streaming goes on over a new connection.
        std::string error;
        // A connection attempt that was interrupted belongs to a flush and must not be posted as a
        // lost device.
        if (!st.client.IsOpen() && !st.client.Open(self->device, st.grabber->AnalogStandard(), error)) {
            if (st.client.Interrupted())
                return GST_FLOW_FLUSHING;
            GST_ELEMENT_ERROR(self, RESOURCE, READ, ("The video device is gone."), ("%s", error.c_str()));
            return GST_FLOW_ERROR;
        }
        switch (st.client.Read(st.frame)) {
        case TSimVideoClient::TReadResult::Interrupted:
            return GST_FLOW_FLUSHING;
        case TSimVideoClient::TReadResult::Closed:
            GST_ELEMENT_ERROR(self, RESOURCE, READ, ("The video device is gone."),
                              ("the simulated analogue output on %s closed", self->device));
            return GST_FLOW_ERROR;
        case TSimVideoClient::TReadResult::Frame:
            break;
        }
        // A lower frame rate than the signal's leaves frames out.
        if (st.frame.CaptureTimeNs + signalPeriod / 2 < st.nextDue)
            continue;
        // Half a signal period of tolerance absorbs jitter. At a 40 ms signal, an 80 ms interval
        // and a due time of 1080 ms, the frame of 1080 passes and sets 1160; the one of 1120 is
        // left out, as 1120 + 20 < 1160. Counting from the due time, not the capture time, avoids
        // drift, and the maximum brings the schedule up to the present after a gap.
        st.nextDue = std::max(st.nextDue + interval, st.frame.CaptureTimeNs);
        break;
    }
    // The buffer is laid out as negotiated; the grabber's format must be the
    // same before a pixel is written.
    const TGrabberFormat& format = snapshot.Format;
    // The row length is compared as well, because GStreamer pads BGR rows to a multiple of 4
    // bytes; rows of another length would skew the picture.
    if (format.PixelFormat != pixelFormatOf(GST_VIDEO_INFO_FORMAT(&self->info)) ||
        format.Width != GST_VIDEO_INFO_WIDTH(&self->info) || format.Height != GST_VIDEO_INFO_HEIGHT(&self->info) ||
        format.BytesPerLine != static_cast<uint32_t>(GST_VIDEO_INFO_PLANE_STRIDE(&self->info, 0)) ||
        format.SizeImage > GST_VIDEO_INFO_SIZE(&self->info)) {
        GST_ELEMENT_ERROR(self, STREAM, FORMAT, ("The video device's format changed while streaming."),
                          ("%dx%d, %u bytes a row", format.Width, format.Height, format.BytesPerLine));
        return GST_FLOW_ERROR;
    }
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&self->info), nullptr);
    GstMapInfo map;
    if (buffer == nullptr || !gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        if (buffer != nullptr)
            gst_buffer_unref(buffer);
        GST_ELEMENT_ERROR(self, RESOURCE, NO_SPACE_LEFT, ("Out of memory for a video frame."), (nullptr));
        return GST_FLOW_ERROR;
    }
    const bool composed = st.composer->Compose(st.frame, snapshot, map.data, map.size);
    // Unmapped before the result is looked at, because the buffer must be neither released nor
    // passed on while mapped.
    gst_buffer_unmap(buffer, &map);
    if (!composed) {
        gst_buffer_unref(buffer);
        GST_ELEMENT_ERROR(self, STREAM, FORMAT, ("The video device's format changed while streaming."), (nullptr));
        return GST_FLOW_ERROR;
    }
    // The offsets carry the signal's frame number, the end being exclusive, so a jump between
    // buffers shows how many frames were left out.
    GST_BUFFER_OFFSET(buffer) = st.frame.Sequence;
    GST_BUFFER_OFFSET_END(buffer) = st.frame.Sequence + 1;
    // The simulator's capture time travels beside the buffer's own timestamp, under caps that tell
    // it from other reference times; no duration is given.
    gst_buffer_add_reference_timestamp_meta(buffer, timestampCaps(), st.frame.CaptureTimeNs, GST_CLOCK_TIME_NONE);
    *out = buffer;
    return GST_FLOW_OK;
}

void pixmira_sim_src_class_init(PixmiraSimSrcClass* klass)
{
    GObjectClass* object = G_OBJECT_CLASS(klass);
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
    GstPushSrcClass* push = GST_PUSH_SRC_CLASS(klass);
    object->finalize = finalize;
    object->set_property = setProperty;
    object->get_property = getProperty;
    // The flag states that the path may change only up to the READY state. start() and create()
    // read it without the lock and depend on that.
    g_object_class_install_property(
        object, PROP_DEVICE,
        g_param_spec_string(
            "device", "Device", "The simulator's video socket", nullptr,
            static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY)));
    gst_element_class_set_static_metadata(element, "Simulated analogue video source", "Source/Video",
                                          "Frames of the simulated camera's analogue output", "Pixmira");
    // These limits must cover everything grabberCaps() can offer, since negotiation stays within
    // the template.
    GstCaps* templateCaps = gst_caps_from_string(
        "video/x-raw, format=(string){ YUY2, UYVY, BGR }, width=(int)[ 1, 1920 ], height=(int)[ 1, 1080 ], "
        "framerate=(fraction)[ 1/1, 30/1 ]");
    gst_element_class_add_pad_template(element, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, templateCaps));
    // The template holds its own reference to the caps, so this one is released.
    gst_caps_unref(templateCaps);
    base->get_caps = getCaps;
    base->fixate = fixate;
    base->set_caps = setCaps;
    base->start = start;
    base->stop = stop;
    base->unlock = unlock;
    base->unlock_stop = unlockStop;
    base->query = query;
    push->create = create;
}

// ------------------------------------------------------- the device ------

struct PixmiraSimDevice {
    GstDevice parent;
    // Owned by the device: probe() stores a copy, and deviceFinalize() frees it.
    gchar* path;
};
struct PixmiraSimDeviceClass {
    GstDeviceClass parent_class;
};

GType pixmira_sim_device_get_type();
G_DEFINE_TYPE(PixmiraSimDevice, pixmira_sim_device, GST_TYPE_DEVICE)

void pixmira_sim_device_init(PixmiraSimDevice* self)
{
    self->path = nullptr;
}

void deviceFinalize(GObject* object)
{
    g_free(reinterpret_cast<PixmiraSimDevice*>(object)->path);
    G_OBJECT_CLASS(pixmira_sim_device_parent_class)->finalize(object);
}

GstElement* createElement(GstDevice* device, const gchar* name)
{
    GstElement* element = gst_element_factory_make("pixmirasimsrc", name);
    // The factory gives null when the element is not registered; otherwise the path is set before
    // the caller receives the element, so it can start at once.
    if (element != nullptr)
        g_object_set(element, "device", reinterpret_cast<PixmiraSimDevice*>(device)->path, nullptr);
    return element;
}

void pixmira_sim_device_class_init(PixmiraSimDeviceClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = deviceFinalize;
    GST_DEVICE_CLASS(klass)->create_element = createElement;
}

// ------------------------------------------------------ the provider -----

struct PixmiraSimDeviceProvider {
    GstDeviceProvider parent;
};
struct PixmiraSimDeviceProviderClass {
    GstDeviceProviderClass parent_class;
};

GType pixmira_sim_device_provider_get_type();
G_DEFINE_TYPE(PixmiraSimDeviceProvider, pixmira_sim_device_provider, GST_TYPE_DEVICE_PROVIDER)

void pixmira_sim_device_provider_init(PixmiraSimDeviceProvider*) {}

GList* probe(GstDeviceProvider*)
{
    GList* devices = nullptr;
    const char* list = std::getenv(kVideoSimulatorsVariable);
    std::stringstream paths(list ? list : "");
    std::string path;
    // The variable holds socket paths separated by colons. Empty entries are skipped, so "a::b"
    // names two sockets, and so are paths where nothing answers the probe.
    while (std::getline(paths, path, ':')) {
        if (path.empty() || !TSimVideoClient::Probe(path))
            continue;
        const auto grabber = SimulatedGrabberFor(path);
        // These caps show the standard at the time of probing; an element made from the device
        // asks the grabber again in getCaps().
        GstCaps* caps = grabberCaps(*grabber);
        GstStructure* properties =
            gst_structure_new("pixmira-sim-properties", "device.api", G_TYPE_STRING, kSimDeviceApi, "device.path",
                              G_TYPE_STRING, path.c_str(), nullptr);
        auto* device = reinterpret_cast<PixmiraSimDevice*>(
            g_object_new(pixmira_sim_device_get_type(), "display-name", grabber->Description().Card.c_str(),
                         "device-class", "Video/Source", "caps", caps, "properties", properties, nullptr));
        device->path = g_strdup(path.c_str());
        // The device keeps its own hold on the caps and a copy of the properties, so both locals
        // are released here.
        gst_caps_unref(caps);
        gst_structure_free(properties);
        // A new device has a floating reference; sinking it gives the list a full one, which
        // passes to the caller with the list.
        devices = g_list_append(devices, gst_object_ref_sink(device));
    }
    return devices;
}

void pixmira_sim_device_provider_class_init(PixmiraSimDeviceProviderClass* klass)
{
    GstDeviceProviderClass* provider = GST_DEVICE_PROVIDER_CLASS(klass);
    // Only probe is provided, without start or stop handlers, so this provider does not itself
    // watch for sockets that appear later.
    provider->probe = probe;
    gst_device_provider_class_set_static_metadata(provider, "Simulated analogue video", "Source/Video",
                                                  "Lists the simulated camera's analogue outputs", "Pixmira");
}

} // namespace

gboolean SimVideoPluginInit(GstPlugin* plugin)
{
    GST_DEBUG_CATEGORY_INIT(pixmira_sim_debug, "pixmirasim", 0, "simulated analogue video");
    // Rank NONE keeps automatic element selection away from the source, which createElement()
    // requests by name. The provider is registered only if the element was, since its devices
    // would otherwise have nothing to create.
    return gst_element_register(plugin, "pixmirasimsrc", GST_RANK_NONE, pixmira_sim_src_get_type()) &&
           gst_device_provider_register(plugin, "pixmirasimdeviceprovider", GST_RANK_PRIMARY,
                                        pixmira_sim_device_provider_get_type());
}

// Needs GStreamer initialised first, as EnsureGStreamer() does. The static local registers the
// plugin once, even with several threads calling, and later calls return the same result.
bool RegisterSimVideoPlugin()
{
    static const bool registered = gst_plugin_register_static(
        GST_VERSION_MAJOR, GST_VERSION_MINOR, "pixmirasim", "The simulated camera's analogue video output",
        SimVideoPluginInit, "1.0", "Proprietary", "pixmira", "Pixmira", "Pixmira");
    return registered;
}

} // namespace pixmira
