#include "PDF/Render/BGRARepack.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FOLIAN_REPACK_SSSE3 1
#endif

namespace vqz {
namespace PDF {

void RepackBGRARowScalar(const uint8_t* src, uint8_t* dst, uint32_t width, BGRAOrder order)
{
    // Output byte i of a pixel is its input byte from[i].
    static constexpr uint8_t kFrom[3][4] = {{2, 1, 0, 3}, {2, 1, 0, 0}, {0, 1, 2, 0}};
    const uint8_t* from = kFrom[static_cast<int>(order)];
    const uint32_t out_bytes = order == BGRAOrder::e_rgba ? 4 : 3;
    for (uint32_t x = 0; x < width; ++x, src += 4, dst += out_bytes) {
        // The pixel is read whole before it is written: in place, its output
        // may cover its own input.
        const uint8_t pixel[4] = {src[0], src[1], src[2], src[3]};
        for (uint32_t i = 0; i < out_bytes; ++i)
            dst[i] = pixel[from[i]];
    }
}

#if FOLIAN_REPACK_SSSE3

namespace {

__attribute__((target("ssse3"))) void RepackSSSE3(const uint8_t* src, uint8_t* dst, uint32_t width,
                                                    BGRAOrder order)
{
    // Four pixels per 16-byte vector. For three-byte output the mask's last
    // four lanes are zeros (-1 selects 0): each 16-byte store writes 12 bytes
    // of output and 4 that the next store overwrites. Those 4 bytes lie
    // within the row's output (the loops stop early enough) and, in place,
    // before any input not yet loaded, since the output of a pixel never
    // lies after its input.
    uint32_t x = 0;
    if (order == BGRAOrder::e_rgba) {
        const __m128i mask = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
        for (; x + 4 <= width; x += 4, src += 16, dst += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_shuffle_epi8(v, mask));
        }
    } else {
        const __m128i mask = order == BGRAOrder::e_rgb
                                 ? _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1)
                                 : _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        // Sixteen pixels at a time, all loaded before any is stored.
        for (; x + 18 <= width; x += 16, src += 64, dst += 48) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 48));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_shuffle_epi8(a, mask));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 12), _mm_shuffle_epi8(b, mask));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 24), _mm_shuffle_epi8(c, mask));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 36), _mm_shuffle_epi8(d, mask));
        }
        for (; x + 6 <= width; x += 4, src += 16, dst += 12) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_shuffle_epi8(v, mask));
        }
    }
    RepackBGRARowScalar(src, dst, width - x, order);
}

bool HasSSSE3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

} // namespace

void RepackBGRARow(const uint8_t* src, uint8_t* dst, uint32_t width, BGRAOrder order)
{
    if (HasSSSE3())
        RepackSSSE3(src, dst, width, order);
    else
        RepackBGRARowScalar(src, dst, width, order);
}

#else

void RepackBGRARow(const uint8_t* src, uint8_t* dst, uint32_t width, BGRAOrder order)
{
    RepackBGRARowScalar(src, dst, width, order);
}

#endif

} // namespace PDF
} // namespace vqz
