/*
 * Accepts connections in one polling loop and runs the handler for each on a separate thread. The
 * loop watches the listening socket, a stop pipe and an optional wake descriptor, and joins
 * finished threads as it goes round. A connection's record sits in a list guarded by a mutex, and
 * its thread only reports back through atomics. listen() must succeed before run(), which tears
 * everything down again when it ends; the destructor does the same for whatever is left.
 */
#include "wrendll/sim/UnixServer.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace pixmira::wren::sim {

namespace {

constexpr int kMaxConnections = 32;

sockaddr_un socketAddress(const std::string& path)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // sun_path must also hold the terminating zero copied below; with the 108 bytes it has on
    // Linux, a path of 107 bytes is the longest accepted.
    if (path.size() >= sizeof a.sun_path)
        throw std::runtime_error("socket path too long (at most " + std::to_string(sizeof a.sun_path - 1) +
                                 " bytes): " + path);
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    return a;
}

// Reads errno, so call it straight after the failed system call, before another call can change
// the value.
std::string systemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

} // namespace

bool readFull(int fd, uint8_t* p, std::size_t n)
{
    while (n > 0) {
        // recv may deliver less than asked: a 28-byte header can arrive as 20 bytes and then 8,
        // which takes two passes. A result of 0 means the peer ended the stream, even if part of
        // the block has arrived.
        const ssize_t got = ::recv(fd, p, n, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

bool writeFull(int fd, const uint8_t* p, std::size_t n)
{
    while (n > 0) {
        // Without MSG_NOSIGNAL a write to a closed connection would raise SIGPIPE, which by
        // default ends the process; with it the call just fails.
        const ssize_t put = ::send(fd, p, n, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

UnixServer::UnixServer(std::string path, std::string what, Handler handler)
    : path_(std::move(path)), what_(std::move(what)), handler_(std::move(handler))
{
}

UnixServer::~UnixServer()
{
    stop();
    {
        // The shutdown makes blocked reads return, so the joins in reap(true) can finish; an idle
        // client would otherwise hold them up.
        std::lock_guard lock(connectionsMutex_);
        for (auto& c : connections_)
            ::shutdown(c->fd, SHUT_RDWR);
    }
    reap(true);
    if (listenFd_ >= 0)
        ::close(listenFd_);
    if (bound_)
        ::unlink(path_.c_str());
    for (int fd : stopPipe_)
        if (fd >= 0)
            ::close(fd);
}

void UnixServer::listen()
{
    const sockaddr_un address = socketAddress(path_);
    struct stat st {};
    // lstat looks at a symbolic link itself, so a link counts as something other than a socket and
    // is refused, even if it points to one.
    if (::lstat(path_.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            throw std::runtime_error(path_ + " exists and is not a socket; not replacing it");
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool live =
            probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (probe >= 0)
            ::close(probe);
        if (live)
            throw std::runtime_error("another " + what_ + " is listening on " + path_);
        ::unlink(path_.c_str()); // stale: left behind by a process that did not end cleanly
    }
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        throw std::runtime_error(systemError("socket"));
    if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error(systemError("cannot bind " + path_));
    // Set only after bind succeeded, so that the destructor does not unlink a file that this
    // object did not create.
    bound_ = true;
    if (::listen(listenFd_, 16) != 0)
        throw std::runtime_error(systemError("listen"));
    if (::pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(systemError("pipe"));
}

// Does nothing before listen() has made the pipe. The write end is non-blocking, so a full pipe
// cannot hold up the caller.
void UnixServer::stop()
{
    if (stopPipe_[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t ignored = ::write(stopPipe_[1], &byte, 1);
    }
}

void UnixServer::run(int wakeFd)
{
    if (listenFd_ < 0)
        throw std::logic_error("UnixServer::run before listen");
    while (true) {
        pollfd fds[3] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}, {wakeFd, POLLIN, 0}};
        // The timeout lets reap() collect finished connections about once a second even when no
        // client arrives.
        const int n = ::poll(fds, wakeFd >= 0 ? 3 : 2, 1000);
        reap(false);
        if (n < 0 && errno != EINTR)
            break;
        if (n <= 0)
            continue;
        // The descriptors are only polled, not read, so a wake descriptor stays readable and can
        // end several servers at once.
        if (fds[1].revents || (wakeFd >= 0 && fds[2].revents))
            break;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Counts handlers still running, not list entries waiting to be joined: with 32 running,
        // the next client is accepted and closed at once.
        if (active_.load() >= kMaxConnections) {
            log("connection refused: too many open connections");
            ::close(fd);
            continue;
        }
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        // The reference stays valid after the move into the list, because only ownership of the
        // Connection moves, not the object.
        Connection& ref = *c;
        ++active_;
        {
            std::lock_guard lock(connectionsMutex_);
            connections_.push_back(std::move(c));
        }
        ref.thread = std::thread([this, &ref] {
            handler_(ref.fd);
            // The peer sees the end at once.
            ::shutdown(ref.fd, SHUT_RDWR);
            --active_;
            // Set last, so when reap(false) sees it the handler is over and the join is short.
            ref.done = true;
        });
    }
    // Closing time: wake every connection from its read and wait for it.
    {
        std::lock_guard lock(connectionsMutex_);
        for (auto& c : connections_)
            ::shutdown(c->fd, SHUT_RDWR);
    }
    reap(true);
    ::close(listenFd_);
    // Keeps the destructor from closing the number a second time, and makes another run() without
    // listen() throw.
    listenFd_ = -1;
    if (bound_) {
        ::unlink(path_.c_str());
        bound_ = false;
    }
}

void UnixServer::reap(bool all)
{
    // Entries are moved here under the lock and joined after it is released, so a slow handler
    // does not keep the mutex held.
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard lock(connectionsMutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (all || (*it)->done.load()) {
                finished.push_back(std::move(*it));
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : finished) {
        if (c->thread.joinable())
            c->thread.join();
        ::close(c->fd);
    }
}

} // namespace pixmira::wren::sim
