/*
 * Runs a blocking job on a worker thread while the calling thread polls the process's open
 * descriptors to see which devices the job holds. Each poll leaves out the descriptors open before
 * the job began, names the rest with deviceName and carries the time of first sight from the
 * previous poll's map into a new one. Callbacks run between polls on the calling thread, and the
 * job's result or exception comes back through the future.
 */
#include "tools/wren/DeviceWatch.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <future>
#include <map>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace pixmira::wrentool {

namespace {

using Clock = std::chrono::steady_clock;

// Often enough to name a device soon after `patience`, rarely enough to cost
// nothing next to a 45-s wait.
constexpr auto kPollInterval = std::chrono::milliseconds(200);

std::string socketPeerPath(int fd)
{
    sockaddr_un peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 || peer.sun_family != AF_UNIX ||
        size <= offsetof(sockaddr_un, sun_path))
        return {};
    // An abstract socket's name starts with a 0 byte and reads as empty here.
    const size_t room = std::min<size_t>(size - offsetof(sockaddr_un, sun_path), sizeof peer.sun_path);
    return std::string(peer.sun_path, strnlen(peer.sun_path, room));
}

std::string linkTarget(int fd)
{
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    // readlink cuts a long target without telling and adds no terminator, so a result that fills
    // the buffer may be incomplete and is dropped.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target)
        return {};
    return std::string(target, static_cast<size_t>(length));
}

} // namespace

std::set<int> openDescriptors()
{
    std::set<int> descriptors;
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder)
        return descriptors;
    // Listing the folder opens a descriptor of its own, which would otherwise show up in the
    // result.
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // "." and ".." are dropped here: strtol uses none of their characters and leaves `end` at
        // the start.
        if (end != entry->d_name && *end == '\0' && fd != own && fd >= 0 && fd <= INT_MAX)
            descriptors.insert(static_cast<int>(fd));
    }
    ::closedir(folder);
    return descriptors;
}

std::string deviceName(int fd)
{
    struct stat info {};
    // The worker may close a descriptor between the listing and this call; the empty name makes
    // the poll skip it.
    if (::fstat(fd, &info) != 0)
        return {};
    if (S_ISSOCK(info.st_mode))
        return socketPeerPath(fd);
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return linkTarget(fd);
    return {};
}

int watchDevices(const std::function<int()>& work, std::chrono::milliseconds patience,
                 const std::function<void(const std::string& device)>& onWaiting,
                 const std::function<void(const std::string& device, std::chrono::milliseconds held)>& onDone)
{
    const std::set<int> before = openDescriptors();
    std::future<int> result;
    try {
        // The launch policy matters: a deferred task would never become ready, and the loop below
        // would not end.
        result = std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        return work(); // no thread to spare: the same work, unwatched
    }

    struct Held {
        Clock::time_point since;
        bool reported = false;
    };
    std::map<std::string, Held> held; // device name -> since when it is open
    const auto finish = [&](const std::string& name, const Held& h, Clock::time_point now) {
        if (h.reported)
            onDone(name, std::chrono::duration_cast<std::chrono::milliseconds>(now - h.since));
    };
    // The wait is both the pause between polls and the test for the end, so a finished job is
    // noticed at once.
    while (result.wait_for(kPollInterval) != std::future_status::ready) {
        const Clock::time_point now = Clock::now();
        std::map<std::string, Held> current;
        for (const int fd : openDescriptors()) {
            if (before.count(fd) != 0)
                continue;
            std::string name = deviceName(fd);
            if (name.empty())
                continue;
            // A name seen in the last poll keeps its start time and its reported mark; a new one
            // starts now. Two descriptors with the same name share one entry.
            const auto known = held.find(name);
            current[name] = known != held.end() ? known->second : Held{now};
        }
        // Names that vanished since the last poll are closed; finish() passes on only those that
        // were reported.
        for (const auto& [name, h] : held)
            if (current.count(name) == 0)
                finish(name, h, now);
        held = std::move(current);
        for (auto& [name, h] : held) {
            if (!h.reported && now - h.since >= patience) {
                h.reported = true;
                onWaiting(name);
            }
        }
    }
    // The job can end between polls, so devices still in the map are finished here, before get()
    // can rethrow the job's exception.
    const Clock::time_point end = Clock::now();
    for (const auto& [name, h] : held)
        finish(name, h, end);
    return result.get();
}

} // namespace pixmira::wrentool
