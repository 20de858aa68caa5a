/*
 * Carries SCSI requests to a camera simulator over a Unix stream socket. A request is packed into
 * one frame and sent whole; then a fixed-size answer header is read and checked, and the data it
 * announces goes straight into the caller's buffer. The stream has no resynchronisation marks, so
 * the two sides stay aligned only while each frame is transferred completely. After an error the
 * descriptor is therefore dropped, and the next request connects again.
 */
#include "wrendll/SimulatorDevice.h"

#include "wrendll/Log.h"
#include "wrendll/Protocol.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace pixmira::wren {

namespace {

// While a full backlog refuses a connection, it is tried again this often.
constexpr int kConnectRetryMs = 10;

enum class IoResult { Ok, Closed, TimedOut, Failed };

// `error` holds an errno value, or 0 when the result is Ok.
struct IoStatus {
    IoResult result;
    int error;
};

// The socket blocks with a time-out of its own (SO_RCVTIMEO / SO_SNDTIMEO),
// so a request costs one system call per direction in the common case.
IoStatus failure(int error)
{
    // On a blocking socket with a time-out set, EAGAIN means that the time-out ran out, so it is
    // reported as ETIMEDOUT.
    if (error == EAGAIN || error == EWOULDBLOCK)
        return {IoResult::TimedOut, ETIMEDOUT};
    if (error == EPIPE || error == ECONNRESET || error == ENOTCONN)
        return {IoResult::Closed, error};
    return {IoResult::Failed, error};
}

// Splits the time into seconds and microseconds: 1500 ms becomes 1 s and 500000 us. A value of 0
// would switch the time-outs off and let a call block without limit.
void applyTimeout(int fd, int milliseconds)
{
    const timeval timeout{milliseconds / 1000, static_cast<suseconds_t>(milliseconds % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

IoStatus sendAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        // A stream socket may take only part of the data, hence the loop. MSG_NOSIGNAL turns a
        // closed peer into EPIPE, which failure() maps to Closed; otherwise SIGPIPE would by
        // default end the whole process.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return failure(errno);
        }
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return {IoResult::Ok, 0};
}

IoStatus receiveAll(int fd, uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t got = ::recv(fd, data, size, 0);
        // Since `size` is above 0 here, a result of 0 can only mean that the peer closed the
        // connection, even in the middle of a frame.
        if (got == 0)
            return {IoResult::Closed, ECONNRESET};
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return failure(errno);
        }
        data += got;
        size -= static_cast<size_t>(got);
    }
    return {IoResult::Ok, 0};
}

} // namespace

std::vector<uint8_t> simulatorRequestFrame(const ScsiRequest& request)
{
    std::vector<uint8_t> frame;
    buildSimulatorRequestFrame(request, frame);
    return frame;
}

void buildSimulatorRequestFrame(const ScsiRequest& request, std::vector<uint8_t>& frame)
{
    const bool toDevice = request.direction == DataDirection::ToDevice;
    // Zero-filling clears what the previous request left in a reused buffer, including header
    // bytes 6 and 7 and the unused tail of the command block. Sending 512 bytes gives a frame of
    // 28 + 512 = 540 bytes; asking for 512 bytes gives 28, with the 512 only in the length field
    // at offset 8.
    frame.assign(kSimRequestHeaderSize + (toDevice ? request.length : 0), 0);
    std::memcpy(frame.data(), "WRQ1", 4);
    frame[4] = request.cdbLength;
    frame[5] = request.direction == DataDirection::None ? 0 : toDevice ? 1 : 2;
    putLe32(frame.data() + 8, request.direction == DataDirection::None ? 0 : request.length);
    std::memcpy(frame.data() + 12, request.cdb.data(), std::min<size_t>(request.cdbLength, 16));
    if (toDevice && request.length > 0)
        std::memcpy(frame.data() + kSimRequestHeaderSize, request.data, request.length);
}

int64_t simulatorAnswerDataLength(std::span<const uint8_t, kSimAnswerHeaderSize> header, const ScsiRequest& request)
{
    if (std::memcmp(header.data(), "WRA1", 4) != 0 || header[5] > 32)
        return -1;
    const uint32_t length = getLe32(header.data() + 8);
    // The data is later received directly into the request's buffer, so this limit keeps it within
    // bounds. For a read of 512 bytes, an announced 100 is accepted and 600 is rejected; in the
    // other directions only 0 passes.
    const uint32_t room = request.direction == DataDirection::FromDevice ? request.length : 0;
    if (length > room)
        return -1;
    return length;
}

