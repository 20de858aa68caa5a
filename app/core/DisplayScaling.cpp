#include "DisplayScaling.h"

#include "imaging/core/BlockPool.h"
#include "imaging/core/ParallelRows.h"
#include "imaging/core/QImageView.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <vector>

namespace pixmira {

// A pixel of kDisplayFormat is 0xffRRGGBB in a 32-bit word: blue, green, red
// and 255 in memory.
static_assert(std::endian::native == std::endian::little);

namespace {

using Span = DisplayScaler::Span;

// The input pixels that an output pixel covers when n inputs shrink to m
// outputs, with the share of each in 1/65536: output i spans the input
// interval [i * n / m, (i + 1) * n / m).
std::vector<Span> areaSpans(int inputs, int outputs)
{
    std::vector<Span> spans(static_cast<size_t>(outputs));
    const double scale = static_cast<double>(inputs) / outputs;
    for (int i = 0; i < outputs; ++i) {
        const double begin = i * scale;
        const double end = std::min<double>(inputs, (i + 1) * scale);
        Span& span = spans[static_cast<size_t>(i)];
        span.first = static_cast<int>(begin);
        const int last = std::min(inputs - 1, static_cast<int>(std::ceil(end)) - 1);
        uint32_t total = 0;
        for (int j = span.first; j <= last; ++j) {
            const double overlap = std::min<double>(j + 1, end) - std::max<double>(j, begin);
            const auto weight = static_cast<uint32_t>(std::lround(overlap / scale * 65536.0));
            span.weights.push_back(weight);
            total += weight;
        }
        // Rounding must not change the brightness: the shares add up to one.
        span.weights.back() += 65536u - total;
    }
    return spans;
}

// Averages the picture rows of one screen row down into `sum`, keeping 8
// bits of fraction. Picture values times shares of 1/65536 stay below 2^24.
inline __attribute__((always_inline)) void averageDownBody(const ConstPixelView& source, const Span& rowSpan,
                                                           uint32_t* sum, std::size_t values)
{
    {
        const uint8_t* in = source.row(rowSpan.first);
        const uint32_t w = rowSpan.weights[0];
        for (size_t i = 0; i < values; ++i)
            sum[i] = in[i] * w;
    }
    for (size_t k = 1; k < rowSpan.weights.size(); ++k) {
        const uint8_t* in = source.row(rowSpan.first + static_cast<int>(k));
        const uint32_t w = rowSpan.weights[k];
        for (size_t i = 0; i < values; ++i)
            sum[i] += in[i] * w;
    }
    for (size_t i = 0; i < values; ++i)
        sum[i] = (sum[i] + 128) >> 8;
}

// The same loops, vectorised by the compiler for 256-bit registers, where
// the processor has them: twice the lanes and a 32-bit multiply.
__attribute__((target("avx2"))) void averageDownAvx2(const ConstPixelView& source, const Span& rowSpan, uint32_t* sum,
                                                     std::size_t values)
{
    averageDownBody(source, rowSpan, sum, values);
}

void averageDownPlain(const ConstPixelView& source, const Span& rowSpan, uint32_t* sum, std::size_t values)
{
    averageDownBody(source, rowSpan, sum, values);
}

void averageDown(const ConstPixelView& source, const Span& rowSpan, uint32_t* sum, std::size_t values)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        averageDownAvx2(source, rowSpan, sum, values);
    else
        averageDownPlain(source, rowSpan, sum, values);
}

// Shrinks one averaged row (values with 8 bits of fraction) across into
// screen pixels. The values, at most 255 * 256, times shares adding up to
// 65536 still fit 32 bits with the rounding.
template <std::size_t Taps>
void shrinkAcrossWith(const uint32_t* row, const std::vector<Span>& columns, const uint32_t* weights, std::size_t taps,
                      uchar* out, int width)
{
    const std::size_t count = Taps != 0 ? Taps : taps;
    for (int x = 0; x < width; ++x, out += 4, weights += count) {
        const uint32_t* in = row + static_cast<std::size_t>(columns[std::size_t(x)].first) * 3;
        uint32_t b = 0, g = 0, r = 0;
        for (std::size_t k = 0; k < count; ++k, in += 3) {
            b += in[0] * weights[k];
            g += in[1] * weights[k];
            r += in[2] * weights[k];
        }
        out[0] = static_cast<uchar>(std::min<uint32_t>(255, (b + (1u << 23)) >> 24));
        out[1] = static_cast<uchar>(std::min<uint32_t>(255, (g + (1u << 23)) >> 24));
        out[2] = static_cast<uchar>(std::min<uint32_t>(255, (r + (1u << 23)) >> 24));
        out[3] = 255;
    }
}

// The same sums with the three channels of a pixel in one register: its
// fourth lane reads the next pixel's blue, which the padding of the averaged
// row keeps inside it, and is replaced by 255.
template <std::size_t Taps>
inline __attribute__((target("sse4.1"), always_inline)) void
shrinkAcrossVectorBody(const uint32_t* row, const std::vector<Span>& columns, const uint32_t* weights, std::size_t taps,
                       uchar* out, int width)
{
    const std::size_t count = Taps != 0 ? Taps : taps;
    const __m128i half = _mm_set1_epi32(1 << 23);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000u));
    for (int x = 0; x < width; ++x, out += 4, weights += count) {
        const uint32_t* in = row + static_cast<std::size_t>(columns[std::size_t(x)].first) * 3;
        __m128i sum = half;
        for (std::size_t k = 0; k < count; ++k, in += 3) {
            const __m128i pixel = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            sum = _mm_add_epi32(sum, _mm_mullo_epi32(pixel, _mm_set1_epi32(static_cast<int>(weights[k]))));
        }
        // At most 255 after the shift, so the packing saturates nothing.
        __m128i bytes = _mm_srli_epi32(sum, 24);
        bytes = _mm_packus_epi32(bytes, bytes);
        bytes = _mm_packus_epi16(bytes, bytes);
        const int bgr = _mm_cvtsi128_si32(_mm_or_si128(bytes, opaque));
        std::memcpy(out, &bgr, 4);
    }
}

