#include "video/virtualgrabber/SimVideoClient.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pixmira {

namespace {

namespace wire = pixmira::wren::sim::video;

constexpr uint64_t kMillisecond = 1000000;
// While a full backlog refuses a connection, it is tried again this often.
constexpr int kConnectRetryMs = 10;

uint64_t monotonicNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000ull + static_cast<uint64_t>(t.tv_nsec);
}

// Milliseconds from now to `deadlineNs` for poll(), at most `cap`.
int msUntil(uint64_t deadlineNs, int cap)
{
    const uint64_t now = monotonicNs();
    if (now >= deadlineNs)
        return 0;
    const uint64_t left = (deadlineNs - now + kMillisecond - 1) / kMillisecond;
    return static_cast<int>(std::min<uint64_t>(left, static_cast<uint64_t>(cap)));
}

// Waits on `wakeFd` (when there is one) for `ms`; true when it woke.
bool woken(int wakeFd, int ms)
{
    pollfd p{wakeFd, POLLIN, 0};
    const int ready = ::poll(&p, wakeFd >= 0 ? 1 : 0, ms);
    return ready > 0 && (p.revents & POLLIN);
}

// Connects within `timeoutMs`. A Unix socket's connect() blocks while the
// listener's backlog is full (a non-blocking one fails with EAGAIN): it is
// tried again until the time is up or `wakeFd` wakes. The socket is
// blocking again on success.
int connectTo(const std::string& path, int timeoutMs, int wakeFd, std::string& error)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        error = "invalid socket path: " + path;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    const uint64_t deadline = monotonicNs() + static_cast<uint64_t>(timeoutMs) * kMillisecond;
    const auto fail = [&](const std::string& why) {
        error = "no simulated video output on " + path + ": " + why;
        ::close(fd);
        return -1;
    };
    while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EINPROGRESS) {
            pollfd p[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
            const int ready = ::poll(p, wakeFd >= 0 ? 2 : 1, msUntil(deadline, timeoutMs));
            if (ready > 0 && wakeFd >= 0 && (p[1].revents & POLLIN))
                return fail("interrupted");
            int status = ETIMEDOUT;
            socklen_t length = sizeof status;
            if (ready > 0)
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &status, &length);
            if (status != 0)
                return fail(std::strerror(status));
            break;
        }
        if (errno != EAGAIN)
            return fail(std::strerror(errno));
        const int wait = msUntil(deadline, kConnectRetryMs);
        if (wait == 0)
            return fail("nobody accepts the connection (timed out)");
        if (woken(wakeFd, wait))
            return fail("interrupted");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool sendRequest(int fd, wire::Standard standard, std::string& error)
{
    uint8_t request[wire::kRequestSize] = {};
    std::memcpy(request, wire::kRequestMagic, 4);
    wire::putLe32(request + 4, static_cast<uint32_t>(standard));
    if (::send(fd, request, sizeof request, MSG_NOSIGNAL | MSG_DONTWAIT) != static_cast<ssize_t>(sizeof request)) {
        error = std::string("cannot ask for video: ") + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

TSimVideoClient::TSimVideoClient() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TSimVideoClient::~TSimVideoClient()
{
    Close();
    if (wake_ >= 0)
        ::close(wake_);
}

namespace {

std::atomic<int> probeTimeoutOverride{0};

} // namespace

void TSimVideoClient::SetProbeTimeout(int milliseconds)
{
    probeTimeoutOverride = milliseconds;
}

bool TSimVideoClient::Probe(const std::string& socketPath)
{
    // A listener on its way out still takes connections into its backlog;
    // only an answer shows that someone is there.
    TSimVideoClient client;
    std::string error;
    if (!client.Open(socketPath, wire::Standard::PAL, error))
        return false;
    uint8_t header[wire::kFrameHeaderSize];
    const int wait = probeTimeoutOverride > 0 ? probeTimeoutOverride.load() : kProbeTimeoutMs;
    uint64_t deadline = monotonicNs() + static_cast<uint64_t>(wait) * kMillisecond;
    return client.receive(header, sizeof header, deadline) == TWait::Ready &&
           std::memcmp(header, wire::kFrameMagic, 4) == 0;
}

bool TSimVideoClient::Open(const std::string& socketPath, wire::Standard standard, std::string& error)
{
    Close();
    if (Interrupted()) {
        error = "interrupted";
        return false;
    }
    const int fd = connectTo(socketPath, kConnectTimeoutMs, wake_, error);
    if (fd < 0)
        return false;
    if (!sendRequest(fd, standard, error)) {
        ::close(fd);
        return false;
    }
    socket_ = fd;
    const wire::StandardTiming timing = wire::timingOf(standard);
    minimumGapNs_ =
        1000000000ull * static_cast<uint64_t>(timing.rateDenominator) / static_cast<uint64_t>(timing.rateNumerator) / 2;
    lastArrivalNs_ = 0;
    lastCaptureNs_ = 0;
    return true;
}

void TSimVideoClient::Close()
{
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
}

void TSimVideoClient::Interrupt()
{
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(wake_, &one, sizeof one);
}

void TSimVideoClient::ClearInterrupt()
{
    uint64_t value = 0;
    [[maybe_unused]] ssize_t ignored = ::read(wake_, &value, sizeof value);
}

bool TSimVideoClient::Interrupted() const
{
    return woken(wake_, 0);
}

bool TSimVideoClient::pace()
{
    // Leaving the rest in the socket makes a flooding sender wait (or skip
    // frames, as the simulator does) instead of costing a core here.
    const uint64_t due = pacing_ ? lastArrivalNs_ + minimumGapNs_ : 0;
    while (monotonicNs() < due)
        if (woken(wake_, msUntil(due, 1000)))
            return false;
    return true;
}

TSimVideoClient::TWait TSimVideoClient::receive(uint8_t* p, size_t n, uint64_t& deadlineNs)
{
    while (n > 0) {
        // Before a frame begins the wait is the sender's pace (or the
        // caller's deadline, as the probe's); once it has begun, the whole
        // frame has kFrameTimeoutMs.
        const int timeout = deadlineNs == 0 ? -1 : msUntil(deadlineNs, std::numeric_limits<int>::max());
        pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return TWait::Closed;
        if (fds[1].revents & POLLIN)
            return TWait::Interrupted;
        const ssize_t got = ::recv(socket_, p, n, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (got <= 0)
            return TWait::Closed;
        if (deadlineNs == 0)
            deadlineNs = monotonicNs() + static_cast<uint64_t>(kFrameTimeoutMs) * kMillisecond;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return TWait::Ready;
}

TSimVideoClient::TReadResult TSimVideoClient::Read(TAnalogFrame& frame)
{
    if (socket_ < 0)
        return TReadResult::Closed;
    if (!pace())
        return TReadResult::Interrupted;
    const auto ended = [this](TWait wait) {
        // Inside a frame either way: the stream is out of step.
        Close();
        return wait == TWait::Interrupted ? TReadResult::Interrupted : TReadResult::Closed;
    };
    uint8_t header[wire::kFrameHeaderSize] = {};
    uint64_t deadline = 0;
    const TWait wait = receive(header, sizeof header, deadline);
    if (wait == TWait::Interrupted && deadline == 0)
        return TReadResult::Interrupted;
    if (wait != TWait::Ready)
        return ended(wait);
    const uint8_t* h = header;
    const uint32_t bytes = wire::readLe(h + 28, 4);
    const int width = static_cast<int>(wire::readLe(h + 16, 2));
    const int height = static_cast<int>(wire::readLe(h + 18, 2));
    if (std::memcmp(header, wire::kFrameMagic, 4) != 0 || std::memcmp(header + 24, wire::kYuy2, 4) != 0 || width < 1 ||
        height < 1 || width > kMaxAnalogWidth || height > kMaxAnalogHeight ||
        bytes != static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 2)
        return ended(TWait::Closed);
    frame.Yuy2.resize(bytes);
    frame.Width = width;
    frame.Height = height;
    const TWait body = receive(frame.Yuy2.data(), bytes, deadline);
    if (body != TWait::Ready)
        return ended(body);
    const uint64_t arrival = monotonicNs();
    uint64_t captured = wire::readLe64(h + 8);
    // The sender's clock is this machine's; a time ahead of the arrival or
    // behind the previous frame is not a capture time.
    if (captured > arrival || captured < lastCaptureNs_)
        captured = arrival;
    lastArrivalNs_ = arrival;
    lastCaptureNs_ = captured;
    frame.Sequence = wire::readLe(h + 4, 4);
    frame.CaptureTimeNs = captured;
    frame.OutputOff = (wire::readLe(h + 20, 4) & wire::kFlagOutputOff) != 0;
    return TReadResult::Frame;
}

} // namespace pixmira
