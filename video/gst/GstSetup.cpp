/*
 * Initialises GStreamer and registers the simulated video plugin once per process; concurrent
 * callers wait for the first attempt, and later ones get its stored result, so a failure is not
 * retried.
 */
#include "video/gst/GstSetup.h"

#include "video/gst/SimVideoSource.h"

#include <cstdio>
#include <gst/gst.h>
#include <mutex>

namespace pixmira {

bool EnsureGStreamer()
{
    static std::once_flag once;
    static bool usable = false;
    std::call_once(once, [] {
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            std::fprintf(stderr, "GStreamer cannot start: %s\n", error ? error->message : "unknown error");
            if (error)
                g_error_free(error);
            return;
        }
        usable = RegisterSimVideoPlugin();
    });
    return usable;
}

} // namespace pixmira
