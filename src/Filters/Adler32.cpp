#include "Filters/Adler32.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vqz {
namespace Filters {

namespace {
constexpr uint64_t kBase = 65521;
// The bytes summed between two reductions of the sums: 128 blocks of 32,
// few enough that no lane of the vector sums overflows (a column of 16-bit
// lanes, read as signed, holds at most 128 x 255).
constexpr size_t kRun = 4096;

#if defined(__SSE2__)
uint64_t LaneSum(__m128i v) {
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return uint64_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
}

// Carries the sums a and b on over `blocks` blocks of 32 bytes at `p`. Over
// one block, a gains the sum of its bytes, and b gains 32 times a as it was
// before the block plus the bytes weighted 32 down to 1. The bytes are added
// up by their place in the block, and weighted once at the end.
void SumBlocks(const uint8_t* p, size_t blocks, uint64_t& a, uint64_t& b) {
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;     // the bytes of the blocks so far
    __m128i earlier = zero;  // `sums` as it was before each block, added up
    __m128i places[4] = {zero, zero, zero, zero};  // by place: 0-7, 8-15, 16-23, 24-31
    for (size_t i = 0; i < blocks; ++i, p += 32) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        earlier = _mm_add_epi32(earlier, sums);
        sums = _mm_add_epi32(sums, _mm_add_epi32(_mm_sad_epu8(first, zero), _mm_sad_epu8(second, zero)));
        places[0] = _mm_add_epi16(places[0], _mm_unpacklo_epi8(first, zero));
        places[1] = _mm_add_epi16(places[1], _mm_unpackhi_epi8(first, zero));
        places[2] = _mm_add_epi16(places[2], _mm_unpacklo_epi8(second, zero));
        places[3] = _mm_add_epi16(places[3], _mm_unpackhi_epi8(second, zero));
    }
    const __m128i weighted = _mm_add_epi32(
        _mm_add_epi32(_mm_madd_epi16(places[0], _mm_set_epi16(25, 26, 27, 28, 29, 30, 31, 32)),
                      _mm_madd_epi16(places[1], _mm_set_epi16(17, 18, 19, 20, 21, 22, 23, 24))),
        _mm_add_epi32(_mm_madd_epi16(places[2], _mm_set_epi16(9, 10, 11, 12, 13, 14, 15, 16)),
                      _mm_madd_epi16(places[3], _mm_set_epi16(1, 2, 3, 4, 5, 6, 7, 8))));
    b += 32 * (a * blocks + LaneSum(earlier)) + LaneSum(weighted);
    a += LaneSum(sums);
}
#endif
} // namespace

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t size) {
    uint64_t a = adler & 0xFFFF;
    uint64_t b = adler >> 16;
    while (size > 0) {
        size_t run = std::min(size, kRun);
        size -= run;
#if defined(__SSE2__)
        const size_t blocks = run / 32;
        SumBlocks(data, blocks, a, b);
        data += blocks * 32;
        run -= blocks * 32;
#endif
        for (; run > 0; --run) {
            a += *data++;
            b += a;
        }
        a %= kBase;
        b %= kBase;
    }
    return static_cast<uint32_t>(b << 16 | a);
}

} // namespace Filters
} // namespace vqz
