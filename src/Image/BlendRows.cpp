/*
 * Blends two byte rows by weight, with an SSE2 path for whole 16-byte blocks and a scalar path for
 * the tail. Both keep only 16 bits of each product sum, so a byte's result does not depend on
 * which path handled it.
 */
#include "Image/BlendRows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vqz {
namespace Img {

void BlendRowsScalar(const uint8_t* a, uint32_t weight_a, const uint8_t* b, uint32_t weight_b, uint8_t* out,
                     size_t bytes)
{
    // 16-bit products and sum, as the SIMD lanes compute them.
    const uint32_t wa = weight_a & 0xFFFF;
    // Masking matches the vector path, whose cast to short also keeps the low 16 bits.
    const uint32_t wb = weight_b & 0xFFFF;
    for (size_t k = 0; k < bytes; ++k)
        out[k] = static_cast<uint8_t>(((wa * a[k] + wb * b[k]) & 0xFFFF) >> 8);
}

void BlendRowsSSE2(const uint8_t* a, uint32_t weight_a, const uint8_t* b, uint32_t weight_b, uint8_t* out,
                   size_t blocks)
{
#if defined(__SSE2__)
    const __m128i wa = _mm_set1_epi16(static_cast<short>(weight_a));
    const __m128i wb = _mm_set1_epi16(static_cast<short>(weight_b));
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF00));
    for (size_t i = 0; i < blocks; ++i) {
        // Unaligned loads accept any row address; i steps in 16-byte units.
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a) + i);
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b) + i);
        // Even bytes: product sums shifted down; odd bytes: their sums'
        // high bytes are already in place.
        const __m128i even = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(va, low), wa), _mm_mullo_epi16(_mm_and_si128(vb, low), wb)),
            8);
        // With both weights 128, bytes 200 and 100 sum to 38400, or 0x9600; the high byte 0x96 is
        // the result 150, already in the odd position.
        const __m128i odd = _mm_and_si128(
            _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(va, 8), wa), _mm_mullo_epi16(_mm_srli_epi16(vb, 8), wb)),
            high);
        // Even and odd results occupy different bytes of each lane, so OR merges them without
        // carries.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + i, _mm_or_si128(even, odd));
    }
#else
    BlendRowsScalar(a, weight_a, b, weight_b, out, blocks * 16);
#endif
}

void BlendRows(const uint8_t* a, uint32_t weight_a, const uint8_t* b, uint32_t weight_b, uint8_t* out,
               size_t bytes)
{
    // For 37 bytes, two blocks cover 32 and the scalar call does the last 5.
    const size_t blocks = bytes / 16;
    BlendRowsSSE2(a, weight_a, b, weight_b, out, blocks);
    const size_t done = blocks * 16;
    BlendRowsScalar(a + done, weight_a, b + done, weight_b, out + done, bytes - done);
}

} // namespace Img
} // namespace vqz
