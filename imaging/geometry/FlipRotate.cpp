#include "FlipRotate.h"

#include "imaging/core/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace pixmira {

namespace {

// Pixels are moved as four-byte words where the fourth byte is harmless:
// it lands on the next pixel of the same row, which is written afterwards
// by the same thread. The last pixel of a row, and reads of a row's last
// pixel, use three bytes so that nothing outside the row is touched.
inline void copyPixel4(uint8_t* d, const uint8_t* s)
{
    uint32_t v;
    std::memcpy(&v, s, 4);
    std::memcpy(d, &v, 4);
}

inline void copyPixel3(uint8_t* d, const uint8_t* s)
{
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
}

void checkView(ConstPixelView source, const char* message)
{
    if (source.width < 0 || source.height < 0 || (!source.empty() && !source.data) ||
        (!source.empty() && source.stride < std::ptrdiff_t(source.width) * kBytesPerPixel))
        throw EBitmapError(message);
}

// A picture of the given size whose pixels are about to be written in full;
// only the row padding is cleared.
Bitmap24 uninitialised(int width, int height)
{
    Bitmap24 result;
    result.resize(width, height);
    return result;
}

void clearPadding(Bitmap24& bitmap, int y)
{
    const std::size_t used = std::size_t(bitmap.width()) * kBytesPerPixel;
    const std::size_t padding = std::size_t(bitmap.stride()) - used;
    if (padding)
        std::memset(bitmap.row(y) + used, 0, padding);
}

// Counts the units of work finished on every thread and reports the share
// done from the calling thread only (the others just count), so the
// percentage rises steadily however the work is spread.
class ShareProgress {
public:
    ShareProgress(const Progress& progress, long long total)
        : progress_(progress), caller_(std::this_thread::get_id()), total_(total)
    {
    }

    // One more unit is finished on this thread.
    void unitDone()
    {
        const long long done = done_.fetch_add(1, std::memory_order_relaxed) + 1;
        if (std::this_thread::get_id() != caller_)
            return;
        const int value = total_ > 0 ? static_cast<int>(done * 100 / total_) : 100;
        if (value > last_) {
            last_ = value;
            progress_.percent(value);
        }
    }
    void finish()
    {
        if (last_ != 100)
            progress_.percent(100);
        progress_.finished();
    }

private:
    const Progress& progress_;
    std::thread::id caller_;
    long long total_;
    std::atomic<long long> done_{0};
    int last_ = -1;
};

// Rows are handed out in ranges of at least this many pixels, so small
// pictures stay on one thread.
int grainRows(int width)
{
    return std::max(1, (1 << 16) / std::max(1, width));
}

void mirrorRow(uint8_t* dst, const uint8_t* src, int width)
{
    if (width == 1) {
        copyPixel3(dst, src);
        return;
    }
    const uint8_t* s = src + std::size_t(width - 1) * 3;
    copyPixel3(dst, s); // the read of the source's last pixel
    for (int x = 1; x < width - 1; ++x)
        copyPixel4(dst + std::size_t(x) * 3, s - std::size_t(x) * 3);
    copyPixel3(dst + std::size_t(width - 1) * 3, src);
}

// Tiles of the quarter turns: a tile of source rows and columns stays in
// the first-level cache while it is read across its rows.
constexpr int kTile = 64;

// One band of destination rows [y0, y1) of a quarter turn. quarter 1:
// destination (x, y) = source (W - 1 - y, x); quarter 3: destination (x, y) =
// source (y, H - 1 - x), W and H the source's size.
template <int Quarter> void rotateBand(ConstPixelView src, Bitmap24& dst, int y0, int y1)
{
    const int outW = dst.width();
    const std::ptrdiff_t srcStride = src.stride;
    for (int x0 = 0; x0 < outW; x0 += kTile) {
        const int x1 = std::min(outW, x0 + kTile);
        const int fast = std::min(x1, outW - 1); // columns written as words
        for (int y = y0; y < y1; ++y) {
            const int column = Quarter == 1 ? src.width - 1 - y : y;
            const bool lastColumn = column == src.width - 1;
            uint8_t* d = dst.row(y) + std::size_t(x0) * 3;
            const uint8_t* s;
            std::ptrdiff_t step;
            if constexpr (Quarter == 1) {
                s = src.row(x0) + std::size_t(column) * 3;
                step = srcStride;
            } else {
                s = src.row(src.height - 1 - x0) + std::size_t(column) * 3;
                step = -srcStride;
            }
            int x = x0;
            if (!lastColumn) {
                for (; x < fast; ++x, d += 3, s += step)
                    copyPixel4(d, s);
            }
            for (; x < x1; ++x, d += 3, s += step)
                copyPixel3(d, s);
        }
    }
}

} // namespace

Bitmap24 FlipReverse(bool flip, bool reverse, ConstPixelView source, const Progress& progress)
{
    checkView(source, "Can Flip/Reverse only 24-bit bitmap");
    const int w = source.width;
    const int h = source.height;
    Bitmap24 result = uninitialised(w, h);
    ShareProgress share(progress, h);
    const std::size_t rowBytes = std::size_t(w) * 3;
    parallelRows(h, grainRows(w), [&](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            const int target = flip ? h - 1 - r : r;
            uint8_t* d = result.row(target);
            if (reverse)
                mirrorRow(d, source.row(r), w);
            else
                std::memcpy(d, source.row(r), rowBytes);
            clearPadding(result, target);
            share.unitDone();
        }
    });
    share.finish();
    return result;
}

Bitmap24 Rotate90(int angle, ConstPixelView source, const Progress& progress)
{
    checkView(source, "Can Rotate90 only 24-bit bitmap");
    if (angle < 0 || angle % 90 != 0)
        throw EBitmapError("Rotate90:  Angle not positive multiple of 90 degrees");
    const int quarter = (angle / 90) % 4;
    const int w = source.width;
    const int h = source.height;

    if (quarter == 0 || quarter == 2) {
        if (quarter == 2) {
            // A half turn reports one step before it starts.
            progress.percent(h > 0 ? 100 / h : 100);
            Progress none;
            Bitmap24 result = FlipReverse(true, true, source, none);
            progress.finished();
            return result;
        }
        return FlipReverse(false, false, source, progress);
    }

    Bitmap24 result = uninitialised(h, w);
    // Bands of destination rows (source columns), whole tiles each.
    const int bands = (w + kTile - 1) / kTile;
    ShareProgress share(progress, bands);
    const int grain = std::max(1, (1 << 16) / std::max(1, h * kTile));
    parallelRows(bands, grain, [&](int begin, int end) {
        for (int band = begin; band < end; ++band) {
            const int y0 = band * kTile;
            const int y1 = std::min(w, y0 + kTile);
            if (quarter == 1)
                rotateBand<1>(source, result, y0, y1);
            else
                rotateBand<3>(source, result, y0, y1);
            for (int y = y0; y < y1; ++y)
                clearPadding(result, y);
            share.unitDone();
        }
    });
    share.finish();
    return result;
}

} // namespace pixmira
