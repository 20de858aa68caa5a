#pragma once
// The receiving end of the simulated camera's analogue video output
// (wren-camsim --video-socket, wire format in wrendll/wire/VideoWire.h).
// One client is one connection: it asks for a standard and then reads the
// frames as they come. Read() blocks; Interrupt() from another thread makes
// it, and Open(), return at once (until ClearInterrupt()).
//
// Nothing here waits without bound on the sender: connecting, a frame once
// begun and a probe each have a time-out, so that a sender that never
// accepts, stalls or trickles cannot hold a caller (the window's thread
// among them) for longer.

#include "video/virtualgrabber/FrameComposer.h"
#include "wrendll/wire/VideoWire.h"

#include <string>

namespace pixmira {

class TSimVideoClient {
public:
    // How long connecting may take: a listener whose backlog is full keeps
    // connect() waiting until it accepts.
    static constexpr int kConnectTimeoutMs = 1000;
    // How long a frame may take from its first byte to its last.
    static constexpr int kFrameTimeoutMs = 2000;
    // How long Probe() waits for the first frame after connecting.
    static constexpr int kProbeTimeoutMs = 2000;
    // How long Probe() waits instead, for a simulator that renders its
    // first frame slowly (a slide in relief in a sanitizer build on a busy
    // machine); 0 or less is kProbeTimeoutMs again. For the whole process.
    static void SetProbeTimeout(int milliseconds);

    TSimVideoClient();
    ~TSimVideoClient();
    TSimVideoClient(const TSimVideoClient&) = delete;
    TSimVideoClient& operator=(const TSimVideoClient&) = delete;

    // Connects and asks for the standard's frames. False with a message
    // when nobody accepts on the path in time, the request cannot be sent,
    // or an interrupt came.
    bool Open(const std::string& socketPath, pixmira::wren::sim::video::Standard standard, std::string& error);
    void Close();
    bool IsOpen() const { return socket_ >= 0; }

    enum class TReadResult { Frame, Interrupted, Closed };
    // Waits for the next frame and checks its header before taking its
    // picture: magic, four-character code, a size of 1 x 1 up to the
    // largest frame, and picture bytes that match the size. Closed when the
    // sender went away, sent something else, or left a frame unfinished for
    // kFrameTimeoutMs (the connection is closed then). Interrupted between
    // frames keeps the connection; inside a frame it closes it, as the
    // stream is out of step (IsOpen() tells; Open() again to go on).
    //
    // A frame's capture time is the sender's when it lies between the
    // previous frame's and the frame's arrival (both on CLOCK_MONOTONIC),
    // otherwise the arrival time. Frames are taken at most twice as often
    // as the standard's rate: a sender that floods is read at that pace.
    TReadResult Read(TAnalogFrame& frame);

    // On by default: frames are taken at most twice as often as the
    // standard's rate. Off for a reader of a recorded stream (the fuzzer).
    void SetPacing(bool on) { pacing_ = on; }

    void Interrupt();
    void ClearInterrupt();
    // True from Interrupt() until ClearInterrupt().
    bool Interrupted() const;

    // True when a simulator answers on the path: it accepts a connection
    // and sends the first frame's header within kProbeTimeoutMs (or the wait
    // SetProbeTimeout set). A listener
    // that is shutting down (or never accepts) is not one.
    static bool Probe(const std::string& socketPath);

private:
    enum class TWait { Ready, Interrupted, Closed };
    TWait receive(uint8_t* p, size_t n, uint64_t& deadlineNs);
    bool pace();

    int socket_ = -1;
    int wake_ = -1;             // eventfd
    uint64_t minimumGapNs_ = 0; // between the arrivals of two frames
    uint64_t lastArrivalNs_ = 0;
    uint64_t lastCaptureNs_ = 0;
    bool pacing_ = true;
};

} // namespace pixmira
