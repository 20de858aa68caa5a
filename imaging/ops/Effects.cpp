#include "Effects.h"

#include "OpsSupport.h"
#include "imaging/core/Bitmap24.h"
#include "imaging/core/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace pixmira {

namespace {

constexpr int kGrainRows = 64;

ConvolutionFilter makeFilter(const char* name, int radiusCode, int divisor, int size, const int* weights)
{
    ConvolutionFilter filter;
    filter.active = 1;
    filter.radiusCode = static_cast<uint8_t>(radiusCode);
    filter.divisor = divisor;
    filter.bias = 0;
    const int r = size / 2;
    for (int row = 0; row < size; ++row)
        for (int col = 0; col < size; ++col)
            filter.kernel[static_cast<size_t>(3 - r + row)][static_cast<size_t>(3 - r + col)] =
                weights[row * size + col];
    std::strncpy(filter.name.data(), name, filter.name.size() - 1);
    return filter;
}

constexpr int kBlurWeights[25] = {0, 1, 2, 1, 0, //
                                  1, 4, 6, 4, 1, //
                                  2, 6, 8, 6, 2, //
                                  1, 4, 6, 4, 1, //
                                  0, 1, 2, 1, 0};
constexpr int kSharpenWeights[9] = {-1, -1, -1, //
                                    -1, 12, -1, //
                                    -1, -1, -1};

int radiusOf(const ConvolutionFilter& filter)
{
    return filter.radiusCode == 2 ? 2 : filter.radiusCode == 3 ? 3 : 1;
}

// Whether the used part of the filter equals a known kernel.
bool matches(const ConvolutionFilter& filter, int radius, int divisor, const int* weights)
{
    if (radiusOf(filter) != radius || filter.divisor != divisor || filter.bias != 0)
        return false;
    const int size = 2 * radius + 1;
    for (int row = 0; row < size; ++row)
        for (int col = 0; col < size; ++col)
            if (filter.kernel[static_cast<size_t>(3 - radius + row)][static_cast<size_t>(3 - radius + col)] !=
                weights[row * size + col])
                return false;
    return true;
}

// Within r pixels of an edge, offsets pointing towards that edge are taken
// from the opposite side of the centre pixel. Returns -1 for a position that
// is still outside the picture (it reads as black).
int reflectedPosition(int position, int offset, int size, int radius)
{
    int target = position + offset;
    if ((position < radius && offset < 0) || (position > size - 1 - radius && offset > 0))
        target = position - offset;
    return target >= 0 && target < size ? target : -1;
}

// Percentage at the start of a row: row / height * 100 rounded to nearest,
// ties to even, in exact integer arithmetic.
int rowPercent(long long row, long long height)
{
    const long long num = row * 100;
    long long q = num / height;
    const long long twice = 2 * (num % height);
    if (twice > height || (twice == height && (q & 1)))
        ++q;
    return static_cast<int>(q);
}

void checkSameSize(ConstPixelView source, ConstPixelView destination, const char* what)
{
    ops::checkView(source, what);
    ops::checkView(destination, what);
    if (source.width != destination.width || source.height != destination.height)
        throw std::invalid_argument(std::string(what) + ": source and destination differ in size");
}

// For operations that read other rows than the one they write: a source that
// overlaps the destination in any way other than being the same picture is
// copied first.
std::optional<Bitmap24> detachOverlap(ConstPixelView& source, ConstPixelView destination)
{
    if (ops::sameView(source, destination) || !ops::viewsOverlap(source, destination))
        return std::nullopt;
    std::optional<Bitmap24> copy(Bitmap24::copyOf(source));
    source = copy->constView();
    return copy;
}

void copyPicture(ConstPixelView source, PixelView destination)
{
    if (source.data == destination.data && source.stride == destination.stride)
        return;
    auto copy = detachOverlap(source, destination);
    const size_t bytes = static_cast<size_t>(source.width) * kBytesPerPixel;
    for (int y = 0; y < source.height; ++y)
        std::memmove(destination.row(y), source.row(y), bytes);
}

// Row access for one band of a convolution. Rows of the band are read from
// the source as long as they are unchanged; the few rows beyond the band's
// edges, which a neighbouring worker may already have overwritten when the
// picture is converted in place, come from copies taken before the workers
// start.
struct BandRows {
    ConstPixelView source;
    int begin = 0;
    int end = 0;
    int radius = 0;
    const std::vector<std::vector<uint8_t>>* boundary = nullptr; // rows by index, empty when not copied
    const uint8_t* black = nullptr;

