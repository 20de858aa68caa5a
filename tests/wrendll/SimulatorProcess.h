#pragma once
// Runs wren-camsim as a separate process on a socket of its own for the
// duration of a test.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace pixmira::wren::test {

inline std::filesystem::path binaryDir()
{
    const char* dir = std::getenv("PIXMIRA_BINARY_DIR");
    return dir ? std::filesystem::path(dir) : std::filesystem::current_path();
}

inline std::filesystem::path simulatorProgram()
{
    return binaryDir() / "bin" / "wren-camsim";
}

// A fresh folder for one test (socket, settings, output files).
inline std::filesystem::path testFolder(const std::string& name)
{
    const auto folder = std::filesystem::temp_directory_path() / ("wren-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

class SimulatorProcess {
public:
    SimulatorProcess(std::filesystem::path socket, std::vector<std::string> options)
        : socket_(std::move(socket)), options_(std::move(options))
    {
    }
    ~SimulatorProcess() { stop(); }
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // Whether a server listens at the socket: connecting works. The socket's
    // file appears when it is bound, a moment before it listens.
    static bool acceptsAt(const std::filesystem::path& socket)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = socket.string();
        if (path.size() >= sizeof address.sun_path)
            return false;
        std::copy(path.begin(), path.end(), address.sun_path);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }

    // Starts the process and waits (at most 10 s) until its socket accepts.
    bool start()
    {
        std::vector<std::string> args{simulatorProgram().string(), "--socket", socket_.string()};
        args.insert(args.end(), options_.begin(), options_.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (accepts())
                return true;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Ends the process at once, as an unplugged camera would vanish.
    void kill() { end(SIGKILL); }
    // A camera that stops answering, and answers again.
    // Returns once the process has stopped: the signal is only delivered when
    // the process next runs, and a loaded machine may answer a command first.
    void freeze() const
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGSTOP);
        const std::string statFile = "/proc/" + std::to_string(pid_) + "/stat";
        for (int attempt = 0; attempt < 1000; ++attempt) {
            std::ifstream stat(statFile);
            std::string line;
            std::getline(stat, line);
            // "pid (name) S ...": the state follows the name's closing bracket.
            const auto bracket = line.rfind(')');
            if (bracket != std::string::npos && bracket + 2 < line.size() && line[bracket + 2] == 'T')
                return;
            ::usleep(5000);
        }
    }
    void thaw() const
    {
        if (pid_ > 0)
            ::kill(pid_, SIGCONT);
    }
    void stop() { end(SIGTERM); }
    bool running() const { return pid_ > 0; }
    const std::filesystem::path& socket() const { return socket_; }

private:
    bool accepts() const { return acceptsAt(socket_); }

    void end(int signal)
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, signal);
        // A frozen camera would keep a pending SIGTERM until it runs again.
        ::kill(pid_, SIGCONT);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    std::filesystem::path socket_;
    std::vector<std::string> options_;
    pid_t pid_ = -1;
};

} // namespace pixmira::wren::test