template <std::size_t Taps>
__attribute__((target("sse4.1"))) void shrinkAcrossSse41With(const uint32_t* row, const std::vector<Span>& columns,
                                                             const uint32_t* weights, std::size_t taps, uchar* out,
                                                             int width)
{
    shrinkAcrossVectorBody<Taps>(row, columns, weights, taps, out, width);
}

template <std::size_t Taps>
__attribute__((target("avx2"))) void shrinkAcrossAvx2With(const uint32_t* row, const std::vector<Span>& columns,
                                                          const uint32_t* weights, std::size_t taps, uchar* out,
                                                          int width)
{
    shrinkAcrossVectorBody<Taps>(row, columns, weights, taps, out, width);
}

using ShrinkRow = void (*)(const uint32_t*, const std::vector<Span>&, const uint32_t*, std::size_t, uchar*, int);

// The usual counts of taps, 1 to 5, get a loop of fixed length, which the
// compiler unrolls; any other count takes the loop at index 0.
constexpr ShrinkRow kShrinkAvx2[] = {shrinkAcrossAvx2With<0>, shrinkAcrossAvx2With<1>, shrinkAcrossAvx2With<2>,
                                     shrinkAcrossAvx2With<3>, shrinkAcrossAvx2With<4>, shrinkAcrossAvx2With<5>};
constexpr ShrinkRow kShrinkSse41[] = {shrinkAcrossSse41With<0>, shrinkAcrossSse41With<1>, shrinkAcrossSse41With<2>,
                                      shrinkAcrossSse41With<3>, shrinkAcrossSse41With<4>, shrinkAcrossSse41With<5>};
constexpr ShrinkRow kShrinkPlain[] = {shrinkAcrossWith<0>, shrinkAcrossWith<1>, shrinkAcrossWith<2>,
                                      shrinkAcrossWith<3>, shrinkAcrossWith<4>, shrinkAcrossWith<5>};

void shrinkAcross(const uint32_t* row, const std::vector<Span>& columns, const uint32_t* weights, std::size_t taps,
                  uchar* out, int width)
{
    static const ShrinkRow* const kernels = __builtin_cpu_supports("avx2")     ? kShrinkAvx2
                                            : __builtin_cpu_supports("sse4.1") ? kShrinkSse41
                                                                               : kShrinkPlain;
    kernels[taps < std::size(kShrinkPlain) ? taps : 0](row, columns, weights, taps, out, width);
}

} // namespace