    const uint8_t* row(int y) const
    {
        if (y < 0)
            return black;
        if ((y < begin || y >= end) && boundary && !(*boundary)[static_cast<size_t>(y)].empty())
            return (*boundary)[static_cast<size_t>(y)].data();
        return source.row(y);
    }
};

// The weighted sums of one output row, in exact integers, for any filter.
// sums has width * 3 entries.
void genericRowSums(const ConvolutionFilter& filter, int radius, const BandRows& rows, int y, int width, int height,
                    long long* sums)
{
    const int count = width * kBytesPerPixel;
    std::fill(sums, sums + count, 0LL);
    for (int dy = -radius; dy <= radius; ++dy) {
        const int sourceY = reflectedPosition(y, dy, height, radius);
        if (sourceY < 0)
            continue;
        const uint8_t* line = rows.row(sourceY);
        for (int dx = -radius; dx <= radius; ++dx) {
            const long long w = filter.kernel[static_cast<size_t>(3 + dy)][static_cast<size_t>(3 + dx)];
            if (w == 0)
                continue;
            for (int x = 0; x < width; ++x) {
                const int sourceX = reflectedPosition(x, dx, width, radius);
                if (sourceX < 0)
                    continue;
                const uint8_t* p = line + sourceX * kBytesPerPixel;
                long long* s = sums + x * kBytesPerPixel;
                s[0] += w * p[0];
                s[1] += w * p[1];
                s[2] += w * p[2];
            }
        }
    }
}

// The row functions below read source rows (or the black row) and write
// buffers of their own, never the same memory; __restrict says so, which lets
// the loops vectorise without run-time overlap checks.
//
// Blur, split into two separable parts: the 5 x 5 kernel is
// q(rows) * p(columns) + p(rows) * q(columns) with p = 0 1 2 1 0 and
// q = 1 2 2 2 1. The reflection of offsets works per axis, so the split sums
// are exactly the direct sums. Every partial sum fits in 16 bits (at most
// 64 * 255).
PIXMIRA_SIMD_CLONES
void blurVertical(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d, const uint8_t* e, int count,
                  uint16_t* __restrict vp, uint16_t* __restrict vq)
{
    for (int k = 0; k < count; ++k) {
        const uint16_t inner = static_cast<uint16_t>(b[k] + c[k] + d[k]);
        vp[k] = static_cast<uint16_t>(b[k] + 2 * c[k] + d[k]);
        vq[k] = static_cast<uint16_t>(a[k] + 2 * inner + e[k]);
    }
}

// Interior columns: out[k] for k in [first, last) with neighbours at +-3 and
// +-6 bytes.
PIXMIRA_SIMD_CLONES
void blurHorizontal(const uint16_t* __restrict vp, const uint16_t* __restrict vq, int first, int last,
                    uint8_t* __restrict out)
{
    for (int k = first; k < last; ++k) {
        const uint16_t inner = static_cast<uint16_t>(vp[k - 3] + vp[k] + vp[k + 3]);
        const uint16_t sum =
            static_cast<uint16_t>(vq[k - 3] + 2 * vq[k] + vq[k + 3] + vp[k - 6] + 2 * inner + vp[k + 6]);
        out[k] = static_cast<uint8_t>(sum >> 6); // at most 16320 >> 6 = 255
    }
}

// Sharpen: 13 * centre - (3 x 3 box), the box separable.
PIXMIRA_SIMD_CLONES
void boxVertical(const uint8_t* a, const uint8_t* b, const uint8_t* c, int count, uint16_t* __restrict v)
{
    for (int k = 0; k < count; ++k)
        v[k] = static_cast<uint16_t>(a[k] + b[k] + c[k]);
}

PIXMIRA_SIMD_CLONES
void sharpenHorizontal(const uint8_t* __restrict centre, const uint16_t* __restrict v, int first, int last,
                       uint8_t* __restrict out)
{
    // (13 * centre - box) / 4 truncated and clamped to 0..255, on unsigned
    // 16-bit lanes: a sum below 4 gives 0 either way, so the difference can
    // saturate at 0 before the shift.
    for (int k = first; k < last; ++k) {
        const uint16_t plus = static_cast<uint16_t>(13 * centre[k]);
        const uint16_t minus = static_cast<uint16_t>(v[k - 3] + v[k] + v[k + 3]);
        const uint16_t difference = static_cast<uint16_t>((plus > minus ? plus : minus) - minus);
        const uint16_t q = static_cast<uint16_t>(difference >> 2);
        out[k] = static_cast<uint8_t>(q > 255 ? 255 : q);
    }
}

enum class FilterKind { Blur, Sharpen, Generic };

struct ConvolutionJob {
    const ConvolutionFilter* filter = nullptr;
    FilterKind kind = FilterKind::Generic;
    int radius = 1;
    ConstPixelView source;
    PixelView destination;
    bool inPlace = false;
    bool keep[3] = {false, false, false}; // channels copied unchanged (blue, green, red)
    const std::vector<std::vector<uint8_t>>* boundary = nullptr;
};

uint8_t convert(long long sum, const ConvolutionFilter& filter)
{
    const double value = static_cast<double>(sum) * (1.0 / static_cast<double>(filter.divisor)) + filter.bias;
    if (value >= 255.0)
        return 255;
    if (value < 0.0)
        return 0;
    return static_cast<uint8_t>(value);
}

void convolveBand(const ConvolutionJob& job, int begin, int end, ops::ProgressReporter& reporter,
                  std::atomic<int>& finished)
{
    const int width = job.source.width;
    const int height = job.source.height;
    const int count = width * kBytesPerPixel;
    const int r = job.radius;
    std::vector<uint8_t> black(static_cast<size_t>(count), 0);
    BandRows rows{job.source, begin, end, r, job.inPlace ? job.boundary : nullptr, black.data()};

    // In place, an output row is written only once no later row of the band
    // needs the original: r rows later.
    const int pending = job.inPlace ? r + 1 : 1;
    std::vector<uint8_t> outputs(static_cast<size_t>(pending) * count);
    std::vector<uint16_t> v1(static_cast<size_t>(count)), v2(static_cast<size_t>(count));
    std::vector<long long> sums(job.kind == FilterKind::Generic ? static_cast<size_t>(count) : 0);

    auto flush = [&](int y) {
        const uint8_t* out = outputs.data() + static_cast<size_t>(y % pending) * count;
        std::memcpy(job.destination.row(y), out, static_cast<size_t>(count));
    };

    for (int y = begin; y < end; ++y) {
        // At the start of each of its rows, the calling thread reports the
        // rows finished so far.
        if (reporter.onCallingThread())
            reporter.percent(rowPercent(finished.load(std::memory_order_relaxed), height));
        uint8_t* out = outputs.data() + static_cast<size_t>(y % pending) * count;
        const uint8_t* centre = rows.row(y);
        auto line = [&](int dy) { return rows.row(reflectedPosition(y, dy, height, r)); };

        // Columns within r of the left or right edge, and every column of a
        // picture narrower than the kernel, take the reflected positions.
        auto edgeColumn = [&](int x, auto&& value) {
            for (int c = 0; c < kBytesPerPixel; ++c)
                out[x * kBytesPerPixel + c] = value(x, c);
        };
        const int firstInner = std::min(r, width);
        const int lastInner = std::max(firstInner, width - r);

        if (job.kind == FilterKind::Blur) {
            blurVertical(line(-2), line(-1), centre, line(1), line(2), count, v1.data(), v2.data());
            blurHorizontal(v1.data(), v2.data(), firstInner * 3, lastInner * 3, out);
            auto value = [&](int x, int c) {
                static constexpr int p[5] = {0, 1, 2, 1, 0};
                static constexpr int q[5] = {1, 2, 2, 2, 1};
                int sum = 0;
                for (int dx = -2; dx <= 2; ++dx) {
                    const int sx = reflectedPosition(x, dx, width, r);
                    if (sx >= 0)
                        sum += p[dx + 2] * v2[sx * 3 + c] + q[dx + 2] * v1[sx * 3 + c];
                }
                return static_cast<uint8_t>(std::min(255, sum >> 6));
            };
            for (int x = 0; x < firstInner; ++x)
                edgeColumn(x, value);
            for (int x = lastInner; x < width; ++x)
                edgeColumn(x, value);
        } else if (job.kind == FilterKind::Sharpen) {
            boxVertical(line(-1), centre, line(1), count, v1.data());
            sharpenHorizontal(centre, v1.data(), firstInner * 3, lastInner * 3, out);
            auto value = [&](int x, int c) {
                int box = 0;
                for (int dx = -1; dx <= 1; ++dx) {
                    const int sx = reflectedPosition(x, dx, width, r);
                    if (sx >= 0)
                        box += v1[sx * 3 + c];
                }
                const int q = (13 * centre[x * 3 + c] - box) >> 2;
                return static_cast<uint8_t>(q < 0 ? 0 : std::min(255, q));
            };
            for (int x = 0; x < firstInner; ++x)
                edgeColumn(x, value);
            for (int x = lastInner; x < width; ++x)
                edgeColumn(x, value);
        } else {
            genericRowSums(*job.filter, r, rows, y, width, height, sums.data());
            for (int k = 0; k < count; ++k)
                out[k] = convert(sums[static_cast<size_t>(k)], *job.filter);
        }

        for (int c = 0; c < kBytesPerPixel; ++c)
            if (job.keep[c])
                for (int x = 0; x < width; ++x)
                    out[x * 3 + c] = centre[x * 3 + c];

        if (!job.inPlace)
            flush(y);
        else if (y - r >= begin)
            flush(y - r);
        finished.fetch_add(1, std::memory_order_relaxed);
    }
    if (job.inPlace)
        for (int y = std::max(begin, end - r); y < end; ++y)
            flush(y);
}

// Runs a pixel-wise row operation over the picture in parallel bands with
// row progress.
template <typename RowFunction>
void runPixelRows(ConstPixelView source, PixelView destination, const Progress& progress, const char* what,
                  RowFunction rowFunction)
{
    checkSameSize(source, destination, what);
    ops::FinishGuard finish(progress);
    ops::ProgressReporter reporter(progress, 100);
    if (source.empty())
        return;
    // Same picture: every pixel is read before it is written. Other overlaps
    // are copied first.
    std::optional<Bitmap24> copy;
    if (source.data != destination.data || source.stride != destination.stride)
        copy = detachOverlap(source, destination);
    const int height = source.height;
    const int count = source.width * kBytesPerPixel;
    // Rows are handed out in chunks on demand; the calling thread reports the
    // percentage of the rows finished so far at the start of each of its rows.
    std::atomic<int> finished{0};
    reporter.percent(0); // the first row starts now
    ops::forEachRowChunk(height, kGrainRows, [&](int begin, int end) {
        std::vector<uint8_t> scratch(static_cast<size_t>(count) + 4);
        for (int y = begin; y < end; ++y) {
            if (reporter.onCallingThread())
                reporter.percent(rowPercent(finished.load(std::memory_order_relaxed), height));
            rowFunction(source.row(y), destination.row(y), count, scratch.data());
            finished.fetch_add(1, std::memory_order_relaxed);
        }
    });
    reporter.percent(rowPercent(height - 1, height));
}

PIXMIRA_SIMD_CLONES
void negativeRowInPlace(uint8_t* data, int count)
{
    for (int k = 0; k < count; ++k)
        data[k] = static_cast<uint8_t>(255 - data[k]);
}

PIXMIRA_SIMD_CLONES
void negativeRow(const uint8_t* __restrict in, uint8_t* __restrict out, int count)
{
    for (int k = 0; k < count; ++k)
        out[k] = static_cast<uint8_t>(255 - in[k]);
}

// Greyscale on the interleaved byte stream, in two passes that vectorise on
// byte lanes: first the grey value (max + min) / 2 of the three bytes that
// start at every position (only pixel starts are used), then every byte takes
// the grey value of its pixel's start, one, two or zero bytes back.
constexpr int kGreyPattern = 48; // whole pixels, a multiple of 16 bytes

PIXMIRA_SIMD_CLONES
void greyOfTriples(const uint8_t* __restrict in, int count, uint8_t* __restrict grey)
{
    for (int k = 0; k + 2 < count; ++k) {
        const uint8_t a = in[k], b = in[k + 1], c = in[k + 2];
        const uint8_t ab = a > b ? a : b, abMin = a < b ? a : b;
        const uint8_t hi = ab > c ? ab : c;
        const uint8_t lo = abMin < c ? abMin : c;
        // Rounding-up mean (one instruction on byte lanes), less the lost half.
        const uint8_t up = static_cast<uint8_t>((hi + lo + 1) >> 1);
        grey[k] = static_cast<uint8_t>(up - ((hi ^ lo) & 1));
    }
}

PIXMIRA_SIMD_CLONES
void spreadGrey(const uint8_t* __restrict grey, int count, uint8_t* __restrict out)
{
    // grey has two readable bytes before its start.
    uint8_t at0[kGreyPattern], at1[kGreyPattern], at2[kGreyPattern];
    for (int j = 0; j < kGreyPattern; ++j) {
        at0[j] = j % 3 == 0 ? 0xFF : 0;
        at1[j] = j % 3 == 1 ? 0xFF : 0;
        at2[j] = j % 3 == 2 ? 0xFF : 0;
    }
    int x = 0;
    for (; x + kGreyPattern <= count; x += kGreyPattern)
        for (int j = 0; j < kGreyPattern; ++j)
            out[x + j] =
                static_cast<uint8_t>((grey[x + j] & at0[j]) | (grey[x + j - 1] & at1[j]) | (grey[x + j - 2] & at2[j]));
    for (; x < count; ++x)
        out[x] = grey[x - x % 3];
}

#if defined(__x86_64__) || defined(__i386__)
// Byte indices of the shuffles, for two 48-byte blocks side by side (the
// 128-bit form uses the first 16 of each): lane i of channel c comes from
// byte 3 * i + c of the block, in its first, second or third 16-byte vector;
// byte k of the output takes the grey value of pixel k / 3.
struct GreyShuffleTables {
    alignas(32) int8_t gather[3][3][32]; // [channel][part]
    alignas(32) int8_t spread[3][32];    // [part]
};

constexpr GreyShuffleTables makeGreyShuffleTables()
{
    GreyShuffleTables tables{};
    for (int channel = 0; channel < 3; ++channel)
        for (int part = 0; part < 3; ++part)
            for (int i = 0; i < 32; ++i) {
                const int at = 3 * (i % 16) + channel;
                tables.gather[channel][part][i] = at / 16 == part ? static_cast<int8_t>(at % 16) : int8_t{-1};
            }
    for (int part = 0; part < 3; ++part)
        for (int i = 0; i < 32; ++i)
            tables.spread[part][i] = static_cast<int8_t>((16 * part + i % 16) / 3);
    return tables;
}

constexpr GreyShuffleTables kGreyShuffles = makeGreyShuffleTables();

// Sixteen pixels (48 bytes) at a time: byte shuffles gather the blue, green
// and red of the sixteen pixels into three vectors, the grey value is taken
// on them, and three more shuffles spread it back over the 48 bytes. Reading
// a block before writing it keeps the conversion in place exact.
__attribute__((target("ssse3"))) int greyscaleBlocksSsse3(const uint8_t* in, uint8_t* out, int count)
{
    const __m128i b0 = _mm_load_si128(reinterpret_cast<const __m128i*>(kGreyShuffles.gather[0][0])),
                  b1 = _mm_load_si128(reinterpret_cast<const __m128i*>(kGreyShuffles.gather[0][1])),
                  b2 = _mm_load_si128(reinterpret_cast<const __m128i*>(kGreyShuffles.gather[0][2]));
    const __m128i g0 = _mm_load_si128(reinterpret_cast<const __m128i*>(kGreyShuffles.gather[1][0])),
                  g1 = _mm_load_si128(reinterpret_cast<const __m128i*>(kGreyShuffles.gather[1][1])),
                  g2 = _mm_load_si128(reinterpret_cast<const __m128i*>(kGreyShuffles.gather[1][2]));
    const __m128i r0 = _mm_load_si128(reinterpret_cast<const __m128i*>(kGreyShuffles.gather[2][0])),
                  r1 = _mm_load_si128(reinterpret_cast<const __m128i*>(kGreyShuffles.gather[2][1])),
                  r2 = _mm_load_si128(reinterpret_cast<const __m128i*>(kGreyShuffles.gather[2][2]));
    const __m128i s0 = _mm_load_si128(reinterpret_cast<const __m128i*>(kGreyShuffles.spread[0])),
                  s1 = _mm_load_si128(reinterpret_cast<const __m128i*>(kGreyShuffles.spread[1])),
                  s2 = _mm_load_si128(reinterpret_cast<const __m128i*>(kGreyShuffles.spread[2]));
    const __m128i one = _mm_set1_epi8(1);
    int x = 0;
    for (; x + 48 <= count; x += 48) {
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x + 16));
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x + 32));
        const __m128i b =
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, b0), _mm_shuffle_epi8(v1, b1)), _mm_shuffle_epi8(v2, b2));
        const __m128i g =
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, g0), _mm_shuffle_epi8(v1, g1)), _mm_shuffle_epi8(v2, g2));
        const __m128i r =
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, r0), _mm_shuffle_epi8(v1, r1)), _mm_shuffle_epi8(v2, r2));
        const __m128i hi = _mm_max_epu8(_mm_max_epu8(b, g), r);
        const __m128i lo = _mm_min_epu8(_mm_min_epu8(b, g), r);
        // (hi + lo) / 2 rounded down: the rounding-up mean less the lost half.
        const __m128i grey = _mm_sub_epi8(_mm_avg_epu8(hi, lo), _mm_and_si128(_mm_xor_si128(hi, lo), one));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_shuffle_epi8(grey, s0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 16), _mm_shuffle_epi8(grey, s1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 32), _mm_shuffle_epi8(grey, s2));
    }
    return x;
}

