#pragma once
// SCSI pass-through on Linux: one SG_IO ioctl per request on a /dev/sg* or
// /dev/sd* node.

#include "wrendll/ScsiDevice.h"

#include <scsi/sg.h>

namespace pixmira::wren {

constexpr uint8_t kSenseLength = 32;

// The SG_IO request for `request`; `sense` must hold kSenseLength bytes.
sg_io_hdr_t makeSgIoHeader(const ScsiRequest& request, uint8_t* sense);

// Maps everything SG_IO reports about one request to one outcome:
// - the ioctl failed: ENODEV, ENXIO, ENOENT, EBADF, ENOTCONN, ESHUTDOWN mean
//   the device has gone, any other errno is a system error;
// - host status: no connection / bad target mean gone, a time-out is
//   ETIMEDOUT, any other host failure EIO;
// - driver status: a time-out is ETIMEDOUT; sense and other completion
//   states belong to the SCSI status, which the camera protocol never
//   examines (the command counts as done);
// - the residual count gives the bytes actually transferred.
ScsiOutcome classifySgResult(int ioctlResult, int errorNumber, const sg_io_hdr_t& header);

class SgDevice : public ScsiDevice {
public:
    // Takes an open descriptor of `path` (or -1 to open at the first request).
    SgDevice(DeviceKind kind, std::string path, int fd);
    ~SgDevice() override;
    SgDevice(const SgDevice&) = delete;
    SgDevice& operator=(const SgDevice&) = delete;

    ScsiOutcome execute(const ScsiRequest& request) override;

    // Opens a node as the camera library does (read and write, non-blocking
    // for disk nodes without a medium). Returns the descriptor or -errno.
    static int openNode(DeviceKind kind, const std::string& path);

private:
    DeviceKind kind_;
    std::string path_;
    int fd_;
};

} // namespace pixmira::wren
