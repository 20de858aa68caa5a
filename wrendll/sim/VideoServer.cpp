/*
 * Streams video frames to each client at the pace of the standard it asked for. After one request,
 * the loop waits for the frame's due time, copies the live conditions from the camera, renders
 * into a reused buffer and sends header and picture together. Due times are computed from the
 * stream's start and the sequence number, so small delays do not add up. A failed write or any
 * sign of life from the client ends the stream.
 */
#include "wrendll/sim/VideoServer.h"

#include "wrendll/sim/AnalogOutput.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <vector>

namespace pixmira::wren::sim {

namespace {

using Clock = std::chrono::steady_clock;

uint64_t monotonicNanoseconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000ull + static_cast<uint64_t>(t.tv_nsec);
}

// Waits until `deadline`; false when the connection ended meanwhile (the
// client closed it, sent something, or the server shut it down).
bool waitUntil(int fd, Clock::time_point deadline)
{
    while (true) {
        // The cast drops fractions of a millisecond, so a frame may start up to 1 ms early. A
        // deadline already past returns true without polling; a closed connection then shows up in
        // the write.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return true;
        pollfd p{fd, POLLIN | POLLRDHUP, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR)
            continue;
        // Both events and errors end the stream. A plain timeout goes round once more to check the
        // clock.
        if (n != 0)
            return false;
    }
}

bool readRequest(int fd, video::Standard& standard)
{
    pollfd p{fd, POLLIN, 0};
    // A client that sends nothing for five seconds is given up, so it cannot occupy a connection
    // for good.
    if (::poll(&p, 1, 5000) <= 0)
        return false;
    uint8_t request[video::kRequestSize];
    if (!readFull(fd, request, sizeof request) || std::memcmp(request, video::kRequestMagic, 4) != 0)
        return false;
    const ByteSpan r(request, sizeof request);
    const uint32_t code = readLe32(r, 4);
    // Only 0 and 1 are valid standards, which makes the cast below yield a named enumerator.
    if (code > 1 || readLe32(r, 8) != 0)
        return false;
    standard = static_cast<video::Standard>(code);
    return true;
}

} // namespace

VideoServer::VideoServer(SimulatedCamera& camera, std::string path)
    : camera_(camera), server_(std::move(path), "simulator", [this](int fd) { serve(fd); })
{
}

void VideoServer::serve(int fd)
{
    video::Standard standard{};
    if (!readRequest(fd, standard)) {
        server_.log("video connection closed: malformed or missing request");
        return;
    }
    const video::StandardTiming timing = video::timingOf(standard);
    server_.log(std::string("video connection opened: ") + (standard == video::Standard::NTSC ? "NTSC" : "PAL"));

    AnalogOutput output(standard);
    std::vector<uint8_t> message(video::kFrameHeaderSize + output.frameBytes());
    // In whole nanoseconds: 40000000 for PAL and 33366666 for NTSC, where the fraction is dropped.
    // The long long literal matters, as 1000000000 * 1001 does not fit in 32 bits.
    const auto period = std::chrono::nanoseconds(1000000000ll * timing.rateDenominator / timing.rateNumerator);
    const Clock::time_point start = Clock::now();
    uint32_t sequence = 0;
    uint64_t sent = 0, skipped = 0;
    while (waitUntil(fd, start + period * sequence)) {
        const uint64_t captureTime = monotonicNanoseconds();
        // Only a copy of the conditions leaves the callback, so the rendering and sending below
        // happen outside it. An empty result means the output is off.
        const std::optional<ShotConditions> view = camera_.withState(
            [](CameraState& s) { return s.liveOutputOn() ? std::optional(s.liveConditions()) : std::nullopt; });
        uint8_t* header = message.data();
        std::memcpy(header, video::kFrameMagic, 4);
        putLe32(header + 4, sequence);
        putLe64(header + 8, captureTime);
        putLe16(header + 16, static_cast<uint16_t>(output.width()));
        putLe16(header + 18, static_cast<uint16_t>(output.height()));
        putLe32(header + 20, view ? 0 : video::kFlagOutputOff);
        std::memcpy(header + 24, video::kYuy2, 4);
        putLe32(header + 28, static_cast<uint32_t>(output.frameBytes()));
        output.frame(view, sequence, message.data() + video::kFrameHeaderSize);
        if (!writeFull(fd, message.data(), message.size()))
            break;
        ++sent;
        // Frames whose whole time passed while this one was rendered or sent
        // are skipped, as an analogue signal goes on without the grabber; a
        // frame that is merely late goes out at once.
        const auto current = static_cast<uint32_t>((Clock::now() - start) / period);
        // If PAL frame 10 is done 530 ms after the start, current is 13, so 11 and 12 count as
        // skipped. Done at 415 ms, current is still 10, and the max moves on to 11 instead of
        // sending number 10 twice.
        const uint32_t next = std::max(sequence + 1, current);
        skipped += next - sequence - 1;
        sequence = next;
    }
    server_.log("video connection closed: " + std::to_string(sent) + " frames sent, " + std::to_string(skipped) +
                " skipped");
}

} // namespace pixmira::wren::sim