// The same on two blocks at once, one in each 128-bit half of the AVX2
// registers (the byte shuffles work within each half).
__attribute__((target("avx2"))) int greyscaleBlocksAvx2(const uint8_t* in, uint8_t* out, int count)
{
    const __m256i b0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kGreyShuffles.gather[0][0])),
                  b1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kGreyShuffles.gather[0][1])),
                  b2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kGreyShuffles.gather[0][2]));
    const __m256i g0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kGreyShuffles.gather[1][0])),
                  g1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kGreyShuffles.gather[1][1])),
                  g2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kGreyShuffles.gather[1][2]));
    const __m256i r0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kGreyShuffles.gather[2][0])),
                  r1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kGreyShuffles.gather[2][1])),
                  r2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kGreyShuffles.gather[2][2]));
    const __m256i s0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kGreyShuffles.spread[0])),
                  s1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kGreyShuffles.spread[1])),
                  s2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kGreyShuffles.spread[2]));
    const __m256i one = _mm256_set1_epi8(1);
    int x = 0;
    for (; x + 96 <= count; x += 96) {
        const __m256i v0 = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(in + x + 48),
                                               reinterpret_cast<const __m128i*>(in + x));
        const __m256i v1 = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(in + x + 64),
                                               reinterpret_cast<const __m128i*>(in + x + 16));
        const __m256i v2 = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(in + x + 80),
                                               reinterpret_cast<const __m128i*>(in + x + 32));
        const __m256i b = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(v0, b0), _mm256_shuffle_epi8(v1, b1)),
                                          _mm256_shuffle_epi8(v2, b2));
        const __m256i g = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(v0, g0), _mm256_shuffle_epi8(v1, g1)),
                                          _mm256_shuffle_epi8(v2, g2));
        const __m256i r = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(v0, r0), _mm256_shuffle_epi8(v1, r1)),
                                          _mm256_shuffle_epi8(v2, r2));
        const __m256i hi = _mm256_max_epu8(_mm256_max_epu8(b, g), r);
        const __m256i lo = _mm256_min_epu8(_mm256_min_epu8(b, g), r);
        const __m256i grey = _mm256_sub_epi8(_mm256_avg_epu8(hi, lo), _mm256_and_si256(_mm256_xor_si256(hi, lo), one));
        const __m256i o0 = _mm256_shuffle_epi8(grey, s0), o1 = _mm256_shuffle_epi8(grey, s1),
                      o2 = _mm256_shuffle_epi8(grey, s2);
        _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(out + x + 48), reinterpret_cast<__m128i*>(out + x), o0);
        _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(out + x + 64), reinterpret_cast<__m128i*>(out + x + 16), o1);
        _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(out + x + 80), reinterpret_cast<__m128i*>(out + x + 32), o2);
    }
    return x + greyscaleBlocksSsse3(in + x, out + x, count - x);
}

