#pragma once
// Progress of a long image operation, reported to whoever shows it (the main
// window's progress bar, a terminal). Operations call percent() from the
// thread that started them, never from worker threads, and finished() once
// at the end.

#include <functional>

namespace pixmira {

struct Progress {
    std::function<void(int percent)> onPercent; // 0..100
    std::function<void()> onFinished;

    void percent(int value) const
    {
        if (onPercent)
            onPercent(value);
    }
    void finished() const
    {
        if (onFinished)
            onFinished();
    }
};

} // namespace pixmira
