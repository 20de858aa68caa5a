/*
 * A mailbox with a single slot, guarded by one mutex: posting replaces the held frame and wakes
 * the waiter, which takes it only if it was captured late enough. Cancelling stays in force until
 * a reset.
 */
#include "capture/LiveFrames.h"

#include <ctime>

namespace pixmira {

uint64_t MonotonicNanoseconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

bool LiveFrameMailbox::Wanted() const
{
    std::lock_guard lock(mutex_);
    return wanted_;
}

void LiveFrameMailbox::Want(bool on)
{
    std::lock_guard lock(mutex_);
    wanted_ = on;
    // Dropping the frame keeps a later sequence from being handed a picture left over from this
    // one.
    if (!on) {
        held_ = false;
        latest_ = LiveFrame{};
    }
}

void LiveFrameMailbox::Post(LiveFrame frame)
{
    {
        std::lock_guard lock(mutex_);
        if (!wanted_)
            return;
        latest_ = std::move(frame);
        held_ = true;
        // Counts frames replaced before anyone took them, too.
        ++received_;
    }
    arrived_.notify_all();
}

LiveFrameMailbox::Wait LiveFrameMailbox::WaitCapturedAfter(uint64_t afterNs, std::chrono::milliseconds timeout,
                                                           LiveFrame& out)
{
    std::unique_lock lock(mutex_);
    // A suitable frame already held ends the wait at once; one captured exactly at `afterNs` does
    // not count.
    const bool ready =
        arrived_.wait_for(lock, timeout, [&] { return cancelled_ || (held_ && latest_.captureTimeNs > afterNs); });
    // Tested first, so a cancel wins even when a frame is ready.
    if (cancelled_)
        return Wait::Cancelled;
    if (!ready)
        return Wait::TimedOut;
    out = std::move(latest_);
    held_ = false;
    return Wait::Frame;
}

void LiveFrameMailbox::Cancel()
{
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    arrived_.notify_all();
}

bool LiveFrameMailbox::Cancelled() const
{
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void LiveFrameMailbox::Reset()
{
    // Leaves the wanted state and any held frame as they are.
    std::lock_guard lock(mutex_);
    cancelled_ = false;
    received_ = 0;
}

int LiveFrameMailbox::FramesReceived() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

} // namespace pixmira