DisplayScaler::DisplayScaler(int pictureWidth, int pictureHeight, int width, int height)
    : pictureWidth_(pictureWidth), pictureHeight_(pictureHeight), width_(width), height_(height)
{
    if (!shrinks())
        return;
    rows_ = areaSpans(pictureHeight, height);
    columns_ = areaSpans(pictureWidth, width);
    // Every column's weights padded with zeros to one length, so that the
    // inner loop has a fixed count; the averaged row is padded to match.
    for (const Span& span : columns_)
        taps_ = std::max(taps_, span.weights.size());
    columnWeights_.assign(static_cast<size_t>(width) * taps_, 0);
    for (int x = 0; x < width; ++x)
        std::copy(columns_[size_t(x)].weights.begin(), columns_[size_t(x)].weights.end(),
                  columnWeights_.begin() + std::ptrdiff_t(size_t(x) * taps_));
}

bool DisplayScaler::shrinks() const
{
    return pictureWidth_ > 0 && pictureHeight_ > 0 && width_ > 0 && height_ > 0 && width_ <= pictureWidth_ &&
           height_ <= pictureHeight_;
}

int DisplayScaler::rowsWithin(int pictureRows) const
{
    // Screen rows read picture rows in increasing order.
    const auto past = std::partition_point(rows_.begin(), rows_.end(), [&](const Span& span) {
        return span.first + static_cast<int>(span.weights.size()) <= pictureRows;
    });
    return static_cast<int>(past - rows_.begin());
}

void DisplayScaler::scaleRows(ConstPixelView source, QImage& target, int firstRow, int endRow) const
{
    firstRow = std::clamp(firstRow, 0, height_);
    endRow = std::clamp(endRow, firstRow, height_);
    if (!shrinks() || source.width != pictureWidth_ || source.height != pictureHeight_ || target.width() != width_ ||
        target.height() != height_ || target.format() != kDisplayFormat || firstRow == endRow)
        return;
    // An area average: every screen pixel is the mean of the picture area it
    // covers, in fixed point, rows spread over the cores. Each screen row
    // first averages its picture rows down (a pass the compiler vectorises),
    // keeping 8 bits of fraction, then shrinks that one row across.
    const std::size_t values = static_cast<size_t>(source.width) * 3;
    // Detached once here: the threads below only write rows.
    uchar* const targetBits = target.bits();
    const qsizetype targetStride = target.bytesPerLine();
    parallelRows(endRow - firstRow, 8, [&](int begin, int end) {
        std::vector<uint32_t> averaged(values + taps_ * 3, 0);
        uint32_t* const sum = averaged.data();
        for (int y = firstRow + begin; y < firstRow + end; ++y) {
            averageDown(source, rows_[static_cast<size_t>(y)], sum, values);
            shrinkAcross(sum, columns_, columnWeights_.data(), taps_, targetBits + y * targetStride, width_);
        }
    });
}

void ScaleRowsForDisplay(ConstPixelView source, QImage& target, int firstRow, int endRow)
{
    DisplayScaler(source.width, source.height, target.width(), target.height())
        .scaleRows(source, target, firstRow, endRow);
}

QImage NewDisplayImage(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    const qsizetype stride = qsizetype(width) * 4;
    auto* block = new MemoryBlock(takeBlock(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height)));
    return QImage(
        block->data, width, height, stride, kDisplayFormat,
        [](void* info) {
            auto* given = static_cast<MemoryBlock*>(info);
            giveBlock(*given);
            delete given;
        },
        block);
}

QImage ScaleForDisplay(ConstPixelView source, int width, int height)
{
    if (source.empty() || width <= 0 || height <= 0)
        return {};
    if (width > source.width || height > source.height)
        return wrapAsQImage(source)
            .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(kDisplayFormat);
    QImage result = NewDisplayImage(width, height);
    ScaleRowsForDisplay(source, result, 0, height);
    return result;
}

} // namespace pixmira
