#include "capture/PanelSequencer.h"

#include <QThread>
#include <memory>

namespace pixmira {

TPanelSequencer::TPanelSequencer()
{
    thread_ = std::thread([this] { threadLoop(); });
}

TPanelSequencer::~TPanelSequencer()
{
    Shutdown();
}

bool TPanelSequencer::Request(const QString& name, Where where, std::function<void()> work)
{
    if (shutDown_)
        return false;
    for (Entry& entry : waiting_)
        if (entry.name == name) {
            entry.where = where;
            entry.work = std::move(work);
            return true;
        }
    waiting_.push_back({name, where, std::move(work)});
    if (!running_) {
        running_ = true;
        startNext();
    }
    return true;
}

void TPanelSequencer::startNext()
{
    // A window request that asks for another one queues it; the loop below
    // takes it, instead of a second loop inside the first.
    if (advancing_)
        return;
    advancing_ = true;
    while (!waiting_.empty() && !shutDown_) {
        Entry entry = std::move(waiting_.front());
        waiting_.pop_front();
        current_ = entry.name;
        emit Started(entry.name);
        if (entry.where == Where::Window) {
            runWindowRequest(std::move(entry));
            continue;
        }
        sequenceRunning_ = true;
        {
            std::lock_guard lock(mutex_);
            sequence_ = std::move(entry.work);
        }
        wake_.notify_all();
        advancing_ = false;
        return;
    }
    advancing_ = false;
    running_ = false;
    current_.clear();
    if (!shutDown_)
        emit Idle();
}

void TPanelSequencer::runWindowRequest(Entry entry)
{
    try {
        entry.work();
    } catch (...) {
        // A request answers its own errors; one that escapes must not end
        // the requests after it.
    }
    emit Finished(entry.name);
}

void TPanelSequencer::cameraSequenceEnded()
{
    sequenceRunning_ = false;
    if (shutDown_)
        return;
    const QString name = current_;
    emit Finished(name);
    startNext();
}

void TPanelSequencer::threadLoop()
{
    for (;;) {
        std::function<void()> sequence;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || sequence_ != nullptr; });
            // A sequence handed over but not begun when the window went
            // away is dropped like the queued ones.
            if (stopping_)
                return;
            sequence = std::move(sequence_);
            sequence_ = nullptr;
        }
        try {
            sequence();
        } catch (...) {
            // As for window requests: the sequence answers its own errors.
        }
        QMetaObject::invokeMethod(
            this, [this] { cameraSequenceEnded(); }, Qt::QueuedConnection);
    }
}

bool TPanelSequencer::OnSequenceThread() const
{
    return std::this_thread::get_id() == thread_.get_id();
}

bool TPanelSequencer::OnWindowThread(const std::function<void()>& call)
{
    if (QThread::currentThread() == thread()) {
        call();
        return true;
    }
    auto done = std::make_shared<bool>(false);
    {
        std::lock_guard lock(mutex_);
        if (shutDown_)
            return false;
    }
    QMetaObject::invokeMethod(
        this,
        [this, &call, done] {
            {
                std::lock_guard lock(mutex_);
                // The sequence stopped waiting (Shutdown): `call` is gone.
                if (shutDown_)
                    return;
            }
            ++windowCalls_;
            call();
            --windowCalls_;
            {
                std::lock_guard lock(mutex_);
                *done = true;
            }
            wake_.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return *done || shutDown_; });
    return *done;
}

void TPanelSequencer::Shutdown()
{
    {
        std::lock_guard lock(mutex_);
        if (shutDown_ && !thread_.joinable())
            return;
        shutDown_ = true;
        stopping_ = true;
    }
    waiting_.clear();
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    running_ = false;
    sequenceRunning_ = false;
    current_.clear();
}

} // namespace pixmira
