/*
 * Both public functions go through spread(), which hands whole groups of sixteen samples to the
 * SSSE3 loop when the processor has it and finishes the rest one by one. The scalar loop gives the
 * same bytes, so it also serves short rows and other processors.
 */
#include "imaging/core/GreyRows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace pixmira {

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Sixteen samples: 8-bit ones as they are, 16-bit ones through the bytes at
// `high` of each pair (two loads); then byte k of the 48 output bytes takes
// sample k / 3.
__attribute__((target("ssse3"))) std::size_t spreadBlocks(const uint8_t* samples, int width, int high,
                                                          std::size_t count, bool invert, uint8_t* out)
{
    const __m128i s0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
    const __m128i s1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
    const __m128i s2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
    const auto h = static_cast<char>(high);
    // For high = 1 this picks bytes 1, 3, ... 15; the -1 entries zero the upper half, which the
    // unpack below drops.
    const __m128i pick =
        _mm_setr_epi8(h, h + 2, h + 4, h + 6, h + 8, h + 10, h + 12, h + 14, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i flip = invert ? _mm_set1_epi8(-1) : _mm_setzero_si128();
    std::size_t x = 0;
    // A block reads exactly 16 * width bytes and writes 48, so this bound keeps loads and stores
    // inside both rows.
    for (; x + 16 <= count; x += 16, out += 48) {
        __m128i v;
        if (width == 1) {
            v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + x));
        } else {
            const uint8_t* pairs = samples + 2 * x;
            const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs)), pick);
            const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + 16)), pick);
            v = _mm_unpacklo_epi64(a, b);
        }
        // Flipping all bits of a byte equals 255 - v: 0x12 becomes 0xED, or 18 becomes 237.
        v = _mm_xor_si128(v, flip);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, s0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_shuffle_epi8(v, s1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm_shuffle_epi8(v, s2));
    }
    return x;
}

bool hasSsse3()
{
    static const bool supported = __builtin_cpu_supports("ssse3");
    return supported;
}
#endif

void spread(const uint8_t* samples, int width, int high, std::size_t count, bool invert, uint8_t* out)
{
    std::size_t x = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (hasSsse3()) {
        x = spreadBlocks(samples, width, high, count, invert, out);
        // spreadBlocks advanced only its own copy of out, while samples stays indexed from the
        // row's start. With 37 samples, x is 32, out moves 96 bytes and five pixels remain.
        out += 3 * x;
    }
#endif
    const uint8_t flip = invert ? 0xFF : 0;
    for (; x < count; ++x, out += 3) {
        const uint8_t v = static_cast<uint8_t>(samples[x * width + high] ^ flip);
        out[0] = out[1] = out[2] = v;
    }
}

} // namespace

void SpreadGreyRow8(const uint8_t* samples, std::size_t count, bool invert, uint8_t* out)
{
    spread(samples, 1, 0, count, invert, out);
}

void SpreadGreyRow16(const uint8_t* samples, bool bigEndian, std::size_t count, bool invert, uint8_t* out)
{
    // The low byte is dropped without rounding, so 0x12FF gives 0x12.
    spread(samples, 2, bigEndian ? 0 : 1, count, invert, out);
}

} // namespace pixmira
