#pragma once
// A video source of the tests' own that speaks the simulated analogue
// output's wire (wrendll/wire/VideoWire.h) and misbehaves on demand: frames
// of any size and header, frames stopped or trickled in their middle,
// timestamps from anywhere, frames as fast as the socket takes them, a
// listener that never accepts (full backlog) or takes connections into its
// backlog and never answers.
//
// Each accepted connection runs the test's script on the server's thread,
// one connection after another. Stop() (and the destructor) ends a script
// at its next send or pause.

#include "wrendll/sim/Bytes.h"
#include "wrendll/wire/VideoWire.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace pixmira::test {

namespace videowire = pixmira::wren::sim::video;

inline uint64_t monotonicNowNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000ull + static_cast<uint64_t>(t.tv_nsec);
}

// Runs `call` on a thread of its own and gives its result, or nothing when
// it has not returned after `seconds` (the call is then left to end on its
// own): a hang shows as a failure, not as a stuck suite.
template <typename F> auto ReturnsWithin(int seconds, F call) -> std::optional<decltype(call())>
{
    auto future = std::async(std::launch::async, std::move(call));
    if (future.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        std::thread([f = std::move(future)]() mutable { f.wait(); }).detach();
        return std::nullopt;
    }
    return future.get();
}

// The header of one frame; the defaults describe a consistent frame.
struct THostileFrame {
    int Width = 8;
    int Height = 4;
    uint32_t Sequence = 0;
    uint64_t TimeNs = 0; // 0: the time of sending
    uint32_t Bytes = 0;  // 0: width * height * 2
    const char* FourCC = "YUY2";
    const char* Magic = "WVF1";
    uint8_t Luma = 120;
};

// One accepted connection as the script sees it.
class THostileConnection {
public:
    THostileConnection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}

    int Fd() const { return fd_; }
    bool Stopping() const { return stopping_.load(); }

    // The client's request, or false when it sends none within a second.
    bool ReadRequest(videowire::Standard* standard = nullptr)
    {
        uint8_t request[videowire::kRequestSize];
        size_t got = 0;
        while (got < sizeof request) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0)
                return false;
            const ssize_t n = ::recv(fd_, request + got, sizeof request - got, 0);
            if (n <= 0)
                return false;
            got += static_cast<size_t>(n);
        }
        if (standard != nullptr)
            *standard = static_cast<videowire::Standard>(request[4]);
        return std::memcmp(request, videowire::kRequestMagic, 4) == 0;
    }

    // The frame's header and picture bytes, written whole (blocking).
    static std::vector<uint8_t> Encode(const THostileFrame& f)
    {
        const uint32_t bytes = f.Bytes ? f.Bytes : static_cast<uint32_t>(f.Width * f.Height * 2);
        std::vector<uint8_t> message(videowire::kFrameHeaderSize + bytes);
        std::memcpy(message.data(), f.Magic, 4);
        pixmira::wren::sim::putLe32(message.data() + 4, f.Sequence);
        pixmira::wren::sim::putLe64(message.data() + 8, f.TimeNs ? f.TimeNs : monotonicNowNs());
        pixmira::wren::sim::putLe16(message.data() + 16, static_cast<uint16_t>(f.Width));
        pixmira::wren::sim::putLe16(message.data() + 18, static_cast<uint16_t>(f.Height));
        std::memcpy(message.data() + 24, f.FourCC, 4);
        pixmira::wren::sim::putLe32(message.data() + 28, bytes);
        for (size_t i = videowire::kFrameHeaderSize; i < message.size(); i += 2) {
            message[i] = f.Luma;
            if (i + 1 < message.size())
                message[i + 1] = 128;
        }
        return message;
    }

    bool Send(const uint8_t* p, size_t n)
    {
        while (n > 0 && !Stopping()) {
            const ssize_t put = ::send(fd_, p, n, MSG_NOSIGNAL);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            p += put;
            n -= static_cast<size_t>(put);
        }
        return n == 0;
    }
    bool Send(const std::vector<uint8_t>& bytes) { return Send(bytes.data(), bytes.size()); }
    bool SendFrame(const THostileFrame& f) { return Send(Encode(f)); }

    // Waits `ms`; false when the server stops meanwhile.
    bool Pause(int ms)
    {
        const uint64_t end = monotonicNowNs() + static_cast<uint64_t>(ms) * 1000000ull;
        while (!Stopping()) {
            const uint64_t now = monotonicNowNs();
            if (now >= end)
                return true;
            ::poll(nullptr, 0, static_cast<int>(std::min<uint64_t>(20, (end - now) / 1000000ull + 1)));
        }
        return false;
    }

    // Until the client has taken every byte sent (false when it closes or
    // the server stops first).
    bool WaitUntilTaken()
    {
        while (!Stopping()) {
            int queued = 0;
            if (::ioctl(fd_, TIOCOUTQ, &queued) != 0)
                return false;
            if (queued == 0)
                return true;
            pollfd p{fd_, POLLRDHUP, 0};
            if (::poll(&p, 1, 5) > 0)
                return false;
        }
        return false;
    }

    // Until the client closes the connection (false when the server stops).
    bool WaitUntilClosed()
    {
        while (!Stopping()) {
            pollfd p{fd_, POLLRDHUP | POLLHUP, 0};
            if (::poll(&p, 1, 20) > 0)
                return true;
        }
        return false;
    }