bool hasAvx2()
{
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

bool hasSsse3()
{
    static const bool supported = __builtin_cpu_supports("ssse3");
    return supported;
}
#endif

void greyscaleRow(const uint8_t* in, uint8_t* out, int count, uint8_t* scratch)
{
#if defined(__x86_64__) || defined(__i386__)
    if (hasSsse3()) {
        const int done = hasAvx2() ? greyscaleBlocksAvx2(in, out, count) : greyscaleBlocksSsse3(in, out, count);
        for (int x = done; x + 2 < count; x += 3) {
            const uint8_t a = in[x], b = in[x + 1], c = in[x + 2];
            const int hi = std::max({a, b, c}), lo = std::min({a, b, c});
            out[x] = out[x + 1] = out[x + 2] = static_cast<uint8_t>((hi + lo) / 2);
        }
        return;
    }
#endif
    uint8_t* grey = scratch + 2;
    grey[-2] = grey[-1] = 0;
    greyOfTriples(in, count, grey);
    spreadGrey(grey, count, out);
}

} // namespace

ConvolutionFilter BlurFilter()
{
    return makeFilter("Blur more (Blur linear)", 2, 64, 5, kBlurWeights);
}

ConvolutionFilter SharpenFilter()
{
    return makeFilter("Sharpen more (Sharpen linear)", 1, 4, 3, kSharpenWeights);
}

