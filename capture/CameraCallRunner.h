#pragma once
// How the camera library's calls are made, and what the window learns of a
// call that keeps it waiting.
//
// The library works in the caller's thread and a call can block for as long
// as the library's 45-second time-out when the camera stops answering. The
// panel's sequences run on a thread of their own (PanelSequencer.h), so a
// call blocks that thread only; the window asks the watch how long the
// camera has been silent and says so.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>

namespace pixmira {

class CameraCallRunner {
public:
    virtual ~CameraCallRunner() = default;
    // Runs `call` (named `what`, the library's export) to its end and
    // rethrows whatever it threw.
    virtual void run(const char* what, const std::function<void()>& call) = 0;
    // From inside a running call (the library's progress callback): the
    // camera answered a packet; `notification` runs before run() returns.
    virtual void notify(const std::function<void()>& notification) = 0;
};

// Runs every call directly in the calling thread.
class DirectCallRunner : public CameraCallRunner {
public:
    void run(const char* /*what*/, const std::function<void()>& call) override { call(); }
    void notify(const std::function<void()>& notification) override { notification(); }
};

// Runs every call directly in the calling thread and keeps, for any other
// thread to read, which call runs and when the camera last gave a sign of
// life (the call's start, or a packet of a download).
class WatchedCallRunner final : public CameraCallRunner {
public:
    using Clock = std::chrono::steady_clock;

    void run(const char* what, const std::function<void()>& call) override;
    void notify(const std::function<void()>& notification) override;

    struct Silence {
        std::string call; // the export that waits; empty when no call runs
        int seconds = 0;  // whole seconds since the camera's last sign of life
    };
    // From any thread; `now` for tests.
    Silence CurrentSilence(Clock::time_point now = Clock::now()) const;

private:
    mutable std::mutex mutex_;
    const char* running_ = nullptr;
    Clock::time_point lastSign_{};
};

} // namespace pixmira
