// The simulated analogue video source as a loadable plugin, for
// gst-launch-1.0 and other GStreamer programs (GST_PLUGIN_PATH pointing at
// the folder of libgstpixmirasim.so).
#include "video/gst/SimVideoSource.h"

#define PACKAGE "pixmira"

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, pixmirasim, "The simulated camera's analogue video output",
                  pixmira::SimVideoPluginInit, "1.0", "Proprietary", "pixmira", "Pixmira")