void ApplyConvolution(ConstPixelView source, PixelView destination, const ConvolutionFilter& filter, bool red,
                      bool green, bool blue, const Progress& progress)
{
    checkSameSize(source, destination, "ApplyConvolution");
    ops::FinishGuard finish(progress);
    ops::ProgressReporter reporter(progress, 100);
    if (source.empty())
        return;
    if (filter.active != 1 || filter.divisor == 0) {
        copyPicture(source, destination);
        return;
    }

    ConvolutionJob job;
    job.filter = &filter;
    job.radius = radiusOf(filter);
    if (matches(filter, 2, 64, kBlurWeights))
        job.kind = FilterKind::Blur;
    else if (matches(filter, 1, 4, kSharpenWeights))
        job.kind = FilterKind::Sharpen;
    job.keep[0] = !blue;
    job.keep[1] = !green;
    job.keep[2] = !red;
    auto copy = detachOverlap(source, destination);
    job.source = source;
    job.destination = destination;
    job.inPlace = ops::sameView(source, destination);

    const int height = source.height;
    const int r = job.radius;
    // The picture is cut into bands here, so that the
    // rows around every band edge are known and, when converting in place,
    // can be copied before any worker writes. Bands are at least a few kernel
    // heights high so that those copies stay few.
    const int threads = std::max(1, imagingThreadCount());
    const int chunkRows = std::max({kGrainRows, 8 * r, height / (4 * threads)});
    const int bands = (height + chunkRows - 1) / chunkRows;
    std::vector<int> edges(static_cast<size_t>(bands) + 1);
    for (int k = 0; k <= bands; ++k)
        edges[static_cast<size_t>(k)] = std::min(height, k * chunkRows);
    std::vector<std::vector<uint8_t>> boundary;
    if (job.inPlace && bands > 1) {
        boundary.resize(static_cast<size_t>(height));
        const size_t bytes = static_cast<size_t>(source.width) * kBytesPerPixel;
        for (int k = 1; k < bands; ++k) {
            const int edge = edges[static_cast<size_t>(k)];
            for (int y = std::max(0, edge - r); y < std::min(height, edge + r); ++y)
                boundary[static_cast<size_t>(y)].assign(source.row(y), source.row(y) + bytes);
        }
        job.boundary = &boundary;
    }
    // Bands go out on demand, so that a worker that starts late holds nobody
    // up.
    std::atomic<int> finished{0};
    reporter.percent(0); // the first row starts now
    ops::forEachChunk(bands, [&] {
        return [&](int k) {
            convolveBand(job, edges[static_cast<size_t>(k)], edges[static_cast<size_t>(k) + 1], reporter, finished);
        };
    });
    reporter.percent(rowPercent(height - 1, height));
}

void ApplyGreyscale(ConstPixelView source, PixelView destination, const Progress& progress)
{
    runPixelRows(source, destination, progress, "ApplyGreyscale", greyscaleRow);
}

void ApplyNegative(ConstPixelView source, PixelView destination, const Progress& progress)
{
    runPixelRows(source, destination, progress, "ApplyNegative",
                 [](const uint8_t* in, uint8_t* out, int count, uint8_t*) {
                     if (in == out)
                         negativeRowInPlace(out, count);
                     else
                         negativeRow(in, out, count);
                 });
}

} // namespace pixmira
