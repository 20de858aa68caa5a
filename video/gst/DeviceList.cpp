/*
 * Lists capture devices and compressors, and makes GStreamer elements from the entries. Video
 * devices come from a device monitor and then from the /dev/video nodes it did not report, audio
 * devices from one long-running monitor, and compressors from the encoder factories whose output
 * avimux accepts. EnumerateDevices drops nameless entries, numbers equal names and hands the
 * entries out as shared constant objects. An entry later creates its element from its factory
 * name, its V4L2 path or its GstDevice, whichever applies first.
 */
#include "video/gst/DeviceList.h"

#include "video/gst/GstSetup.h"
#include "video/gst/SimVideoSource.h"
#include "video/virtualgrabber/SimVideoClient.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixmira {

namespace {

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// A device without properties and a field that is missing or not a string both give an empty
// string, so callers need only one test.
std::string propertyOf(GstDevice* device, const char* name)
{
    TGstPtr<GstStructure> properties(gst_device_get_properties(device));
    if (!properties)
        return {};
    const gchar* value = gst_structure_get_string(properties.get(), name);
    return value ? value : "";
}

bool isCaptureNode(const std::string& path, std::string& card)
{
    struct stat st {};
    // Checking for a character device first means that an ordinary file or a pipe at this path is
    // not opened.
    if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    v4l2_capability cap{};
    const bool queried = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
    ::close(fd);
    if (!queried)
        return false;
    // The capabilities field covers the whole physical device, device_caps just this node. Without
    // the choice, a camera's metadata node would pass as a capture node because its sibling can
    // capture.
    const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE))
        return false;
    // The card name is a 32-byte field; strnlen keeps the read inside it even without a
    // terminator.
    card.assign(reinterpret_cast<const char*>(cap.card), strnlen(reinterpret_cast<const char*>(cap.card), 32));
    return true;
}

TGstPtr<GstDeviceMonitor> newMonitor(const char* deviceClass)
{
    TGstPtr<GstDeviceMonitor> monitor(gst_device_monitor_new());
    gst_device_monitor_add_filter(monitor.get(), deviceClass, nullptr);
    // Every provider, so that a V4L2 node hidden behind another provider
    // is still listed as V4L2 (duplicates are dropped by path below).
    gst_device_monitor_set_show_all_devices(monitor.get(), TRUE);
    return monitor;
}

// The audio capture devices come from one monitor that runs as long as the
// process: the sound server's provider leaves descriptors and threads behind
// at every probe that finds no server, and the live video lists its devices
// at every rebuild. A monitor that runs keeps its list without probing; one
// that cannot start (no sound server) is not asked again, and there are no
// audio devices then.
GstDeviceMonitor* audioMonitor()
{
    // A static local is initialised once, also when several threads arrive together, and a null
    // from a failed start is kept just like a running monitor.
    static GstDeviceMonitor* const running = []() -> GstDeviceMonitor* {
        TGstPtr<GstDeviceMonitor> monitor = newMonitor("Audio/Source");
        if (!gst_device_monitor_start(monitor.get()))
            return nullptr;
        // Nobody reads the monitor's notes on devices coming and going (and
        // starting it opened its bus for them).
        TGstPtr<GstBus> bus(gst_device_monitor_get_bus(monitor.get()));
        // A flushing bus discards what is posted to it, so unread messages do not pile up while
        // the process runs.
        gst_bus_set_flushing(bus.get(), TRUE);
        return monitor.release(); // kept until the process ends
    }();
    return running;
}

std::vector<TCapDeviceInfo> monitorDevices(GstDeviceMonitor* monitor)
{
    std::vector<TCapDeviceInfo> devices;
    if (monitor == nullptr)
        return devices;
    GList* list = gst_device_monitor_get_devices(monitor);
    for (GList* item = list; item != nullptr; item = item->next) {
        auto* device = static_cast<GstDevice*>(item->data);
        TCapDeviceInfo info;
        TGstPtr<gchar> name(gst_device_get_display_name(device));
        info.FriendlyName = name ? name.get() : "";
        info.Api = propertyOf(device, "device.api");
        info.Path = propertyOf(device, "device.path");
        // Providers name the node differently; taking either property lets the same node be
        // recognised by path below.
        if (info.Path.empty())
            info.Path = propertyOf(device, "api.v4l2.path");
        if (info.Api.empty() && !propertyOf(device, "api.v4l2.path").empty())
            info.Api = "v4l2";
        // The list owns one reference to each device and gives it up when it is freed below. The
        // entry needs a reference of its own to outlive the list.
        gst_object_ref(device);
        info.Device = std::shared_ptr<GstDevice>(device, [](GstDevice* d) { gst_object_unref(d); });
        // The first entry for a path stays. Entries without a path are not compared, since they
        // would all look equal.
        const bool duplicate = !info.Path.empty() && std::any_of(devices.begin(), devices.end(),
                                                                 [&](const auto& d) { return d.Path == info.Path; });
        if (!duplicate)
            devices.push_back(std::move(info));
    }
    g_list_free_full(list, gst_object_unref);
    return devices;
}

