// Fuzzes the receiving end of the simulated analogue output: arbitrary bytes
// are what the sender writes after the client's request, read by the real
// client over a real socket, and every frame it takes is composed into a
// grabber format chosen by the first bytes. A frame the client takes must be
// one the composer takes, and capture times must never run back or ahead of
// the arrival.
//
// Input: 8 bytes of output set-up (pixel format, width 1..64, height 1..48,
// row padding 0..3, brightness, contrast, saturation, hue), then the stream.
#include "video/virtualgrabber/FrameComposer.h"
#include "video/virtualgrabber/SimVideoClient.h"
#include "video/virtualgrabber/VirtualGrabber.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

namespace wire = pixmira::wren::sim::video;

// The most of a stream written per input: more than the socket holds would
// need a second thread to feed it.
constexpr size_t kMaxStream = 128 * 1024;

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

uint64_t monotonicNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000ull + static_cast<uint64_t>(t.tv_nsec);
}

// One listener for the whole run; every input is one connection to it.
struct Listener {
    std::string path;
    int fd = -1;

    Listener()
    {
        path = "/tmp/pixmira-video-wire-fuzz-" + std::to_string(::getpid()) + ".sock";
        ::unlink(path.c_str());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        check(fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(fd, 4) == 0);
    }
    ~Listener()
    {
        ::close(fd);
        ::unlink(path.c_str());
    }
};

pixmira::TGrabberSnapshot snapshotOf(const uint8_t* setup)
{
    static const uint32_t kFormats[3] = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_UYVY, V4L2_PIX_FMT_BGR24};
    pixmira::TGrabberSnapshot snapshot;
    pixmira::TGrabberFormat& f = snapshot.Format;
    f.PixelFormat = kFormats[setup[0] % 3];
    f.Width = setup[1] % 64 + 1;
    f.Height = setup[2] % 48 + 1;
    f.BytesPerLine =
        static_cast<uint32_t>(f.Width * pixmira::TVirtualGrabber::BytesPerPixel(f.PixelFormat)) + setup[3] % 4;
    f.SizeImage = f.BytesPerLine * static_cast<uint32_t>(f.Height);
    snapshot.Controls[V4L2_CID_BRIGHTNESS] = setup[4];
    snapshot.Controls[V4L2_CID_CONTRAST] = setup[5] % 128;
    snapshot.Controls[V4L2_CID_SATURATION] = setup[6] % 128;
    snapshot.Controls[V4L2_CID_HUE] = static_cast<int8_t>(setup[7]);
    return snapshot;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Listener listener;
    static const pixmira::TGrabberDescription description = pixmira::SimulatedGrabber();
    if (size < 8)
        return 0;
    const pixmira::TGrabberSnapshot snapshot = snapshotOf(data);
    data += 8;
    size = std::min(size - 8, kMaxStream);

    pixmira::TSimVideoClient client;
    client.SetPacing(false);
    std::string error;
    check(client.Open(listener.path, wire::Standard::PAL, error));
    const int sender = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    check(sender >= 0);
    const int room = static_cast<int>(kMaxStream + 4096);
    ::setsockopt(sender, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    uint8_t request[wire::kRequestSize];
    check(::recv(sender, request, sizeof request, MSG_WAITALL) == static_cast<ssize_t>(sizeof request));
    for (size_t sent = 0; sent < size;) {
        const ssize_t n = ::send(sender, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0)
            break; // what the socket does not hold is cut off
        sent += static_cast<size_t>(n);
    }
    ::shutdown(sender, SHUT_WR);

    pixmira::TFrameComposer composer(description);
    std::vector<uint8_t> out(snapshot.Format.SizeImage);
    pixmira::TAnalogFrame frame;
    uint64_t lastTime = 0;
    while (client.Read(frame) == pixmira::TSimVideoClient::TReadResult::Frame) {
        check(pixmira::FrameFits(frame));
        check(frame.CaptureTimeNs >= lastTime && frame.CaptureTimeNs <= monotonicNs());
        lastTime = frame.CaptureTimeNs;
        check(composer.Compose(frame, snapshot, out.data(), out.size()));
    }
    check(!client.IsOpen());
    ::close(sender);
    return 0;
}
