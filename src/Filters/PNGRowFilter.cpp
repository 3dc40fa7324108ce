#include "Filters/PNGRowFilter.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vqz {
namespace Filters {
namespace PNG {

namespace {

constexpr int kFilters = 5;
// Magnitudes above this count as this.
constexpr uint32_t kMagnitudeCap = 32;

// min(|v|, cap) of a byte read as a signed number.
inline uint32_t Cost(uint8_t v)
{
    const uint32_t magnitude = v < 128 ? v : 256u - v;
    return magnitude < kMagnitudeCap ? magnitude : kMagnitudeCap;
}

inline uint8_t PaethPredictor(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc)
        return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// The output byte of each filter at `i`; bytes left of the row are 0.
inline void FilteredBytes(const uint8_t* row, const uint8_t* previous, size_t i, size_t pixel_bytes,
                          uint8_t (&out)[kFilters])
{
    const int x = row[i], b = previous[i];
    const int a = i >= pixel_bytes ? row[i - pixel_bytes] : 0;
    const int c = i >= pixel_bytes ? previous[i - pixel_bytes] : 0;
    out[0] = static_cast<uint8_t>(x);
    out[1] = static_cast<uint8_t>(x - a);
    out[2] = static_cast<uint8_t>(x - b);
    out[3] = static_cast<uint8_t>(x - ((a + b) >> 1));
    out[4] = static_cast<uint8_t>(x - PaethPredictor(a, b, c));
}

void ScalarSums(const uint8_t* row, const uint8_t* previous, size_t from, size_t bytes, size_t pixel_bytes,
                uint64_t (&sums)[kFilters])
{
    for (size_t i = from; i < bytes; ++i) {
        uint8_t out[kFilters];
        FilteredBytes(row, previous, i, pixel_bytes, out);
        for (int f = 0; f < kFilters; ++f)
            sums[f] += Cost(out[f]);
    }
}

void ScalarApply(RowFilter filter, const uint8_t* row, const uint8_t* previous, size_t from, size_t bytes,
                 size_t pixel_bytes, uint8_t* out)
{
    for (size_t i = from; i < bytes; ++i) {
        uint8_t all[kFilters];
        FilteredBytes(row, previous, i, pixel_bytes, all);
        out[i] = all[static_cast<int>(filter)];
    }
}

// The least sum wins, None's counted at four fifths; on a tie the lower
// filter number.
RowFilter Choice(const uint64_t (&sums)[kFilters])
{
    int best = 0;
    uint64_t best_cost = 4 * sums[0];
    for (int f = 1; f < kFilters; ++f) {
        if (5 * sums[f] < best_cost) {
            best = f;
            best_cost = 5 * sums[f];
        }
    }
    return static_cast<RowFilter>(best);
}

#if defined(__SSE2__)
inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Sum of min(|v|, cap) over 16 signed bytes, into two 64-bit lanes.
inline __m128i CostSum(__m128i v, __m128i cap)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i magnitude = _mm_min_epu8(v, _mm_sub_epi8(zero, v)); // 128 stays 128
    return _mm_sad_epu8(_mm_min_epu8(magnitude, cap), zero);
}

inline __m128i AbsDiff(__m128i x, __m128i y) { return _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x)); }

// All ones where x <= y, as unsigned bytes.
inline __m128i LessEqual(__m128i x, __m128i y) { return _mm_cmpeq_epi8(_mm_min_epu8(x, y), x); }

inline __m128i Select(__m128i mask, __m128i x, __m128i y)
{
    return _mm_or_si128(_mm_and_si128(mask, x), _mm_andnot_si128(mask, y));
}

// The Paeth predictor of 16 bytes, in bytes: pa = |b - c| and pb = |a - c|;
// pc = |(b - c) + (a - c)| is pa + pb when the two differences have the same
// sign, else |pa - pb|. pa + pb saturates at 255, which keeps every
// comparison with pa and pb as it would be.
inline __m128i Paeth(__m128i a, __m128i b, __m128i c)
{
    const __m128i pa = AbsDiff(b, c);
    const __m128i pb = AbsDiff(a, c);
    const __m128i same_sign = _mm_cmpeq_epi8(LessEqual(c, b), LessEqual(c, a));
    const __m128i pc = Select(same_sign, _mm_adds_epu8(pa, pb), AbsDiff(pa, pb));
    const __m128i take_a = _mm_and_si128(LessEqual(pa, pb), LessEqual(pa, pc));
    return Select(take_a, a, Select(LessEqual(pb, pc), b, c));
}

// floor((a + b) / 2): the rounded-up average less the lost low bit.
inline __m128i Average(__m128i a, __m128i b, __m128i one)
{
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
}