std::vector<TCapDeviceInfo> compressors(bool video)
{
    std::vector<TCapDeviceInfo> result;
    GstElementFactory* mux = gst_element_factory_find("avimux");
    if (mux == nullptr)
        return result;
    // Takes over the reference from the factory lookup, so the returns below need no unref.
    TGstPtr<GstElementFactory> muxRef(mux);
    TGstPtr<GstCaps> muxCaps(gst_caps_new_empty());
    for (const GList* t = gst_element_factory_get_static_pad_templates(mux); t != nullptr; t = t->next) {
        auto* tmpl = static_cast<GstStaticPadTemplate*>(t->data);
        if (tmpl->direction != GST_PAD_SINK)
            continue;
        GstCaps* caps = gst_static_caps_get(&tmpl->static_caps);
        const bool isVideo = g_str_has_prefix(tmpl->name_template, "video");
        // Appending hands the caps over to muxCaps; caps of the other kind must be released here.
        if (isVideo == video)
            gst_caps_append(muxCaps.get(), caps);
        else
            gst_caps_unref(caps);
    }
    GList* factories = gst_element_factory_list_get_elements(
        video ? GST_ELEMENT_FACTORY_TYPE_VIDEO_ENCODER : GST_ELEMENT_FACTORY_TYPE_AUDIO_ENCODER, GST_RANK_MARGINAL);
    // Puts the highest rank first, so preferred encoders lead the list.
    factories = g_list_sort(factories, gst_plugin_feature_rank_compare_func);
    for (GList* item = factories; item != nullptr; item = item->next) {
        auto* factory = static_cast<GstElementFactory*>(item->data);
        // One common format between the encoder's outputs and the muxer's inputs is enough.
        if (!gst_element_factory_can_src_any_caps(factory, muxCaps.get()))
            continue;
        TCapDeviceInfo info;
        const gchar* longName = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_LONGNAME);
        info.FriendlyName = longName ? longName : GST_OBJECT_NAME(factory);
        info.FactoryName = GST_OBJECT_NAME(factory);
        result.push_back(std::move(info));
    }
    gst_plugin_feature_list_free(factories);
    return result;
}

} // namespace

GstElement* TCapDeviceInfo::CreateElement(const char* name) const
{
    // Compressors carry only a factory name. V4L2 devices are opened by path through v4l2src, even
    // if another provider reported them; the rest leave the choice of element to their GstDevice.
    if (!FactoryName.empty())
        return gst_element_factory_make(FactoryName.c_str(), name);
    if (Api == "v4l2" && !Path.empty()) {
        GstElement* source = gst_element_factory_make("v4l2src", name);
        if (source != nullptr)
            g_object_set(source, "device", Path.c_str(), nullptr);
        return source;
    }
    if (Device)
        return gst_device_create_element(Device.get(), name);
    return nullptr;
}

// Simulated and V4L2 devices are probed anew at each call. For other entries there is no test
// here, and they count as present.
bool TCapDeviceInfo::Present() const
{
    if (Api == kSimDeviceApi)
        return TSimVideoClient::Probe(Path);
    if (Api == "v4l2" && !Path.empty()) {
        std::string card;
        return isCaptureNode(Path, card);
    }
    return true;
}

std::vector<std::string> DisplayNames(const std::vector<std::string>& friendlyNames)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < friendlyNames.size(); ++i) {
        // Counts equal names up to and including this one, so the first gets 1 and stays bare:
        // "Cam", "Cam", "Cam" becomes "Cam", "Cam (2)", "Cam (3)".
        const auto same =
            std::count(friendlyNames.begin(), friendlyNames.begin() + static_cast<long>(i) + 1, friendlyNames[i]);
        names.push_back(same >= 2 ? friendlyNames[i] + " (" + std::to_string(same) + ")" : friendlyNames[i]);
    }
    return names;
}

TDeviceList EnumerateDevices(TDeviceCategory category)
{
    // GStreamer has to be initialised before the monitors and factory lookups below are used.
    EnsureGStreamer();
    std::vector<TCapDeviceInfo> found;
    switch (category) {
    case TDeviceCategory::VideoCapture: {
        // This monitor is a temporary that goes away once the list is built; the entries hold
        // their own device references.
        found = monitorDevices(newMonitor("Video/Source").get());
        for (int n = 0; n < 64; ++n) {
            const std::string path = "/dev/video" + std::to_string(n);
            std::string card;
            const bool listed =
                std::any_of(found.begin(), found.end(), [&path](const auto& d) { return d.Path == path; });
            // The order matters: a node the monitor already reported is not opened a second time.
            if (listed || !isCaptureNode(path, card))
                continue;
            TCapDeviceInfo info;
            info.FriendlyName = card;
            info.Api = "v4l2";
            info.Path = path;
            found.push_back(std::move(info));
        }
        break;
    }
    case TDeviceCategory::AudioCapture:
        found = monitorDevices(audioMonitor());
        break;
    case TDeviceCategory::VideoCompressor:
        found = compressors(true);
        break;
    case TDeviceCategory::AudioCompressor:
        found = compressors(false);
        break;
    }
    // Nameless entries must go before the names are collected, because display names are matched
    // to entries by index and the numbering counts each name in the list.
    std::erase_if(found, [](const TCapDeviceInfo& d) { return trimmed(d.FriendlyName).empty(); });
    std::vector<std::string> friendly;
    for (const auto& d : found)
        friendly.push_back(d.FriendlyName);
    const auto display = DisplayNames(friendly);
    TDeviceList list;
    for (size_t i = 0; i < found.size(); ++i) {
        found[i].DisplayName = display[i];
        // The display name is set before the move, as the shared entry is constant from then on.
        list.push_back(std::make_shared<const TCapDeviceInfo>(std::move(found[i])));
    }
    return list;
}

} // namespace pixmira
