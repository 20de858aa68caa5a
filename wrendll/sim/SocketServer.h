#pragma once
// Serves a SimulatedCamera on a Unix stream socket, one CameraSession per
// connection. Each request is "WRQ1", a command block with its direction and
// data length, and the data to the camera; each answer is "WRA1" with the
// SCSI status, sense data and the data from the camera. A request that breaks
// the framing closes its connection; the server keeps accepting others.

#include "wrendll/sim/SimulatedCamera.h"
#include "wrendll/sim/UnixServer.h"

#include <functional>
#include <string>

namespace pixmira::wren::sim {

namespace wire {
constexpr char kRequestMagic[4] = {'W', 'R', 'Q', '1'};
constexpr char kAnswerMagic[4] = {'W', 'R', 'A', '1'};
constexpr std::size_t kRequestHeader = 28;
constexpr std::size_t kAnswerHeader = 44;
constexpr std::size_t kMaxCdb = 16;
constexpr std::size_t kMinCdb = 6;
constexpr std::size_t kMaxSense = 32;
constexpr uint32_t kMaxData = 1024 * 1024;
} // namespace wire

class SocketServer {
public:
    SocketServer(SimulatedCamera& camera, std::string path);
    SocketServer(const SocketServer&) = delete;
    SocketServer& operator=(const SocketServer&) = delete;

    // Creates the socket. A stale socket file (nobody listening) is removed
    // first; a live one, or a path that is not a socket, is left alone and
    // reported. Throws std::runtime_error with a message for the user.
    void listen() { server_.listen(); }

    // Accepts and serves connections until stop() is called or `wakeFd`
    // becomes readable (pass -1 for none). Then closes every connection,
    // waits for them and removes the socket file.
    void run(int wakeFd = -1) { server_.run(wakeFd); }

    // Ends run() from another thread.
    void stop() { server_.stop(); }

    // Receives one line per connection event when set.
    void setLogger(std::function<void(const std::string&)> logger) { server_.setLogger(std::move(logger)); }

    // Connections being served right now.
    int activeConnections() const { return server_.activeConnections(); }

private:
    void serve(int fd);

    SimulatedCamera& camera_;
    UnixServer server_; // last: its connections end before the rest goes
};

} // namespace pixmira::wren::sim
