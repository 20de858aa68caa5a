/*
 * Executes SCSI requests on a Linux device node through the SG_IO ioctl. execute reopens the node
 * if needed, builds the header with makeSgIoHeader, issues the ioctl and has classifySgResult
 * reduce the result to one outcome, which is logged. The object owns its descriptor: -1 means
 * closed, a DeviceGone outcome closes it, and the next request tries to open the path again.
 */
#include "wrendll/SgDevice.h"

#include "wrendll/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace pixmira::wren {

namespace {

// Host (adapter) status values of the Linux SCSI midlayer.
constexpr uint16_t kHostOk = 0x00;
constexpr uint16_t kHostNoConnect = 0x01;
constexpr uint16_t kHostTimeOut = 0x03;
constexpr uint16_t kHostBadTarget = 0x04;
// Driver status: the low bits say how the command ended, 0x08 flags sense data.
constexpr uint16_t kDriverStatusMask = 0x07;
constexpr uint16_t kDriverTimeout = 0x06;

// Counts repeats after the first try, so a request is issued at most nine times.
constexpr int kMaxInterruptedRetries = 8;

// These errors lead execute to drop the descriptor; others leave it open and are reported as
// system errors.
bool meansDeviceGone(int error)
{
    return error == ENODEV || error == ENXIO || error == ENOENT || error == EBADF || error == ENOTCONN ||
           error == ESHUTDOWN;
}

} // namespace

sg_io_hdr_t makeSgIoHeader(const ScsiRequest& request, uint8_t* sense)
{
    sg_io_hdr_t header;
    // Fields not set below, such as the flags and the scatter list count, must be zero for a plain
    // single-buffer transfer.
    std::memset(&header, 0, sizeof header);
    header.interface_id = 'S';
    switch (request.direction) {
    case DataDirection::None:
        header.dxfer_direction = SG_DXFER_NONE;
        break;
    case DataDirection::ToDevice:
        header.dxfer_direction = SG_DXFER_TO_DEV;
        break;
    case DataDirection::FromDevice:
        header.dxfer_direction = SG_DXFER_FROM_DEV;
        break;
    }
    header.cmd_len = request.cdbLength;
    header.mx_sb_len = kSenseLength;
    header.dxfer_len = request.direction == DataDirection::None ? 0 : request.length;
    header.dxferp = request.direction == DataDirection::None ? nullptr : request.data;
    // The cast is needed because the header's pointer type is not const. The header points into
    // the request and the sense buffer, so both must outlive the ioctl.
    header.cmdp = const_cast<unsigned char*>(request.cdb.data());
    header.sbp = sense;
    header.timeout = static_cast<unsigned>(commandTimeoutMs());
    return header;
}

// The checks run from the outside in: the ioctl result, then host status, then driver status. The
// header's status fields count only once the ioctl itself has succeeded.
ScsiOutcome classifySgResult(int ioctlResult, int errorNumber, const sg_io_hdr_t& header)
{
    ScsiOutcome outcome;
    if (ioctlResult < 0) {
        outcome.kind = meansDeviceGone(errorNumber) ? ScsiOutcome::Kind::DeviceGone : ScsiOutcome::Kind::SystemError;
        outcome.error = static_cast<uint32_t>(errorNumber);
        return outcome;
    }
    switch (header.host_status) {
    case kHostOk:
        break;
    case kHostNoConnect:
    case kHostBadTarget:
        outcome.kind = ScsiOutcome::Kind::DeviceGone;
        outcome.error = ENODEV;
        return outcome;
    case kHostTimeOut:
        outcome.kind = ScsiOutcome::Kind::SystemError;
        outcome.error = ETIMEDOUT;
        return outcome;
    default:
        outcome.kind = ScsiOutcome::Kind::SystemError;
        outcome.error = EIO;
        return outcome;
    }
    // The mask drops the sense flag, so 0x0E (0x06 with 0x08) is still recognised as a time-out.
    if ((header.driver_status & kDriverStatusMask) == kDriverTimeout) {
        outcome.kind = ScsiOutcome::Kind::SystemError;
        outcome.error = ETIMEDOUT;
        return outcome;
    }
    // The residual is what was not moved: 512 asked with 100 left gives 412. Signed 64-bit
    // arithmetic and the clamp keep an odd residual, negative or larger than the request, within
    // 0..dxfer_len.
    const int64_t moved = static_cast<int64_t>(header.dxfer_len) - header.resid;
    outcome.transferred = static_cast<uint32_t>(std::clamp<int64_t>(moved, 0, header.dxfer_len));
    return outcome;
}

SgDevice::SgDevice(DeviceKind kind, std::string path, int fd) : kind_(kind), path_(std::move(path)), fd_(fd) {}

SgDevice::~SgDevice()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Returns the descriptor, or the negated errno on failure, so one int carries both.
int SgDevice::openNode(DeviceKind kind, const std::string& path)
{
    int flags = O_RDWR | O_CLOEXEC;
    if (kind == DeviceKind::Disk)
        flags |= O_NONBLOCK;
    const int fd = ::open(path.c_str(), flags);
    return fd >= 0 ? fd : -errno;
}

ScsiOutcome SgDevice::execute(const ScsiRequest& request)
{
    if (fd_ < 0) {
        const int fd = openNode(kind_, path_);
        // fd_ stays -1 here, so the following request tries the open again.
        if (fd < 0)
            return ScsiOutcome{ScsiOutcome::Kind::DeviceGone, static_cast<uint32_t>(-fd), 0};
        fd_ = fd;
    }
    uint8_t sense[kSenseLength] = {};
    sg_io_hdr_t header = makeSgIoHeader(request, sense);
    int result = 0;
    int error = 0;
    for (int attempt = 0; attempt <= kMaxInterruptedRetries; ++attempt) {
        result = ::ioctl(fd_, SG_IO, &header);
        error = result < 0 ? errno : 0;
        // Only an interrupted or temporarily refused call is repeated. If every try ends that way,
        // the last error is classified as a system error.
        if (result >= 0 || (error != EINTR && error != EAGAIN))
            break;
    }
    const ScsiOutcome outcome = classifySgResult(result, error, header);
    logRequest(path_, request, outcome, header.status, header.host_status, header.driver_status);
    if (outcome.kind == ScsiOutcome::Kind::DeviceGone) {
        ::close(fd_);
        // Marking it closed triggers the reopen in the next execute and keeps the destructor from
        // closing the same number twice.
        fd_ = -1;
    }
    return outcome;
}

} // namespace pixmira::wren
