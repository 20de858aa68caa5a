#pragma once
// Where the camera library's calls run.
//
// The library works in the caller's thread and a call can block for as long
// as the library's 45-second time-out when the camera stops answering. The
// panel's command sequences are written as straight-line code; a runner lets
// each call run elsewhere while the window stays painted, without changing
// the order of the calls or the panel's states.

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace pixmira {

class CameraCallRunner {
public:
    virtual ~CameraCallRunner() = default;
    // Runs `call` to its end and rethrows whatever it threw.
    virtual void run(const std::function<void()>& call) = 0;
    // From inside a running call (the library's progress callback): delivers
    // `notification` on the thread that called run(), before run() returns,
    // in the order of the calls.
    virtual void notify(std::function<void()> notification) = 0;
};

// Runs every call directly in the calling thread.
class DirectCallRunner final : public CameraCallRunner {
public:
    void run(const std::function<void()>& call) override { call(); }
    void notify(std::function<void()> notification) override { notification(); }
};

// Runs every call on a worker thread of its own, one at a time, while the
// calling (window) thread waits in a local event loop that paints, runs
// timers and delivers notifications, but takes no mouse or keyboard input.
// Whoever shows windows must still keep re-entry out (the panel's Busy flag
// and its disabled controls do). Must be created and used on one thread,
// which runs a Qt event loop.
class ThreadedCallRunner final : public QObject, public CameraCallRunner {
    Q_OBJECT
public:
    ThreadedCallRunner();
    ~ThreadedCallRunner() override;

    // Returns only once the call has ended, also when the application quits
    // while it runs.
    void run(const std::function<void()>& call) override;
    void notify(std::function<void()> notification) override;

    // Called on the waiting thread once a call has taken a second, and
    // then every second until it returns (whole seconds so far); and with 0
    // when that call has returned.
    std::function<void(int seconds)> OnWaiting;

private:
    void workerLoop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    // Last: the thread starts once everything it uses exists.
    std::thread worker_;
};

} // namespace pixmira
