#pragma once
// The control functions of the emulated V4L2 grabber (libpixmira_v4l2emu.so,
// preloaded with LD_PRELOAD). A test in the same process finds them with
// dlsym(RTLD_DEFAULT, ...); they are null when the library is not preloaded.
//
// Environment of the preloaded library:
//   PIXMIRA_V4L2EMU_DEVICES  nodes and card names, separated by ";" or "|":
//                            "/dev/video40=USB 2.0 Capture|/dev/video41=Other"
//   PIXMIRA_V4L2EMU_SOURCE   the simulator's video socket the grabbers are
//                            plugged into (read when streaming starts);
//                            without it they show colour bars
//   PIXMIRA_V4L2EMU_LOG      "1": one line per call on a node to stderr

extern "C" {
// Pulls the grabber at `node` out: its node vanishes, requests on open
// handles fail with ENODEV and poll reports an error.
typedef void (*PixmiraV4l2EmuUnplug)(const char* node);
// Plugs a new grabber of the same name in at `node` (settings at defaults).
typedef void (*PixmiraV4l2EmuReplug)(const char* node);
// How often a kind of call reached a node since the start: "stat", "open",
// "close", "dup", "ioctl", "mmap", "munmap", "poll", "read", or an ioctl by
// its request name ("VIDIOC_S_STD"); unknown requests count as "unknown".
typedef long (*PixmiraV4l2EmuCalls)(const char* kind);
// Frames the grabber at `node` filled and frames it had no buffer for.
typedef long (*PixmiraV4l2EmuFrames)(const char* node, int dropped);
}
