/*
 * Holds a 24-bit picture in one block from the pool, with rows padded to a multiple of four bytes.
 * Construction, copying and copyOf all go through resize, which alone takes blocks and leaves
 * their contents unset, so each caller fills the pixels afterwards.
 */
#include "Bitmap24.h"

#include "imaging/core/BlockPool.h"

#include <cstring>
#include <stdexcept>

namespace pixmira {

void Bitmap24::BlockDeleter::operator()(uint8_t* p) const
{
    giveBlock({p, capacity});
}

std::ptrdiff_t Bitmap24::strideFor(int width)
{
    // Rounds up to four bytes: width 5 gives 15 bytes, (15 + 3) / 4 * 4 = 16, while width 4 stays
    // at 12. Widening before the multiplication keeps it from overflowing int.
    return (static_cast<std::ptrdiff_t>(width) * 3 + 3) / 4 * 4;
}

Bitmap24::Bitmap24(int width, int height)
{
    resize(width, height);
    clear();
}

Bitmap24::Bitmap24(const Bitmap24& other)
{
    resize(other.width_, other.height_);
    // Both strides come from strideFor, so one copy covers all rows with their padding. An empty
    // picture may have no block, and memcpy must not be given a null pointer.
    if (other.byteCount() != 0)
        std::memcpy(data(), other.data(), other.byteCount());
}

Bitmap24& Bitmap24::operator=(const Bitmap24& other)
{
    if (this != &other) {
        resize(other.width_, other.height_);
        if (other.byteCount() != 0)
            std::memcpy(data(), other.data(), other.byteCount());
    }
    return *this;
}

Bitmap24::Bitmap24(Bitmap24&& other) noexcept
    : pixels_(std::move(other.pixels_)), width_(other.width_), height_(other.height_), stride_(other.stride_)
{
    // The source becomes a valid empty picture whose size agrees with its missing block.
    other.width_ = other.height_ = 0;
    other.stride_ = 0;
}

Bitmap24& Bitmap24::operator=(Bitmap24&& other) noexcept
{
    // Without this test a self-move would set the picture's own size to zero.
    if (this != &other) {
        pixels_ = std::move(other.pixels_);
        width_ = other.width_;
        height_ = other.height_;
        stride_ = other.stride_;
        other.width_ = other.height_ = 0;
        other.stride_ = 0;
    }
    return *this;
}

void Bitmap24::resize(int width, int height)
{
    if (width < 0 || height < 0)
        throw std::invalid_argument("Bitmap24: negative size");
    // Multiplied in 64 bits, since 50000 x 50000 already exceeds a 32-bit int.
    if (static_cast<std::int64_t>(width) * height > kMaxPixels)
        throw std::invalid_argument("Bitmap24: picture too large");
    const std::ptrdiff_t stride = strideFor(width);
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    // A block that is large enough is kept, so shrinking and growing back takes no new memory. The
    // null test comes first because a deleter may still carry a capacity after its block has moved
    // away.
    if (!pixels_ || bytes > pixels_.get_deleter().capacity) {
        pixels_.reset(); // given back before a new block is taken
        if (bytes != 0) {
            const MemoryBlock block = takeBlock(bytes);
            pixels_ = std::unique_ptr<uint8_t[], BlockDeleter>(block.data, BlockDeleter{block.capacity});
        }
    }
    width_ = width;
    height_ = height;
    stride_ = stride;
}

void Bitmap24::clear()
{
    if (byteCount() != 0)
        std::memset(data(), 0, byteCount());
}

Bitmap24 Bitmap24::copyOf(ConstPixelView source)
{
    Bitmap24 result;
    result.resize(source.width, source.height);
    const std::size_t rowBytes = static_cast<std::size_t>(source.width) * kBytesPerPixel;
    for (int y = 0; y < source.height; ++y) {
        uint8_t* dst = result.row(y);
        std::memcpy(dst, source.row(y), rowBytes);
        // Clears the padding, which would otherwise hold leftovers of the block; at width 5 that
        // is one byte per row.
        std::memset(dst + rowBytes, 0, static_cast<std::size_t>(result.stride_) - rowBytes);
    }
    return result;
}

bool Bitmap24::operator==(const Bitmap24& other) const
{
    if (width_ != other.width_ || height_ != other.height_)
        return false;
    // Compares pixels only, so differing padding bytes do not make two pictures unequal.
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * kBytesPerPixel;
    for (int y = 0; y < height_; ++y)
        if (std::memcmp(row(y), other.row(y), rowBytes) != 0)
            return false;
    return true;
}

} // namespace pixmira