int connectSimulator(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero, which the copy below includes.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return -ENAMETOOLONG;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -errno;
    // A listener whose backlog is full keeps a blocking connect() waiting
    // until it accepts, and a non-blocking one fails with EAGAIN meanwhile:
    // it is tried again until the time-out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
    while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        int error = errno;
        if (error == EINTR)
            continue;
        if (error == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Stands if poll() sees nothing before the deadline; otherwise SO_ERROR overwrites it
            // with the real result, 0 meaning connected. The remaining time is clamped at 0
            // because a negative value would make poll() wait forever.
            error = ETIMEDOUT;
            if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(0, left.count()))) > 0) {
                socklen_t length = sizeof error;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            }
            if (error == 0)
                break;
        } else if (error == EAGAIN && std::chrono::steady_clock::now() < deadline) {
            ::poll(nullptr, 0, kConnectRetryMs);
            continue;
        }
        ::close(fd);
        // EAGAIN gets here only once the deadline has passed, so the caller sees it as a time-out.
        return -(error == EAGAIN ? ETIMEDOUT : error);
    }
    // The exchanges block, with the time-outs below.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    applyTimeout(fd, commandTimeoutMs());
    return fd;
}

// Takes ownership of `fd`. The time-outs are not set here: a descriptor passed in is expected to
// carry the current command time-out already, as connectSimulator() leaves it.
SimulatorDevice::SimulatorDevice(std::string path, int fd)
    : path_(std::move(path)), fd_(fd), timeoutMs_(commandTimeoutMs())
{
}

SimulatorDevice::~SimulatorDevice()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Needs an open fd_. Closing also discards a late answer, which the next request would otherwise
// read as its own.
ScsiOutcome SimulatorDevice::fail(ScsiOutcome::Kind kind, uint32_t error)
{
    // The stream is out of step after any failure: start afresh next time.
    ::close(fd_);
    fd_ = -1;
    return ScsiOutcome{kind, error, 0};
}

ScsiOutcome SimulatorDevice::execute(const ScsiRequest& request)
{
    if (fd_ < 0) {
        const int fd = connectSimulator(path_);
        // Any connection failure counts as a missing device. There is no descriptor to close yet,
        // so fail() is not used.
        if (fd < 0)
            return ScsiOutcome{ScsiOutcome::Kind::DeviceGone, static_cast<uint32_t>(-fd), 0};
        fd_ = fd;
        timeoutMs_ = commandTimeoutMs();
    }
    // A time-out chosen since the connection was made applies from now on.
    if (const int timeout = commandTimeoutMs(); timeout != timeoutMs_) {
        applyTimeout(fd_, timeout);
        timeoutMs_ = timeout;
    }
    const auto ioFailure = [this](const IoStatus& status) {
        switch (status.result) {
        case IoResult::Closed:
            return fail(ScsiOutcome::Kind::DeviceGone, static_cast<uint32_t>(status.error));
        // Covers time-outs too, which arrive here as ETIMEDOUT.
        default:
            return fail(ScsiOutcome::Kind::SystemError, static_cast<uint32_t>(status.error));
        }
    };

    buildSimulatorRequestFrame(request, frame_);
    IoStatus status = sendAll(fd_, frame_.data(), frame_.size());
    if (status.result != IoResult::Ok)
        return ioFailure(status);

    std::array<uint8_t, kSimAnswerHeaderSize> header{};
    status = receiveAll(fd_, header.data(), header.size());
    if (status.result != IoResult::Ok)
        return ioFailure(status);
    const int64_t length = simulatorAnswerDataLength(header, request);
    if (length < 0)
        return fail(ScsiOutcome::Kind::BadAnswer, 0);
    if (length > 0) {
        status = receiveAll(fd_, request.data, static_cast<size_t>(length));
        if (status.result != IoResult::Ok)
            return ioFailure(status);
    }
    // `length` may be smaller than the requested length. The SCSI status in header[4] is only
    // logged; the outcome is Done whatever it says.
    const ScsiOutcome outcome{ScsiOutcome::Kind::Done, 0, static_cast<uint32_t>(length)};
    logRequest(path_, request, outcome, header[4], 0, 0);
    return outcome;
}

} // namespace pixmira::wren
