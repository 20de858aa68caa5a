#pragma once
// Bitmap24: an owned 24-bit picture (blue, green, red per pixel, rows top first,
// each row padded to a multiple of 4 bytes like a device-independent bitmap, so
// a QImage of Format_BGR888 can wrap it without copying).
//
// Large buffers ask the kernel for huge pages: the first touch of freshly
// mapped memory costs far more than the work of most operations on it.

#include "PixelView.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pixmira {

class Bitmap24 {
public:
    Bitmap24() = default;
    // A picture of the given size; pixels are zero (black). Throws
    // std::invalid_argument for negative sizes or more than kMaxPixels pixels,
    // std::bad_alloc when memory runs out.
    Bitmap24(int width, int height);

    Bitmap24(const Bitmap24& other);
    Bitmap24& operator=(const Bitmap24& other);
    Bitmap24(Bitmap24&& other) noexcept;
    Bitmap24& operator=(Bitmap24&& other) noexcept;
    ~Bitmap24() = default;

    // Bytes per row for a width: width * 3 rounded up to a multiple of 4.
    static std::ptrdiff_t strideFor(int width);
    // Upper bound on pixels of one picture (about 400 megapixels, 1.2 GB);
    // readers refuse larger dimensions before allocating.
    static constexpr std::int64_t kMaxPixels = 400LL * 1000 * 1000;

    int width() const { return width_; }
    int height() const { return height_; }
    std::ptrdiff_t stride() const { return stride_; }
    bool empty() const { return width_ <= 0 || height_ <= 0; }
    std::size_t byteCount() const { return static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_); }

    uint8_t* data() { return pixels_.get(); }
    const uint8_t* data() const { return pixels_.get(); }
    uint8_t* row(int y)
    {
        PIXMIRA_CHECK_ROW(y);
        return data() + y * stride_;
    }
    const uint8_t* row(int y) const
    {
        PIXMIRA_CHECK_ROW(y);
        return data() + y * stride_;
    }

    PixelView view() { return {data(), width_, height_, stride_}; }
    ConstPixelView view() const { return {data(), width_, height_, stride_}; }
    ConstPixelView constView() const { return view(); }

    // Gives the picture a new size, reusing the buffer when it is large
    // enough. The pixel content is unspecified afterwards.
    void resize(int width, int height);
    // Sets every byte of the pixels (including row padding) to zero.
    void clear();
    // A copy of the pixels of `source` (sizes taken from it).
    static Bitmap24 copyOf(ConstPixelView source);

    bool operator==(const Bitmap24& other) const;

private:
    // Gives the pixels back to the memory pool; knows their block's size.
    struct BlockDeleter {
        BlockDeleter() noexcept : capacity(0) {}
        explicit BlockDeleter(std::size_t blockCapacity) noexcept : capacity(blockCapacity) {}
        void operator()(uint8_t* p) const;
        std::size_t capacity;
    };
    std::unique_ptr<uint8_t[], BlockDeleter> pixels_;
    int width_ = 0;
    int height_ = 0;
    std::ptrdiff_t stride_ = 0;
};

} // namespace pixmira