private:
    int fd_;
    const std::atomic<bool>& stopping_;
};

class THostileVideoServer {
public:
    using TScript = std::function<void(THostileConnection&, int index)>;

    explicit THostileVideoServer(const std::string& name)
        : path_((std::filesystem::temp_directory_path() /
                 ("pixmira-hostile-" + name + "-" + std::to_string(::getpid()) + ".sock"))
                    .string())
    {
        ::unlink(path_.c_str());
    }
    ~THostileVideoServer()
    {
        Stop();
        for (int fd : held_)
            ::close(fd);
        if (listener_ >= 0)
            ::close(listener_);
        ::unlink(path_.c_str());
    }

    const std::string& Path() const { return path_; }

    // Accepts connections and runs `script` on each (index 0, 1, ...).
    bool Serve(TScript script)
    {
        if (!bindAndListen(4))
            return false;
        thread_ = std::thread([this, script = std::move(script)] { acceptLoop(script); });
        return true;
    }

    // A listener whose backlog is full: one connection waits in it, none is
    // ever accepted, and connect() blocks.
    bool ListenWithFullBacklog()
    {
        if (!bindAndListen(0))
            return false;
        const int filler = connectOnce();
        if (filler < 0)
            return false;
        held_.push_back(filler);
        return true;
    }

    // A listener that takes connections into its backlog and never accepts
    // them, as one does that is shutting down.
    bool ListenWithoutAccepting() { return bindAndListen(16); }

    // From the end of the current script on, connections stay in the
    // backlog unaccepted, as with a listener that is shutting down.
    void StopAccepting() { accepting_ = false; }

    // Connections accepted so far.
    int Accepted() const { return accepted_.load(); }

    // Blocks until `count` connections were accepted (false after 10 s).
    bool WaitForConnections(int count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return accepted_.load() >= count; });
    }

    // A mark the script sets and the test waits for (false after 10 s).
    void Mark(const std::string& what)
    {
        std::lock_guard lock(mutex_);
        marks_.push_back(what);
        changed_.notify_all();
    }
    bool WaitForMark(const std::string& what)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return std::find(marks_.begin(), marks_.end(), what) != marks_.end(); });
    }

    void Stop()
    {
        stopping_ = true;
        {
            std::lock_guard lock(mutex_);
            if (current_ >= 0)
                ::shutdown(current_, SHUT_RDWR);
        }
        if (thread_.joinable())
            thread_.join();
    }

private:
    bool bindAndListen(int backlog)
    {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = addressOf(path_);
        return listener_ >= 0 && ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
               ::listen(listener_, backlog) == 0;
    }

    static sockaddr_un addressOf(const std::string& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), std::min(path.size() + 1, sizeof address.sun_path - 1));
        return address;
    }

    int connectOnce() const
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = addressOf(path_);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }

    void acceptLoop(const TScript& script)
    {
        int index = 0;
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            if (!accepting_) {
                ::poll(nullptr, 0, 20);
                continue;
            }
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            {
                std::lock_guard lock(mutex_);
                current_ = fd;
                ++accepted_;
                changed_.notify_all();
            }
            THostileConnection connection(fd, stopping_);
            script(connection, index++);
            {
                std::lock_guard lock(mutex_);
                current_ = -1;
            }
            ::close(fd);
        }
    }

    std::string path_;
    int listener_ = -1;
    std::vector<int> held_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> accepting_{true};
    std::atomic<int> accepted_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> marks_;
    int current_ = -1;
};

} // namespace pixmira::test
