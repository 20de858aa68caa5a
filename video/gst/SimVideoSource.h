#pragma once
// The GStreamer side of the simulated camera's analogue output:
//
// - the source element "pixmirasimsrc" (property "device": the simulator's
//   video socket): a live source that receives the simulator's frames and
//   delivers them as the virtual grabber for that socket is set up (format,
//   size, frame rate, picture controls; VirtualGrabber.h). The buffer
//   offset is the signal's frame number, and a reference timestamp meta
//   (caps "timestamp/x-pixmira-capture") carries the frame's capture time
//   on CLOCK_MONOTONIC. A simulator that goes away during streaming, or
//   leaves a frame unfinished for the client's frame time, is an error
//   (resource, read) "The video device is gone." Every frame is checked
//   before a pixel is written (TSimVideoClient::Read, FrameFits, and the
//   grabber's format against the negotiated one); stopping or flushing
//   never waits for the sender, and a frame cut off by a flush is given up
//   for a new connection.
// - the device provider "pixmirasimdeviceprovider": one device (class
//   "Video/Source", API "pixmira-sim", path the socket) for every socket in
//   WREN_VIDEO_SIMULATORS (colon-separated) on which a simulator listens, so
//   that GstDeviceMonitor lists the output like a capture card.
//
// RegisterSimVideoPlugin() registers both with the process's registry (in
// the program, once, after gst_init); the same code is built as the
// loadable plugin "pixmirasim" for gst-launch-1.0 (see SimPluginModule.cpp).

#include <gst/gst.h>

namespace pixmira {

// The environment variable that names the simulators' video sockets.
inline constexpr const char* kVideoSimulatorsVariable = "WREN_VIDEO_SIMULATORS";
// The device API name of the simulated devices.
inline constexpr const char* kSimDeviceApi = "pixmira-sim";

// Registers the plugin statically; safe to call more than once.
bool RegisterSimVideoPlugin();

// The plugin's init function: registers the element and the provider.
gboolean SimVideoPluginInit(GstPlugin* plugin);

} // namespace pixmira
