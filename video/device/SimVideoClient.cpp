/*
 * Receives video frames from a simulated camera over a Unix stream socket. Open connects and sends
 * one request; each Read then takes a fixed-size header, checks it and takes the pixels it
 * announces, both through readFull. The stream has no way to find the next frame after an error,
 * so a bad header or a broken read closes the socket and a new Open is needed. Interrupt leaves
 * the socket alone and signals an eventfd, which readFull polls beside it.
 */
#include "video/device/SimVideoClient.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pixmira {

namespace {

namespace wire = pixmira::wren::sim::video;

// Larger frames than any standard's are refused as malformed.
constexpr uint32_t kMaxFrameBytes = 1920 * 1080 * 2;

// Returns a connected descriptor that the caller has to close, or -1 with the reason in error.
int connectTo(const std::string& path, std::string& error)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero, which the copy below includes.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        error = "invalid socket path: " + path;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // The message is built before close(), which may change errno.
        error = "no simulated video output on " + path + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

TSimVideoClient::TSimVideoClient() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TSimVideoClient::~TSimVideoClient()
{
    Close();
    if (wake_ >= 0)
        ::close(wake_);
}

bool TSimVideoClient::Probe(const std::string& socketPath)
{
    std::string error;
    const int fd = connectTo(socketPath, error);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool TSimVideoClient::Open(const std::string& socketPath, wire::Standard standard, std::string& error)
{
    // An earlier connection is dropped first, and socket_ is set only once the whole request is
    // sent, so a failed Open leaves the client closed.
    Close();
    const int fd = connectTo(socketPath, error);
    if (fd < 0)
        return false;
    uint8_t request[wire::kRequestSize] = {};
    std::memcpy(request, wire::kRequestMagic, 4);
    pixmira::wren::sim::putLe32(request + 4, static_cast<uint32_t>(standard));
    // MSG_NOSIGNAL turns a vanished peer into an error return; otherwise SIGPIPE could end the
    // process.
    if (::send(fd, request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request)) {
        error = std::string("cannot ask for video: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    socket_ = fd;
    return true;
}

void TSimVideoClient::Close()
{
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
}

// The eventfd stays readable until it is cleared, so an interrupt sent before Read starts is not
// lost.
void TSimVideoClient::Interrupt()
{
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(wake_, &one, sizeof one);
}

// One read resets the counter however many interrupts have added up. The descriptor is
// non-blocking, so this returns at once when none is pending.
void TSimVideoClient::ClearInterrupt()
{
    uint64_t value = 0;
    [[maybe_unused]] ssize_t ignored = ::read(wake_, &value, sizeof value);
}

TSimVideoClient::TWait TSimVideoClient::readFull(uint8_t* p, size_t n, bool interruptible)
{
    while (n > 0) {
        pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
        // Inside a frame the rest follows at once; a sender that stops there
        // is gone.
        const int ready = ::poll(fds, interruptible ? 2 : 1, interruptible ? -1 : 5000);
        if (ready < 0 && errno == EINTR)
            continue;
        // A result of 0 is the 5-second timeout. It applies to each wait for more bytes, not to
        // the frame as a whole.
        if (ready <= 0)
            return TWait::Closed;
        // Tested before the socket, so a pending interrupt wins over waiting data. Nothing has
        // been consumed yet, and the next Read starts at a frame boundary.
        if (interruptible && (fds[1].revents & POLLIN))
            return TWait::Interrupted;
        const ssize_t got = ::recv(socket_, p, n, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (got <= 0)
            return TWait::Closed;
        p += got;
        n -= static_cast<size_t>(got);
        // Once a message has begun it is read whole, or the stream would be
        // out of step.
        interruptible = false;
    }
    return TWait::Ready;
}

TSimVideoClient::TReadResult TSimVideoClient::Read(TAnalogFrame& frame)
{
    if (socket_ < 0)
        return TReadResult::Closed;
    uint8_t header[wire::kFrameHeaderSize] = {};
    TWait wait = readFull(header, sizeof header, true);
    if (wait == TWait::Interrupted)
        return TReadResult::Interrupted;
    // On a failed read the header may be only partly filled; it was zeroed above, so decoding is
    // well defined, and the test on wait then discards the values.
    const pixmira::wren::sim::ByteSpan h(header, sizeof header);
    const uint32_t bytes = pixmira::wren::sim::readLe32(h, 28);
    const int width = pixmira::wren::sim::readLe16(h, 16);
    const int height = pixmira::wren::sim::readLe16(h, 18);
    // YUY2 takes two bytes per pixel, so 720 x 576 must announce 829440 bytes. The limit keeps the
    // resize below at 4147200 bytes or less.
    if (wait == TWait::Closed || std::memcmp(header, wire::kFrameMagic, 4) != 0 ||
        std::memcmp(header + 24, wire::kYuy2, 4) != 0 || bytes > kMaxFrameBytes || width < 2 || height < 1 ||
        bytes != static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 2) {
        Close();
        return TReadResult::Closed;
    }
    frame.Yuy2.resize(bytes);
    // A frame is taken whole even when an interrupt comes in its middle:
    // the stream would be out of step otherwise.
    if (readFull(frame.Yuy2.data(), bytes, false) != TWait::Ready) {
        Close();
        return TReadResult::Closed;
    }
    // Set only after the pixels are complete. If their read fails, Yuy2 has already changed while
    // these fields keep their old values, so the frame is usable only on a Frame result.
    frame.Width = width;
    frame.Height = height;
    frame.Sequence = pixmira::wren::sim::readLe32(h, 4);
    frame.CaptureTimeNs = pixmira::wren::sim::readLe64(h, 8);
    frame.OutputOff = (pixmira::wren::sim::readLe32(h, 20) & wire::kFlagOutputOff) != 0;
    return TReadResult::Frame;
}

} // namespace pixmira
