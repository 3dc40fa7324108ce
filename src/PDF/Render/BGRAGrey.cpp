#include "PDF/Render/BGRAGrey.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vqz {
namespace PDF {

namespace {

inline uint32_t Weighted(uint32_t v, uint32_t w)
{
    const uint32_t t = v * w + 128;
    return (t + (t >> 8)) >> 8;
}

#if defined(__SSE2__)
// g(v, w) of eight 16-bit lanes of at most 255: t is at most 38,378 and t
// + (t >> 8) at most 38,527, within an unsigned lane.
inline __m128i WeightedLanes(__m128i v, __m128i w)
{
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(v, w), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// The pixels of one 32-bit lane each in 16-bit lanes: byte kShift / 8 of
// each pixel of a, then of b.
template <int kShift>
inline __m128i ByteLanes(__m128i a, __m128i b)
{
    const __m128i low = _mm_set1_epi32(0xFF);
    return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(a, kShift), low),
                           _mm_and_si128(_mm_srli_epi32(b, kShift), low));
}
#endif

} // namespace

void GreyOfBGRARowScalar(const uint8_t* src, uint8_t* dst, uint32_t width, bool alpha)
{
    const uint32_t out_bytes = alpha ? 2 : 1;
    for (uint32_t x = 0; x < width; ++x, src += 4, dst += out_bytes) {
        // Read whole before written: in place, the output may cover the
        // pixel's own input.
        const uint8_t b = src[0], g = src[1], r = src[2], a = src[3];
        dst[0] = static_cast<uint8_t>(Weighted(r, 76) + Weighted(g, 150) + Weighted(b, 29));
        if (alpha)
            dst[1] = a;
    }
}

void GreyOfBGRARow(const uint8_t* src, uint8_t* dst, uint32_t width, bool alpha)
{
    uint32_t x = 0;
#if defined(__SSE2__)
    // Eight pixels a step, both their vectors loaded before anything is
    // stored; in place, the 8 or 16 bytes stored lie before the next
    // step's input.
    const __m128i wr = _mm_set1_epi16(76), wg = _mm_set1_epi16(150), wb = _mm_set1_epi16(29);
    for (; x + 8 <= width; x += 8, src += 32) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
        const __m128i grey = _mm_add_epi16(_mm_add_epi16(WeightedLanes(ByteLanes<16>(p, q), wr),
                                                         WeightedLanes(ByteLanes<8>(p, q), wg)),
                                           WeightedLanes(ByteLanes<0>(p, q), wb));
        if (alpha) {
            const __m128i a = _mm_packs_epi32(_mm_srli_epi32(p, 24), _mm_srli_epi32(q, 24));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(grey, _mm_slli_epi16(a, 8)));
            dst += 16;
        } else {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(grey, grey));
            dst += 8;
        }
    }
#endif
    GreyOfBGRARowScalar(src, dst, width - x, alpha);
}

} // namespace PDF
} // namespace vqz
