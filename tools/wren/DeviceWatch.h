#pragma once
// Which device the camera library is waiting for while it looks for cameras.
//
// The library probes one device at a time with an INQUIRY that may wait 45 s
// for its answer, and says nothing until the whole search ends. The device it
// is probing is an open descriptor of this process, though, so the tool can
// name it from /proc/self/fd: a SCSI node by its path, a simulated camera by
// the path of the Unix socket it is connected to.

#include <chrono>
#include <functional>
#include <set>
#include <string>

namespace pixmira::wrentool {

// The open file descriptors of this process.
std::set<int> openDescriptors();

// The name of descriptor `fd` when it is a device: the path of a character or
// block device node, or the path of the Unix socket it is connected to. Empty
// for anything else (files, pipes, unnamed sockets) and for a closed fd.
std::string deviceName(int fd);

// Runs `work` on a worker thread and returns its result. Meanwhile every
// device that `work` keeps open for longer than `patience` is passed once to
// `onWaiting`, and when such a device is closed again, it is passed to
// `onDone` with the time it was held. Both are called on the calling thread.
// `work` must not call back into the caller's objects.
int watchDevices(const std::function<int()>& work, std::chrono::milliseconds patience,
                 const std::function<void(const std::string& device)>& onWaiting,
                 const std::function<void(const std::string& device, std::chrono::milliseconds held)>& onDone);

} // namespace pixmira::wrentool
