#include "DecodeProgress.h"

namespace pixmira {

void DecodeProgress::begin(ConstPixelView picture)
{
    std::lock_guard guard(lock_);
    if (ended_)
        return;
    picture_ = picture;
    finished_ = 0;
}

void DecodeProgress::rowsFinished(int rows)
{
    {
        std::lock_guard guard(lock_);
        if (ended_ || rows <= finished_)
            return;
        finished_ = rows;
    }
    changed_.notify_all();
}

void DecodeProgress::end()
{
    std::unique_lock guard(lock_);
    ended_ = true;
    picture_ = {};
    changed_.notify_all();
    // A reader inside `use` reads rows of the picture, which the decoder may
    // free once this returns.
    changed_.wait(guard, [this] { return !reading_; });
}

bool DecodeProgress::readNewRows(int& seen, std::chrono::steady_clock::time_point deadline, const RowsUse& use)
{
    std::unique_lock guard(lock_);
    if (!changed_.wait_until(guard, deadline, [&] { return ended_ || finished_ > seen; }) || ended_)
        return false;
    const ConstPixelView picture = picture_;
    const int firstNew = seen;
    const int finished = finished_;
    reading_ = true;
    guard.unlock();
    // Whether `use` returns or throws, the decoder's end() may go on after it.
    struct ReadingDone {
        DecodeProgress& progress;
        std::unique_lock<std::mutex>& guard;
        ~ReadingDone()
        {
            guard.lock();
            progress.reading_ = false;
            progress.changed_.notify_all();
        }
    };
    {
        const ReadingDone done{*this, guard};
        use(picture, firstNew, finished);
    }
    seen = finished;
    return true;
}

bool DecodeProgress::ended() const
{
    std::lock_guard guard(lock_);
    return ended_;
}

} // namespace pixmira
