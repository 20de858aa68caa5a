// Connecting to the camera simulator's socket: bounded in time when the
// listener never accepts, and otherwise as before (a blocking socket with
// the command time-out in both directions).
#include "wrendll/DeviceCatalog.h"
#include "wrendll/SimulatorDevice.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace pixmira::wren {
namespace {

// A listening socket in the temporary folder with the given backlog; with
// `fill`, one connection waits in a backlog of one, so that connect() blocks.
class TListener {
public:
    TListener(const std::string& name, bool fill)
        : path_((std::filesystem::temp_directory_path() /
                 ("pixmira-connect-" + name + "-" + std::to_string(::getpid()) + ".sock"))
                    .string())
    {
        ::unlink(path_.c_str());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(fd_, fill ? 0 : 4) == 0;
        if (ok_ && fill) {
            filler_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ok_ = ::connect(filler_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        }
    }
    ~TListener()
    {
        for (int fd : {filler_, fd_})
            if (fd >= 0)
                ::close(fd);
        ::unlink(path_.c_str());
    }
    bool Ok() const { return ok_; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
    int filler_ = -1;
    bool ok_ = false;
};

TEST(SimulatorConnect, ListenerThatNeverAcceptsTimesOut)
{
    TListener listener("backlog", true);
    ASSERT_TRUE(listener.Ok());
    auto connecting = std::async(std::launch::async, [&] { return connectSimulator(listener.Path()); });
    // A hang shows as a failure here, not as a stuck suite.
    if (connecting.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        std::thread([f = std::move(connecting)]() mutable { f.wait(); }).detach();
        FAIL() << "connect() waited for a full backlog";
    }
    EXPECT_EQ(connecting.get(), -ETIMEDOUT);
    int error = 0;
    EXPECT_EQ(openDevice(DeviceKind::Simulator, listener.Path(), error), nullptr);
    EXPECT_EQ(error, ETIMEDOUT);
}

TEST(SimulatorConnect, ConnectedSocketBlocksWithTheCommandTimeOut)
{
    TListener listener("accepting", false);
    ASSERT_TRUE(listener.Ok());
    const int fd = connectSimulator(listener.Path());
    ASSERT_GE(fd, 0) << std::strerror(-fd);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    timeval timeout{};
    socklen_t length = sizeof timeout;
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, &length), 0);
    EXPECT_EQ(timeout.tv_sec, kCommandTimeoutSeconds);
    ::close(fd);

    EXPECT_EQ(connectSimulator(listener.Path() + ".none"), -ENOENT);
    EXPECT_EQ(connectSimulator(""), -ENAMETOOLONG);
}

} // namespace
} // namespace pixmira::wren
