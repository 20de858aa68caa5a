#pragma once
// A plain view of 24-bit pixels: three bytes per pixel in the order blue,
// green, red, rows top first, each row `stride` bytes apart. Views do not own
// their pixels; they wrap a Bitmap24, a QImage (Format_BGR888) or any buffer
// without copying, so image operations run without Qt.

#include <cstddef>
#include <cstdint>

namespace pixmira {

constexpr int kBytesPerPixel = 3;

struct PixelView {
    uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0; // bytes from one row to the next

    uint8_t* row(int y) const { return data + y * stride; }
    uint8_t* pixel(int x, int y) const { return row(y) + x * kBytesPerPixel; }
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

    const uint8_t* row(int y) const { return data + y * stride; }
    const uint8_t* pixel(int x, int y) const { return row(y) + x * kBytesPerPixel; }
    bool empty() const { return width <= 0 || height <= 0; }
};

} // namespace pixmira
