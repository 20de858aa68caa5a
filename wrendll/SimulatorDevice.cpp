#include "wrendll/SimulatorDevice.h"

#include "wrendll/Log.h"
#include "wrendll/Protocol.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pixmira::wren {

namespace {

using Clock = std::chrono::steady_clock;

enum class IoResult { Ok, Closed, TimedOut, Failed };

struct IoStatus {
    IoResult result;
    int error;
};

IoStatus waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return {IoResult::TimedOut, ETIMEDOUT};
        pollfd item{fd, events, 0};
        const int ready = ::poll(&item, 1, static_cast<int>(left));
        if (ready > 0)
            return {IoResult::Ok, 0};
        if (ready < 0 && errno != EINTR)
            return {IoResult::Failed, errno};
    }
}

IoStatus sendAll(int fd, const uint8_t* data, size_t size, Clock::time_point deadline)
{
    while (size > 0) {
        const IoStatus ready = waitFor(fd, POLLOUT, deadline);
        if (ready.result != IoResult::Ok)
            return ready;
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return {errno == EPIPE || errno == ECONNRESET ? IoResult::Closed : IoResult::Failed, errno};
        }
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return {IoResult::Ok, 0};
}

IoStatus receiveAll(int fd, uint8_t* data, size_t size, Clock::time_point deadline)
{
    while (size > 0) {
        const IoStatus ready = waitFor(fd, POLLIN, deadline);
        if (ready.result != IoResult::Ok)
            return ready;
        const ssize_t got = ::recv(fd, data, size, MSG_DONTWAIT);
        if (got == 0)
            return {IoResult::Closed, ECONNRESET};
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return {errno == ECONNRESET ? IoResult::Closed : IoResult::Failed, errno};
        }
        data += got;
        size -= static_cast<size_t>(got);
    }
    return {IoResult::Ok, 0};
}

} // namespace

std::vector<uint8_t> simulatorRequestFrame(const ScsiRequest& request)
{
    const bool toDevice = request.direction == DataDirection::ToDevice;
    std::vector<uint8_t> frame(kSimRequestHeaderSize + (toDevice ? request.length : 0), 0);
    std::memcpy(frame.data(), "WRQ1", 4);
    frame[4] = request.cdbLength;
    frame[5] = request.direction == DataDirection::None ? 0 : toDevice ? 1 : 2;
    putLe32(frame.data() + 8, request.direction == DataDirection::None ? 0 : request.length);
    std::memcpy(frame.data() + 12, request.cdb.data(), std::min<size_t>(request.cdbLength, 16));
    if (toDevice && request.length > 0)
        std::memcpy(frame.data() + kSimRequestHeaderSize, request.data, request.length);
    return frame;
}

int64_t simulatorAnswerDataLength(std::span<const uint8_t, kSimAnswerHeaderSize> header, const ScsiRequest& request)
{
    if (std::memcmp(header.data(), "WRA1", 4) != 0 || header[5] > 32)
        return -1;
    const uint32_t length = getLe32(header.data() + 8);
    const uint32_t room = request.direction == DataDirection::FromDevice ? request.length : 0;
    if (length > room)
        return -1;
    return length;
}

int connectSimulator(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return -ENAMETOOLONG;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -errno;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        return -error;
    }
    return fd;
}

SimulatorDevice::SimulatorDevice(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

SimulatorDevice::~SimulatorDevice()
{
    if (fd_ >= 0)
        ::close(fd_);
}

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
        if (fd < 0)
            return ScsiOutcome{ScsiOutcome::Kind::DeviceGone, static_cast<uint32_t>(-fd), 0};
        fd_ = fd;
    }
    const auto deadline = Clock::now() + std::chrono::seconds(kCommandTimeoutSeconds);
    const auto ioFailure = [this](const IoStatus& status) {
        switch (status.result) {
        case IoResult::Closed:
            return fail(ScsiOutcome::Kind::DeviceGone, static_cast<uint32_t>(status.error));
        default:
            return fail(ScsiOutcome::Kind::SystemError, static_cast<uint32_t>(status.error));
        }
    };

    const std::vector<uint8_t> frame = simulatorRequestFrame(request);
    IoStatus status = sendAll(fd_, frame.data(), frame.size(), deadline);
    if (status.result != IoResult::Ok)
        return ioFailure(status);

    std::array<uint8_t, kSimAnswerHeaderSize> header{};
    status = receiveAll(fd_, header.data(), header.size(), deadline);
    if (status.result != IoResult::Ok)
        return ioFailure(status);
    const int64_t length = simulatorAnswerDataLength(header, request);
    if (length < 0)
        return fail(ScsiOutcome::Kind::BadAnswer, 0);
    if (length > 0) {
        status = receiveAll(fd_, request.data, static_cast<size_t>(length), deadline);
        if (status.result != IoResult::Ok)
            return ioFailure(status);
    }
    const ScsiOutcome outcome{ScsiOutcome::Kind::Done, 0, static_cast<uint32_t>(length)};
    logRequest(path_, request, outcome, header[4], 0, 0);
    return outcome;
}

} // namespace pixmira::wren
