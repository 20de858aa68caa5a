#pragma once
// Long work of the window thread moved to another thread, while the windows
// go on painting.

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QObject>
#include <atomic>
#include <future>
#include <thread>
#include <type_traits>

namespace pixmira {

// Runs `work` on a thread of its own and returns its result, or throws its
// exception. Until then the window thread paints, and handles timers and
// posted events, but user input waits in its queue (under a busy cursor):
// nothing the user does can act on what `work` is about to replace. `work`
// must not touch widgets.
template <class Work> std::invoke_result_t<Work> RunWhileWindowsPaint(Work work)
{
    using Result = std::invoke_result_t<Work>;
    std::packaged_task<Result()> task(std::move(work));
    std::future<Result> result = task.get_future();
    QObject waker; // receives the call that wakes the loop below
    std::atomic<bool> done{false};
    std::thread worker([&] {
        task();
        // Done first, then the wake: the loop either sees done or is woken
        // after it.
        done = true;
        QMetaObject::invokeMethod(
            &waker, [] {}, Qt::QueuedConnection);
    });
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    QGuiApplication::restoreOverrideCursor();
    worker.join();
    return result.get();
}

} // namespace pixmira
