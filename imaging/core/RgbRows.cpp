#include "imaging/core/RgbRows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace pixmira {

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Sixteen bytes in, the first fifteen (five pixels) reordered, sixteen out:
// each store's last byte is written again by the next one, so the loop
// stops while sixteen bytes still fit on both sides.
__attribute__((target("ssse3"))) std::size_t reorderBlocks(const uint8_t* rgb, std::size_t count, uint8_t* out)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    std::size_t x = 0;
    for (; 3 * x + 16 <= 3 * count; x += 5) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), _mm_shuffle_epi8(v, order));
    }
    return x;
}

bool hasSsse3()
{
    static const bool supported = __builtin_cpu_supports("ssse3");
    return supported;
}
#endif

} // namespace

void RgbToBgrRow(const uint8_t* rgb, std::size_t count, uint8_t* out)
{
    std::size_t x = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (hasSsse3())
        x = reorderBlocks(rgb, count, out);
#endif
    for (; x < count; ++x) {
        out[3 * x] = rgb[3 * x + 2];
        out[3 * x + 1] = rgb[3 * x + 1];
        out[3 * x + 2] = rgb[3 * x];
    }
}

} // namespace pixmira
