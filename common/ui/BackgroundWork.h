#pragma once
// Long work of the window thread moved to another thread, while the windows
// go on painting.

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QObject>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace pixmira {

// Work running on a thread of its own from the moment it is made, whose
// result is fetched on the window thread with waitWhileWindowsPaint(). The
// work must not touch widgets. Destroying the task waits for the work.
template <class Result> class BackgroundTask {
public:
    template <class Work> explicit BackgroundTask(Work work) : task_(std::move(work)), result_(task_.get_future())
    {
        worker_ = std::thread([this] {
            task_();
            // The window thread either sees done or has a waker to be woken
            // by; both are looked at under the lock.
            std::lock_guard guard(lock_);
            done_ = true;
            finished_.notify_all();
            if (waker_)
                QMetaObject::invokeMethod(
                    waker_, [] {}, Qt::QueuedConnection);
        });
    }
    ~BackgroundTask()
    {
        if (worker_.joinable())
            worker_.join();
    }
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // Waits up to `timeout` for the work, handling no event meanwhile; true
    // when it is done.
    bool finishesWithin(std::chrono::milliseconds timeout)
    {
        std::unique_lock guard(lock_);
        return finished_.wait_for(guard, timeout, [this] { return done_; });
    }

    // The result of the work, or its exception thrown here; once only.
    // Until the work is done the window thread paints, and handles timers
    // and posted events, but user input waits in its queue (under a busy
    // cursor): nothing the user does can act on what the work is about to
    // replace.
    Result waitWhileWindowsPaint()
    {
        QObject waker; // receives the call that wakes the loop below
        bool done = false;
        {
            std::lock_guard guard(lock_);
            done = done_;
            if (!done)
                waker_ = &waker;
        }
        if (!done) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            for (;;) {
                {
                    std::lock_guard guard(lock_);
                    if (done_) {
                        waker_ = nullptr;
                        break;
                    }
                }
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
            }
            QGuiApplication::restoreOverrideCursor();
        }
        worker_.join();
        return result_.get();
    }

private:
    std::packaged_task<Result()> task_;
    std::future<Result> result_;
    std::mutex lock_;
    std::condition_variable finished_;
    bool done_ = false;
    QObject* waker_ = nullptr;
    std::thread worker_;
};

} // namespace pixmira
