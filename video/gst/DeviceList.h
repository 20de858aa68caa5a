#pragma once
// The devices of the four categories the capture control chooses from:
// video capture devices, audio capture devices, video compressors and audio
// compressors. Video and audio devices come from GstDeviceMonitor (every
// provider, including the simulated analogue output; video devices are
// probed at every enumeration, audio devices come from one monitor that runs
// from the first enumeration on, see DeviceList.cpp); V4L2 capture nodes
// that no provider reports (a system without udev, the emulated grabber of
// the tests) are found by looking at /dev/video0 .. /dev/video63 as well.
// Compressors are the encoders whose output the AVI multiplexer takes.
//
// Display names: a device's friendly name, followed by " (n)" when it is the
// n-th device (n >= 2) of its category with that friendly name; devices are
// found again by display name.

#include "video/gst/GstPtr.h"

#include <memory>
#include <string>
#include <vector>

namespace pixmira {

enum class TDeviceCategory { VideoCapture, AudioCapture, VideoCompressor, AudioCompressor };

struct TCapDeviceInfo {
    std::string FriendlyName;
    std::string DisplayName;
    std::string Api;                   // "v4l2", "pixmira-sim", another provider's API, or "" (compressors)
    std::string Path;                  // the device node or socket; empty when there is none
    std::string FactoryName;           // compressors: the encoder's element factory
    std::shared_ptr<GstDevice> Device; // when a provider reported it

    // A new element for the device (floating reference), or null.
    GstElement* CreateElement(const char* name) const;
    // Whether the device is still there (its node or socket exists; a
    // provider's device is asked again).
    bool Present() const;
};

using TDeviceList = std::vector<std::shared_ptr<const TCapDeviceInfo>>;

TDeviceList EnumerateDevices(TDeviceCategory category);

// " (n)" display names for a list of friendly names, in order.
std::vector<std::string> DisplayNames(const std::vector<std::string>& friendlyNames);

} // namespace pixmira
