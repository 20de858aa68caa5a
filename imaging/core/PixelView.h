#pragma once
// A plain view of 24-bit pixels: three bytes per pixel in the order blue,
// green, red, rows top first, each row `stride` bytes apart. Views do not own
// their pixels; they wrap a Bitmap24, a QImage (Format_BGR888) or any buffer
// without copying, so image operations run without Qt.

#include <cstddef>
#include <cstdint>
#if defined(PIXMIRA_CHECKED_PIXELS)
#include <cstdio>
#include <cstdlib>
#endif

namespace pixmira {

constexpr int kBytesPerPixel = 3;

// Debug and sanitizer builds check every row and pixel access against the
// view's bounds and abort at the first one outside, naming the coordinates;
// a write past a row otherwise corrupts the heap silently and fails much later.
#if defined(PIXMIRA_CHECKED_PIXELS)
inline void checkPixelAccess(int x, int y, int width, int height)
{
    if (x < 0 || x >= width || y < 0 || y >= height) {
        std::fprintf(stderr, "pixel (%d, %d) outside a %d x %d picture\n", x, y, width, height);
        std::abort();
    }
}
#define PIXMIRA_CHECK_PIXEL(x, y) checkPixelAccess((x), (y), width, height)
#define PIXMIRA_CHECK_ROW(y) checkPixelAccess(0, (y), width_ > 0 ? width_ : 1, height_)
#else
#define PIXMIRA_CHECK_PIXEL(x, y) ((void)0)
#define PIXMIRA_CHECK_ROW(y) ((void)0)
#endif

struct PixelView {
    uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0; // bytes from one row to the next

    uint8_t* row(int y) const
    {
        PIXMIRA_CHECK_PIXEL(0, y);
        return data + y * stride;
    }
    uint8_t* pixel(int x, int y) const
    {
        PIXMIRA_CHECK_PIXEL(x, y);
        return data + y * stride + x * kBytesPerPixel;
    }
    bool empty() const { return width <= 0 || height <= 0; }
};

struct ConstPixelView {
    const uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;

    ConstPixelView() = default;
    ConstPixelView(const uint8_t* d, int w, int h, std::ptrdiff_t s) : data(d), width(w), height(h), stride(s) {}
    ConstPixelView(const PixelView& v) : data(v.data), width(v.width), height(v.height), stride(v.stride) {}

    const uint8_t* row(int y) const
    {
        PIXMIRA_CHECK_PIXEL(0, y);
        return data + y * stride;
    }
    const uint8_t* pixel(int x, int y) const
    {
        PIXMIRA_CHECK_PIXEL(x, y);
        return data + y * stride + x * kBytesPerPixel;
    }
    bool empty() const { return width <= 0 || height <= 0; }
};

} // namespace pixmira
