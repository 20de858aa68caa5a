#pragma once
// Where cameras are looked for, and how their nodes are opened.
//
// Real cameras are SCSI devices listed in /sys: with drive names, the SCSI
// disk nodes (/sys/block/sd* -> /dev/sd*); otherwise the SCSI generic nodes
// (/sys/class/scsi_generic/sg* -> /dev/sg*), which reach every SCSI device
// whatever its type. Simulated cameras follow: the Unix socket paths listed in
// WREN_SIMULATORS, separated by colons, in that order.

#include "wrendll/ScsiDevice.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pixmira::wren {

struct DeviceCandidate {
    DeviceKind kind = DeviceKind::Generic;
    std::string path;
};

class DeviceCatalog {
public:
    virtual ~DeviceCatalog() = default;
    // Nodes to probe, in discovery order.
    virtual std::vector<DeviceCandidate> candidates(bool useDriveNames) = 0;
    // Opens a node; null with an errno in `error` when it cannot be opened.
    virtual std::unique_ptr<ScsiDevice> open(const DeviceCandidate& candidate, int& error) = 0;
    // Tries to open the first disk node for reading and writing: 0 when that
    // works, ENOENT when there is no disk node, otherwise the errno.
    virtual int probeDriveAccess() = 0;
};

// The running system: /sys and /dev under the given roots (tests point them
// at a folder of their own).
class SystemDeviceCatalog : public DeviceCatalog {
public:
    explicit SystemDeviceCatalog(std::filesystem::path sysRoot = "/sys", std::filesystem::path devRoot = "/dev");

    std::vector<DeviceCandidate> candidates(bool useDriveNames) override;
    std::unique_ptr<ScsiDevice> open(const DeviceCandidate& candidate, int& error) override;
    int probeDriveAccess() override;

    // The node lists alone, in kernel name order (sdb before sdaa, sg2 before sg10).
    std::vector<std::string> diskNodes() const;
    std::vector<std::string> genericNodes() const;

private:
    std::filesystem::path sysRoot_;
    std::filesystem::path devRoot_;
};

// The socket paths of WREN_SIMULATORS (empty entries skipped).
std::vector<std::string> simulatorSockets();

} // namespace pixmira::wren
