#pragma once
// A picture being decoded on one thread whose finished rows another thread
// may read before the decoding ends, for example to show the picture
// sooner. The decoder owns the picture; the reader only ever sees rows the
// decoder has finished, and never after the decoder has ended, so the
// picture may be moved or freed as soon as end() returns.

#include "imaging/core/PixelView.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace pixmira {

class DecodeProgress {
public:
    // The decoder's side, in this order: the picture's memory, rows still to
    // come; the count of leading rows that are finished, growing; the end,
    // on success and failure alike (more calls of end() do nothing).
    void begin(ConstPixelView picture);
    void rowsFinished(int rows);
    // Returns once no reader is inside readNewRows()'s `use`.
    void end();

    // The reader's side. Waits until rows past `seen` are finished, the
    // decoding has ended, or `deadline` has passed. For new rows, calls
    // use(picture, seen, finished) on this thread, during which the rows
    // below `finished` stay valid, sets `seen` to `finished` and returns
    // true. False when the decoding has ended or the deadline passed.
    using RowsUse = std::function<void(ConstPixelView picture, int firstNew, int finished)>;
    bool readNewRows(int& seen, std::chrono::steady_clock::time_point deadline, const RowsUse& use);

    bool ended() const;

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    ConstPixelView picture_;
    int finished_ = 0;
    bool ended_ = false;
    bool reading_ = false;
};

// Ends a progress (when there is one) as it goes out of scope: made after
// the picture, it ends the progress before the picture can go.
class EndsDecodeProgress {
public:
    explicit EndsDecodeProgress(DecodeProgress* progress) : progress_(progress) {}
    ~EndsDecodeProgress()
    {
        if (progress_)
            progress_->end();
    }
    EndsDecodeProgress(const EndsDecodeProgress&) = delete;
    EndsDecodeProgress& operator=(const EndsDecodeProgress&) = delete;

private:
    DecodeProgress* progress_;
};

} // namespace pixmira
