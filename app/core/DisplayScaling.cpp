#include "DisplayScaling.h"

#include "imaging/core/ParallelRows.h"
#include "imaging/core/QImageView.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pixmira {

namespace {

// The input pixels that an output pixel covers when n inputs shrink to m
// outputs, with the share of each in 1/65536: output i spans the input
// interval [i * n / m, (i + 1) * n / m).
struct Span {
    int first = 0;
    std::vector<uint32_t> weights;
};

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

} // namespace

void ScaleRowsForDisplay(ConstPixelView source, QImage& target, int firstRow, int endRow)
{
    const int width = target.width();
    const int height = target.height();
    firstRow = std::clamp(firstRow, 0, height);
    endRow = std::clamp(endRow, firstRow, height);
    if (source.empty() || width > source.width || height > source.height || firstRow == endRow)
        return;
    // An area average: every screen pixel is the mean of the picture area it
    // covers, computed in fixed point, rows spread over the cores.
    const std::vector<Span> columns = areaSpans(source.width, width);
    const std::vector<Span> rows = areaSpans(source.height, height);
    parallelRows(endRow - firstRow, 8, [&](int begin, int end) {
        std::vector<uint32_t> line(static_cast<size_t>(width) * 3); // one input row, shrunk across
        std::vector<uint64_t> sums(static_cast<size_t>(width) * 3);
        for (int y = firstRow + begin; y < firstRow + end; ++y) {
            std::fill(sums.begin(), sums.end(), 0);
            const Span& rowSpan = rows[static_cast<size_t>(y)];
            for (size_t k = 0; k < rowSpan.weights.size(); ++k) {
                const uint8_t* in = source.row(rowSpan.first + static_cast<int>(k));
                for (int x = 0; x < width; ++x) {
                    const Span& columnSpan = columns[static_cast<size_t>(x)];
                    const uint8_t* p = in + static_cast<ptrdiff_t>(columnSpan.first) * 3;
                    uint32_t b = 0, g = 0, r = 0;
                    for (uint32_t w : columnSpan.weights) {
                        b += p[0] * w;
                        g += p[1] * w;
                        r += p[2] * w;
                        p += 3;
                    }
                    line[3 * static_cast<size_t>(x)] = b;
                    line[3 * static_cast<size_t>(x) + 1] = g;
                    line[3 * static_cast<size_t>(x) + 2] = r;
                }
                const uint64_t w = rowSpan.weights[k];
                for (size_t i = 0; i < line.size(); ++i)
                    sums[i] += static_cast<uint64_t>(line[i]) * w;
            }
            uchar* out = target.scanLine(y);
            for (size_t i = 0; i < sums.size(); ++i)
                out[i] = static_cast<uchar>(std::min<uint64_t>(255, (sums[i] + (1ull << 31)) >> 32));
        }
    });
}

QImage ScaleForDisplay(ConstPixelView source, int width, int height)
{
    if (source.empty() || width <= 0 || height <= 0)
        return {};
    if (width > source.width || height > source.height)
        return wrapAsQImage(source).scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage result(width, height, QImage::Format_BGR888);
    ScaleRowsForDisplay(source, result, 0, height);
    return result;
}

} // namespace pixmira
