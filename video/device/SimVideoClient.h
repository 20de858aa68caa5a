#pragma once
// The receiving end of the simulated camera's analogue video output
// (wren-camsim --video-socket, wire format in wrendll/sim/VideoWire.h).
// One client is one connection: it asks for a standard and then reads the
// frames as they come. Read() blocks; Interrupt() from another thread makes
// it return at once (until ClearInterrupt()).

#include "video/device/FrameComposer.h"
#include "wrendll/sim/VideoWire.h"

#include <string>

namespace pixmira {

class TSimVideoClient {
public:
    TSimVideoClient();
    ~TSimVideoClient();
    TSimVideoClient(const TSimVideoClient&) = delete;
    TSimVideoClient& operator=(const TSimVideoClient&) = delete;

    // Connects and asks for the standard's frames. False with a message
    // when nobody listens on the path or the request cannot be sent.
    bool Open(const std::string& socketPath, pixmira::wren::sim::video::Standard standard, std::string& error);
    void Close();
    bool IsOpen() const { return socket_ >= 0; }

    enum class TReadResult { Frame, Interrupted, Closed };
    // Waits for the next frame. Closed when the simulator went away or sent
    // something that is not a frame (the connection is closed then).
    TReadResult Read(TAnalogFrame& frame);

    void Interrupt();
    void ClearInterrupt();

    // True when a simulator listens on the path (a connection is opened and
    // closed again).
    static bool Probe(const std::string& socketPath);

private:
    enum class TWait { Ready, Interrupted, Closed };
    TWait readFull(uint8_t* p, size_t n, bool interruptible);

    int socket_ = -1;
    int wake_ = -1; // eventfd
};

} // namespace pixmira
