// wren-camsim: the simulated camera on a Unix socket.

#include "wrendll/sim/SimulatedCamera.h"
#include "wrendll/sim/SimulatorOptions.h"
#include "wrendll/sim/SocketServer.h"
#include "wrendll/sim/VideoServer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

// At file scope because a signal handler gets no context argument. The handler writes to one end;
// both servers poll the other as their wake descriptor.
int g_signalPipe[2] = {-1, -1};

// Does no more than write(), one of the calls POSIX permits in a signal handler. If the pipe is
// full the byte is lost without harm, since the pipe is readable already.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

// Exit status is 2 for a bad command line, 1 for a failure while starting or running, and 0
// otherwise. Exceptions from the setup below, such as a socket path in use, end in the catch block
// as one line on stderr.
int main(int argc, char** argv)
{
    using namespace pixmira::wren::sim;
    const ParsedCommandLine parsed = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "wren-camsim: %s\nTry 'wren-camsim --help'.\n", parsed.error.c_str());
        return 2;
    }
    const SimulatorOptions& options = *parsed.options;
    if (options.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("wren-camsim %s\n", PIXMIRA_VERSION);
        return 0;
    }
    try {
        // Prints the state built from the options and ends before any signal handler or socket is
        // set up.
        if (options.describe) {
            CameraConfig config = options.camera;
            config.preload = 0;
            std::fputs(CameraState(config).describe().c_str(), stdout);
            return 0;
        }

        // The pipe must exist before the handlers are installed, as they write to it.
        if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            std::perror("wren-camsim: pipe");
            return 1;
        }
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        // The socket writes already suppress this signal; ignoring it covers other output too,
        // such as stderr into a pipe whose reader has gone.
        std::signal(SIGPIPE, SIG_IGN);

        SimulatedCamera camera(options.camera, options.faults);
        // Connection threads of both servers log through toStderr, so the lock keeps calls from
        // overlapping. The lambda refers to this mutex, which must outlive every use of it.
        std::mutex logMutex;
        auto toStderr = [&logMutex](const std::string& line) {
            std::lock_guard lock(logMutex);
            std::fprintf(stderr, "wren-camsim: %s\n", line.c_str());
        };
        SocketServer server(camera, options.socketPath);
        std::unique_ptr<FILE, int (*)(FILE*)> commandLog(nullptr, &std::fclose);
        if (!options.commandLogPath.empty()) {
            // Mode "a" appends to an existing log instead of emptying it.
            commandLog.reset(std::fopen(options.commandLogPath.c_str(), "ae"));
            if (!commandLog) {
                std::fprintf(stderr, "wren-camsim: cannot open %s: %s\n", options.commandLogPath.c_str(),
                             std::strerror(errno));
                return 1;
            }
            // One line at a time and flushed, so that a reader sees every
            // command the camera has taken so far.
            camera.setCommandLogger([file = commandLog.get()](const std::string& line) {
                std::fprintf(file, "%s\n", line.c_str());
                std::fflush(file);
            });
        }
        if (options.verbose) {
            camera.setLogger(toStderr);
            server.setLogger(toStderr);
        }
        server.listen();
        std::unique_ptr<VideoServer> video;
        std::thread videoThread;
        if (!options.videoSocketPath.empty()) {
            video = std::make_unique<VideoServer>(camera, options.videoSocketPath);
            if (options.verbose)
                video->setLogger(toStderr);
            // Both sockets are set up before the video thread starts, so an exception here unwinds
            // with no thread left to join.
            video->listen();
        }
        std::fprintf(stderr, "wren-camsim: %s camera listening on %s\n", camera.model().name.c_str(),
                     options.socketPath.c_str());
        if (video) {
            std::fprintf(stderr, "wren-camsim: analogue video output on %s\n", options.videoSocketPath.c_str());
            // Both servers end when the signal pipe becomes readable.
            videoThread = std::thread([&video] { video->run(g_signalPipe[0]); });
        }
        // Blocks the main thread until a signal arrives or polling fails.
        server.run(g_signalPipe[0]);
        if (video) {
            // After a signal the video server is waking by itself; this call also ends it if
            // server.run() returned for another reason. The join must follow, since destroying a
            // joinable std::thread terminates the process.
            video->stop();
            videoThread.join();
        }
        if (options.verbose)
            toStderr("stopped");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wren-camsim: %s\n", e.what());
        return 1;
    }
}
