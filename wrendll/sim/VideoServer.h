#pragma once
// Serves the simulated camera's analogue video output on a Unix stream
// socket (wire format in VideoWire.h): every client gets its own stream of
// frames at the standard's frame rate, showing the camera's state at the
// moment of each frame. A client that does not read fast enough misses
// frames (the sequence numbers show the gap), as a grabber misses an
// analogue signal's frames; it never slows the camera down.

#include "wrendll/sim/SimulatedCamera.h"
#include "wrendll/sim/UnixServer.h"

#include <functional>
#include <string>

namespace pixmira::wren::sim {

class VideoServer {
public:
    VideoServer(SimulatedCamera& camera, std::string path);
    VideoServer(const VideoServer&) = delete;
    VideoServer& operator=(const VideoServer&) = delete;

    // As UnixServer: throws std::runtime_error with a message for the user.
    void listen() { server_.listen(); }
    void run(int wakeFd = -1) { server_.run(wakeFd); }
    void stop() { server_.stop(); }

    // One line per connection: its standard when it starts, frames sent and
    // skipped when it ends.
    void setLogger(std::function<void(const std::string&)> logger) { server_.setLogger(std::move(logger)); }
    int activeConnections() const { return server_.activeConnections(); }

private:
    void serve(int fd);

    SimulatedCamera& camera_;
    UnixServer server_; // last: its connections end before the rest goes
};

} // namespace pixmira::wren::sim
