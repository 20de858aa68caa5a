#pragma once
// A Unix stream socket that serves each connection on a thread of its own:
// the plumbing shared by the camera's socket (SocketServer) and its analogue
// video output (VideoServer).
//
// listen() creates the socket: a stale socket file (nobody listening) is
// removed first; a live one, or a path that is not a socket, is left alone
// and reported. run() accepts connections until stop() or the wake
// descriptor; then it shuts every connection down, waits for its handler and
// removes the socket file. The handler gets the connection's descriptor and
// must return once reads and writes on it fail; the descriptor is closed after
// the handler's thread is joined, so no one touches a reused number.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace pixmira::wren::sim {

class UnixServer {
public:
    using Handler = std::function<void(int fd)>;

    // `what` names the listener in the message about a live socket ("another
    // <what> is listening on PATH").
    UnixServer(std::string path, std::string what, Handler handler);
    ~UnixServer();
    UnixServer(const UnixServer&) = delete;
    UnixServer& operator=(const UnixServer&) = delete;

    // Throws std::runtime_error with a message for the user.
    void listen();
    // Pass -1 for no wake descriptor.
    void run(int wakeFd = -1);
    // Ends run() from another thread.
    void stop();

    void setLogger(std::function<void(const std::string&)> logger) { logger_ = std::move(logger); }
    void log(const std::string& line) const
    {
        if (logger_)
            logger_(line);
    }

    // Connections being served right now.
    int activeConnections() const { return active_.load(); }
    const std::string& path() const { return path_; }

private:
    struct Connection {
        int fd;
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void reap(bool all);

    std::string path_;
    std::string what_;
    Handler handler_;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    bool bound_ = false;
    std::mutex connectionsMutex_;
    std::list<std::unique_ptr<Connection>> connections_;
    std::atomic<int> active_{0};
    std::function<void(const std::string&)> logger_;
};

// Whole reads and writes on a socket; false when the connection ended.
bool readFull(int fd, uint8_t* p, std::size_t n);
bool writeFull(int fd, const uint8_t* p, std::size_t n);

} // namespace pixmira::wren::sim
