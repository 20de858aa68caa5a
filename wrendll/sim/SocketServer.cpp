#include "wrendll/sim/SocketServer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace wren::sim {

namespace {

constexpr int kMaxConnections = 32;

bool readFull(int fd, uint8_t* p, std::size_t n)
{
    while (n > 0) {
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

sockaddr_un socketAddress(const std::string& path)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path)
        throw std::runtime_error("socket path too long (at most " + std::to_string(sizeof a.sun_path - 1) +
                                 " bytes): " + path);
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    return a;
}

std::string systemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

} // namespace

SocketServer::SocketServer(SimulatedCamera& camera, std::string path) : camera_(camera), path_(std::move(path)) {}

SocketServer::~SocketServer()
{
    stop();
    reap(true);
    if (listenFd_ >= 0)
        ::close(listenFd_);
    if (bound_)
        ::unlink(path_.c_str());
    for (int fd : stopPipe_)
        if (fd >= 0)
            ::close(fd);
}

void SocketServer::listen()
{
    const sockaddr_un address = socketAddress(path_);
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            throw std::runtime_error(path_ + " exists and is not a socket; not replacing it");
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool live =
            probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (probe >= 0)
            ::close(probe);
        if (live)
            throw std::runtime_error("another simulator is listening on " + path_);
        ::unlink(path_.c_str()); // stale: left behind by a simulator that did not end cleanly
    }
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        throw std::runtime_error(systemError("socket"));
    if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error(systemError("cannot bind " + path_));
    bound_ = true;
    if (::listen(listenFd_, 16) != 0)
        throw std::runtime_error(systemError("listen"));
    if (::pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(systemError("pipe"));
}

void SocketServer::stop()
{
    if (stopPipe_[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t ignored = ::write(stopPipe_[1], &byte, 1);
    }
}

void SocketServer::run(int wakeFd)
{
    if (listenFd_ < 0)
        throw std::logic_error("SocketServer::run before listen");
    while (true) {
        pollfd fds[3] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int n = ::poll(fds, wakeFd >= 0 ? 3 : 2, 1000);
        reap(false);
        if (n < 0 && errno != EINTR)
            break;
        if (n <= 0)
            continue;
        if (fds[1].revents || (wakeFd >= 0 && fds[2].revents))
            break;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        if (active_.load() >= kMaxConnections) {
            log("connection refused: too many open connections");
            ::close(fd);
            continue;
        }
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        Connection& ref = *c;
        ++active_;
        {
            std::lock_guard lock(connectionsMutex_);
            connections_.push_back(std::move(c));
        }
        ref.thread = std::thread([this, &ref] { serve(ref); });
    }
    // Closing time: wake every connection from its read and wait for it.
    {
        std::lock_guard lock(connectionsMutex_);
        for (auto& c : connections_)
            ::shutdown(c->fd, SHUT_RDWR);
    }
    reap(true);
    ::close(listenFd_);
    listenFd_ = -1;
    if (bound_) {
        ::unlink(path_.c_str());
        bound_ = false;
    }
}

void SocketServer::reap(bool all)
{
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

void SocketServer::serve(Connection& c)
{
    const auto session = camera_.openSession();
    log("connection opened");
    std::string reason = "closed by the host";
    Bytes dataOut;
    while (true) {
        uint8_t head[wire::kRequestHeader];
        if (!readFull(c.fd, head, sizeof head))
            break;
        const ByteSpan h(head, sizeof head);
        const std::size_t cdbLength = head[4];
        const uint8_t direction = head[5];
        const uint32_t length = readLe32(h, 8);
        if (std::memcmp(head, wire::kRequestMagic, 4) != 0 || cdbLength < wire::kMinCdb || cdbLength > wire::kMaxCdb ||
            direction > 2 || length > wire::kMaxData || (direction == 0 && length != 0)) {
            reason = "malformed request";
            break;
        }
        dataOut.resize(direction == 1 ? length : 0);
        if (!dataOut.empty() && !readFull(c.fd, dataOut.data(), dataOut.size()))
            break;
        ScsiRequest request;
        request.cdb = h.subspan(12, cdbLength);
        request.direction = static_cast<DataDirection>(direction);
        request.dataOut = dataOut;
        request.dataInLength = direction == 2 ? length : 0;
        const ScsiReply reply = session->handle(request);
        if (reply.link == ScsiReply::Link::DropSilently) {
            reason = "dropped by fault injection";
            break;
        }
        const std::size_t dataLength =
            direction == 2 ? std::min<std::size_t>(reply.data.size(), length) : std::size_t(0);
        Bytes answer(wire::kAnswerHeader + dataLength, 0);
        std::memcpy(answer.data(), wire::kAnswerMagic, 4);
        answer[4] = reply.status;
        const std::size_t senseLength = std::min(reply.sense.size(), wire::kMaxSense);
        answer[5] = static_cast<uint8_t>(senseLength);
        putLe32(&answer[8], static_cast<uint32_t>(dataLength));
        std::copy_n(reply.sense.begin(), senseLength, answer.begin() + 12);
        std::copy_n(reply.data.begin(), dataLength, answer.begin() + wire::kAnswerHeader);
        if (reply.link == ScsiReply::Link::CutAnswer) {
            writeFull(c.fd, answer.data(), wire::kAnswerHeader + std::min(reply.cutAfter, dataLength));
            reason = "cut in mid-transfer by fault injection";
            break;
        }
        if (!writeFull(c.fd, answer.data(), answer.size()))
            break;
    }
    log("connection " + reason);
    // The peer sees the end at once; the descriptor itself is closed by
    // reap() after the thread is joined, so no one touches a reused number.
    ::shutdown(c.fd, SHUT_RDWR);
    --active_;
    c.done = true;
}

} // namespace wren::sim
