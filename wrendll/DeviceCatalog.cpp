/*
 * Lists camera nodes from the /sys folders and WREN_SIMULATORS, and turns a chosen entry into an
 * open device. candidates() takes its nodes from diskNodes() or genericNodes() and appends the
 * simulator sockets; an entry handed back to open() goes on to openDevice(). The folders and the
 * variable are read again on each call, so nothing is cached and a device attached later appears
 * in the next list. Failures to open come out as positive errno values.
 */
#include "wrendll/DeviceCatalog.h"

#include "wrendll/SgDevice.h"
#include "wrendll/SimulatorDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace pixmira::wren {

namespace {

// Kernel device names sort by length first, then by text: sdz before sdaa,
// sg9 before sg10.
bool kernelNameLess(const std::string& a, const std::string& b)
{
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

std::vector<std::string> listNames(const std::filesystem::path& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overloads keep a missing folder from throwing: the loop ends at once and the
    // list is empty. An error midway keeps the names found so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The strict size test leaves out an entry that is the bare prefix, such as "sd" with
        // nothing after it.
        if (name.size() > prefix.size() && name.starts_with(prefix))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), kernelNameLess);
    return names;
}

} // namespace

std::unique_ptr<ScsiDevice> openDevice(DeviceKind kind, const std::string& path, int& error)
{
    error = 0;
    if (kind == DeviceKind::Simulator) {
        const int fd = connectSimulator(path);
        if (fd < 0) {
            // The descriptor doubles as the error: a negative value is a negated errno, so -13
            // reaches the caller as 13.
            error = -fd;
            return nullptr;
        }
        return std::make_unique<SimulatorDevice>(path, fd);
    }
    const int fd = SgDevice::openNode(kind, path);
    if (fd < 0) {
        error = -fd;
        return nullptr;
    }
    return std::make_unique<SgDevice>(kind, path, fd);
}

std::vector<std::string> simulatorSockets()
{
    std::vector<std::string> sockets;
    const char* value = std::getenv("WREN_SIMULATORS");
    std::string_view list = value ? value : "";
    while (!list.empty()) {
        // For "/a::/b:" the first colon is at 2 and "/a" is stored; the rest, ":/b:", has its
        // colon at 0 and adds nothing; then "/b" is stored and the empty remainder ends the loop.
        const size_t colon = list.find(':');
        if (colon != 0)
            sockets.emplace_back(list.substr(0, colon));
        // Without this exit, npos + 1 would wrap to 0, nothing would be removed and the last entry
        // would repeat forever.
        if (colon == std::string_view::npos)
            break;
        list.remove_prefix(colon + 1);
    }
    return sockets;
}

SystemDeviceCatalog::SystemDeviceCatalog(std::filesystem::path sysRoot, std::filesystem::path devRoot)
    : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot))
{
}

std::vector<std::string> SystemDeviceCatalog::diskNodes() const
{
    std::vector<std::string> nodes;
    for (const std::string& name : listNames(sysRoot_ / "block", "sd"))
        nodes.push_back((devRoot_ / name).string());
    return nodes;
}

std::vector<std::string> SystemDeviceCatalog::genericNodes() const
{
    std::vector<std::string> nodes;
    for (const std::string& name : listNames(sysRoot_ / "class" / "scsi_generic", "sg"))
        nodes.push_back((devRoot_ / name).string());
    return nodes;
}

std::vector<DeviceCandidate> SystemDeviceCatalog::candidates(bool useDriveNames)
{
    std::vector<DeviceCandidate> result;
    if (useDriveNames) {
        for (std::string& node : diskNodes())
            result.push_back({DeviceKind::Disk, std::move(node)});
    } else {
        for (std::string& node : genericNodes())
            result.push_back({DeviceKind::Generic, std::move(node)});
    }
    // Added in both modes, so useDriveNames never hides the simulators.
    for (std::string& socket : simulatorSockets())
        result.push_back({DeviceKind::Simulator, std::move(socket)});
    return result;
}

std::unique_ptr<ScsiDevice> SystemDeviceCatalog::open(const DeviceCandidate& candidate, int& error)
{
    return openDevice(candidate.kind, candidate.path, error);
}

int SystemDeviceCatalog::probeDriveAccess()
{
    const std::vector<std::string> disks = diskNodes();
    if (disks.empty())
        return ENOENT;
    // Only the outcome of opening counts, so the descriptor is closed at once. The sorted list
    // makes this the first disk by name, not by folder order.
    const int fd = SgDevice::openNode(DeviceKind::Disk, disks.front());
    if (fd < 0)
        return -fd;
    ::close(fd);
    return 0;
}

} // namespace pixmira::wren