// `filter`'s bytes through `op` (x, a, b, c in 16-byte blocks); the first
// pixel, which has no left neighbour, and a tail shorter than a block go
// through the plain routine.
template <typename Op>
void ApplyBlocks(RowFilter filter, const uint8_t* row, const uint8_t* previous, size_t bytes, size_t pixel_bytes,
                 uint8_t* out, Op op)
{
    const size_t head = pixel_bytes < bytes ? pixel_bytes : bytes;
    ScalarApply(filter, row, previous, 0, head, pixel_bytes, out);
    size_t i = head;
    for (; i + 16 <= bytes; i += 16) {
        const __m128i v = op(Load(row + i), Load(row + i - pixel_bytes), Load(previous + i),
                             Load(previous + i - pixel_bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
    }
    ScalarApply(filter, row, previous, i, bytes, pixel_bytes, out);
}
#endif

} // namespace

RowFilter ChooseRowFilterScalar(const uint8_t* row, const uint8_t* previous, size_t bytes, size_t pixel_bytes)
{
    uint64_t sums[kFilters] = {};
    ScalarSums(row, previous, 0, bytes, pixel_bytes, sums);
    return Choice(sums);
}

RowFilter ChooseRowFilter(const uint8_t* row, const uint8_t* previous, size_t bytes, size_t pixel_bytes)
{
    // A row equal to the one above (blank paper, flat colour): Up makes it
    // all 0, which only None can match, when the row is all 0 already.
    if (std::memcmp(row, previous, bytes) == 0)
        return bytes == 0 || (row[0] == 0 && std::memcmp(row, row + 1, bytes - 1) == 0) ? RowFilter::e_none
                                                                                         : RowFilter::e_up;
#if defined(__SSE2__)
    // The first pixel has no left neighbour: it and any tail shorter than
    // a block go through the plain routine.
    uint64_t sums[kFilters] = {};
    const size_t head = pixel_bytes < bytes ? pixel_bytes : bytes;
    ScalarSums(row, previous, 0, head, pixel_bytes, sums);
    const __m128i zero = _mm_setzero_si128();
    const __m128i cap = _mm_set1_epi8(static_cast<char>(kMagnitudeCap));
    const __m128i one = _mm_set1_epi8(1);
    __m128i acc[kFilters] = {zero, zero, zero, zero, zero};
    size_t i = head;
    for (; i + 16 <= bytes; i += 16) {
        const __m128i x = Load(row + i);
        const __m128i a = Load(row + i - pixel_bytes);
        const __m128i b = Load(previous + i);
        const __m128i c = Load(previous + i - pixel_bytes);
        const __m128i average = Average(a, b, one);
        const __m128i paeth = Paeth(a, b, c);
        acc[0] = _mm_add_epi64(acc[0], CostSum(x, cap));
        acc[1] = _mm_add_epi64(acc[1], CostSum(_mm_sub_epi8(x, a), cap));
        acc[2] = _mm_add_epi64(acc[2], CostSum(_mm_sub_epi8(x, b), cap));
        acc[3] = _mm_add_epi64(acc[3], CostSum(_mm_sub_epi8(x, average), cap));
        acc[4] = _mm_add_epi64(acc[4], CostSum(_mm_sub_epi8(x, paeth), cap));
    }
    for (int f = 0; f < kFilters; ++f)
        sums[f] += static_cast<uint64_t>(_mm_cvtsi128_si64(acc[f])) +
                   static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc[f], acc[f])));
    ScalarSums(row, previous, i, bytes, pixel_bytes, sums);
    return Choice(sums);
#else
    return ChooseRowFilterScalar(row, previous, bytes, pixel_bytes);
#endif
}

void ApplyRowFilterScalar(RowFilter filter, const uint8_t* row, const uint8_t* previous, size_t bytes,
                          size_t pixel_bytes, uint8_t* out)
{
    ScalarApply(filter, row, previous, 0, bytes, pixel_bytes, out);
}

void ApplyRowFilter(RowFilter filter, const uint8_t* row, const uint8_t* previous, size_t bytes, size_t pixel_bytes,
                    uint8_t* out)
{
#if defined(__SSE2__)
    const __m128i one = _mm_set1_epi8(1);
    switch (filter) {
    case RowFilter::e_none: std::memcpy(out, row, bytes); return;
    case RowFilter::e_sub:
        ApplyBlocks(filter, row, previous, bytes, pixel_bytes, out,
                    [](__m128i x, __m128i a, __m128i, __m128i) { return _mm_sub_epi8(x, a); });
        return;
    case RowFilter::e_up:
        ApplyBlocks(filter, row, previous, bytes, pixel_bytes, out,
                    [](__m128i x, __m128i, __m128i b, __m128i) { return _mm_sub_epi8(x, b); });
        return;
    case RowFilter::e_average:
        ApplyBlocks(filter, row, previous, bytes, pixel_bytes, out, [one](__m128i x, __m128i a, __m128i b, __m128i) {
            return _mm_sub_epi8(x, Average(a, b, one));
        });
        return;
    case RowFilter::e_paeth:
        ApplyBlocks(filter, row, previous, bytes, pixel_bytes, out,
                    [](__m128i x, __m128i a, __m128i b, __m128i c) { return _mm_sub_epi8(x, Paeth(a, b, c)); });
        return;
    }
#endif
    ScalarApply(filter, row, previous, 0, bytes, pixel_bytes, out);
}

} // namespace PNG
} // namespace Filters
} // namespace vqz
