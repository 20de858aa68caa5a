/*
 * Keeps a record of the running camera library call that another thread can read: run() marks its
 * start and end, notify() restarts the clock.
 */
#include "capture/CameraCallRunner.h"

namespace pixmira {

void WatchedCallRunner::run(const char* what, const std::function<void()>& call)
{
    {
        std::lock_guard lock(mutex_);
        running_ = what;
        lastSign_ = Clock::now();
    }
    // The destructor clears the name even when call() throws, so a failed call is not reported as
    // still waiting.
    struct Ended {
        WatchedCallRunner& runner;
        ~Ended()
        {
            std::lock_guard lock(runner.mutex_);
            runner.running_ = nullptr;
        }
    } ended{*this};
    // The mutex is free by now, so CurrentSilence() can read while the call blocks, and notify()
    // can lock it from inside the call.
    call();
}

void WatchedCallRunner::notify(const std::function<void()>& notification)
{
    {
        std::lock_guard lock(mutex_);
        lastSign_ = Clock::now();
    }
    notification();
}

WatchedCallRunner::Silence WatchedCallRunner::CurrentSilence(Clock::time_point now) const
{
    std::lock_guard lock(mutex_);
    if (!running_)
        return {};
    const auto quiet = std::chrono::duration_cast<std::chrono::seconds>(now - lastSign_).count();
    // `now` may have been taken just before a newer sign of life, which makes the difference
    // negative; it then counts as 0.
    return {running_, static_cast<int>(quiet < 0 ? 0 : quiet)};
}

} // namespace pixmira
