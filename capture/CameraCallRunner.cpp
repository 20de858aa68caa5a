#include "capture/CameraCallRunner.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <exception>
#include <memory>

namespace pixmira {

ThreadedCallRunner::ThreadedCallRunner()
{
    worker_ = std::thread([this] { workerLoop(); });
}

ThreadedCallRunner::~ThreadedCallRunner()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    // A call that is still running (the window closed while the camera does
    // not answer) ends with the library's own time-out.
    worker_.join();
}

void ThreadedCallRunner::workerLoop()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty())
                return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

void ThreadedCallRunner::run(const std::function<void()>& call)
{
    struct Outcome {
        std::exception_ptr error;
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
    };
    auto outcome = std::make_shared<Outcome>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back([outcome, call, this, waiting] {
            try {
                call();
            } catch (...) {
                outcome->error = std::current_exception();
            }
            {
                std::lock_guard ended(outcome->mutex);
                outcome->done = true;
            }
            outcome->finished.notify_one();
            // Queued behind every notification of this call, so they all
            // arrive before run() returns.
            QMetaObject::invokeMethod(
                this,
                [waiting] {
                    if (waiting)
                        waiting->quit();
                },
                Qt::QueuedConnection);
        });
    }
    wake_.notify_one();

    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.setInterval(1000);
    bool reported = false;
    QObject::connect(&tick, &QTimer::timeout, &loop, [this, &clock, &reported] {
        reported = true;
        if (OnWaiting)
            OnWaiting(static_cast<int>(clock.elapsed() / 1000));
    });
    tick.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    tick.stop();
    // The loop also ends when the application quits (every loop is told to
    // exit then); the call still owns the caller's variables, so wait for it.
    {
        std::unique_lock ended(outcome->mutex);
        outcome->finished.wait(ended, [&] { return outcome->done; });
    }
    if (reported && OnWaiting)
        OnWaiting(0);
    if (outcome->error)
        std::rethrow_exception(outcome->error);
}

void ThreadedCallRunner::notify(std::function<void()> notification)
{
    QMetaObject::invokeMethod(
        this,
        [notification = std::move(notification)] {
            try {
                notification();
            } catch (...) {
                // A notification only shows progress; nothing of it may end the call.
            }
        },
        Qt::QueuedConnection);
}

} // namespace pixmira
