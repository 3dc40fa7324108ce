#include "Filters/PNGRowFilter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vqz {
namespace Filters {
namespace PNG {

namespace {

// |v| of a byte read as a signed number: v below 128, else 256 - v.
inline uint32_t Magnitude(uint8_t v) { return v < 128 ? v : 256u - v; }

// Adds the magnitudes of the bytes from `from` on to both sums.
void ScalarSums(const uint8_t* row, const uint8_t* previous, size_t from, size_t bytes, uint64_t& none,
                uint64_t& up)
{
    for (size_t i = from; i < bytes; ++i) {
        none += Magnitude(row[i]);
        up += Magnitude(static_cast<uint8_t>(row[i] - previous[i]));
    }
}

RowFilter Choice(uint64_t none, uint64_t up) { return 2 * up < none ? RowFilter::e_up : RowFilter::e_none; }

} // namespace

RowFilter ChooseRowFilterScalar(const uint8_t* row, const uint8_t* previous, size_t bytes)
{
    uint64_t none = 0, up = 0;
    ScalarSums(row, previous, 0, bytes, none, up);
    return Choice(none, up);
}

RowFilter ChooseRowFilter(const uint8_t* row, const uint8_t* previous, size_t bytes)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i none16 = zero;
    __m128i up16 = zero;
    size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + i));
        const __m128i d = _mm_sub_epi8(x, p);
        // min(v, 256 - v) as unsigned bytes is the signed magnitude (128 stays 128).
        const __m128i mx = _mm_min_epu8(x, _mm_sub_epi8(zero, x));
        const __m128i md = _mm_min_epu8(d, _mm_sub_epi8(zero, d));
        none16 = _mm_add_epi64(none16, _mm_sad_epu8(mx, zero));
        up16 = _mm_add_epi64(up16, _mm_sad_epu8(md, zero));
    }
    uint64_t none = static_cast<uint64_t>(_mm_cvtsi128_si64(none16)) +
                    static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(none16, none16)));
    uint64_t up = static_cast<uint64_t>(_mm_cvtsi128_si64(up16)) +
                  static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(up16, up16)));
    ScalarSums(row, previous, i, bytes, none, up);
    return Choice(none, up);
#else
    return ChooseRowFilterScalar(row, previous, bytes);
#endif
}

} // namespace PNG
} // namespace Filters
} // namespace vqz
