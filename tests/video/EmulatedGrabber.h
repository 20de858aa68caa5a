#pragma once
// The emulated V4L2 grabber's controls, found in the process when the test
// runs with libpixmira_v4l2emu.so preloaded (its CMake entry arranges that).
// A test that needs it fails without it rather than skipping: a skip would
// pass for a run that tested nothing.

#include "tests/video/v4l2emu/V4L2Emulator.h"

#include <dlfcn.h>

namespace pixmira::test {

struct TEmulatedGrabber {
    PixmiraV4l2EmuUnplug Unplug =
        reinterpret_cast<PixmiraV4l2EmuUnplug>(::dlsym(RTLD_DEFAULT, "pixmira_v4l2emu_unplug"));
    PixmiraV4l2EmuReplug Replug =
        reinterpret_cast<PixmiraV4l2EmuReplug>(::dlsym(RTLD_DEFAULT, "pixmira_v4l2emu_replug"));
    PixmiraV4l2EmuCalls Calls = reinterpret_cast<PixmiraV4l2EmuCalls>(::dlsym(RTLD_DEFAULT, "pixmira_v4l2emu_calls"));
    PixmiraV4l2EmuFrames Frames =
        reinterpret_cast<PixmiraV4l2EmuFrames>(::dlsym(RTLD_DEFAULT, "pixmira_v4l2emu_frames"));

    bool Loaded() const { return Unplug && Replug && Calls && Frames; }
};

} // namespace pixmira::test
