/*
 * Averages 2 x 2 groups of 8-bit pixels and chains these halvings into a run of mip levels.
 * DownsampleLevels makes the first wanted level from the converted slice, then uses each stored
 * level as the source of the next. HalveRows does one halving, handing aligned stretches of a row
 * to HalveBlock and finishing the rest pixel by pixel. From a first level of 2 upwards the
 * converted slice also serves as scratch space and loses its contents.
 */
#include "PDF/Image/MipDownsample.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vqz {
namespace PDF {
namespace parallel_pipeline {

namespace {

inline bool Aligned(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }
inline uint32_t Half(uint32_t n) { return (n + 1) / 2; }

// A block takes a multiple of 32 source bytes and gives a multiple of 16 output bytes (3-byte
// pixels: 96 in, 48 out), so rows that start aligned stay aligned from block to block.
template <int N>
constexpr uint32_t kBlockPixels = (N == 1 || N == 3) ? 32 : 16;

// Rows averaged byte by byte (rounding up) into `t`, `bytes` a multiple of 16.
inline void AverageRows(const uint8_t* a, const uint8_t* b, uint8_t* t, uint32_t bytes) {
    for (uint32_t k = 0; k < bytes; k += 16) {
#if defined(__SSE2__)
        const __m128i va = _mm_load_si128(reinterpret_cast<const __m128i*>(a + k));
        const __m128i vb = _mm_load_si128(reinterpret_cast<const __m128i*>(b + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t + k), _mm_avg_epu8(va, vb));
#else
        for (uint32_t i = k; i < k + 16; ++i) t[i] = static_cast<uint8_t>((a[i] + b[i] + 1) >> 1);
#endif
    }
}

// One block of kBlockPixels<N> source pixels into half as many.
template <int N>
inline void HalveBlock(const uint8_t* a, const uint8_t* b, uint8_t* d) {
    constexpr uint32_t bytes = kBlockPixels<N> * N;
#if defined(__SSE2__)
    if constexpr (N == 1) {
        const __m128i r0 = _mm_avg_epu8(_mm_load_si128(reinterpret_cast<const __m128i*>(a)),
                                        _mm_load_si128(reinterpret_cast<const __m128i*>(b)));
        const __m128i r1 = _mm_avg_epu8(_mm_load_si128(reinterpret_cast<const __m128i*>(a + 16)),
                                        _mm_load_si128(reinterpret_cast<const __m128i*>(b + 16)));
        // Each 16-bit lane holds two neighbouring pixels: the mask keeps the even one, the shift
        // the odd one. Their average is at most 255, so the saturating pack changes nothing.
        const __m128i low = _mm_set1_epi16(0x00FF);
        const __m128i h0 = _mm_avg_epu16(_mm_and_si128(r0, low), _mm_srli_epi16(r0, 8));
        const __m128i h1 = _mm_avg_epu16(_mm_and_si128(r1, low), _mm_srli_epi16(r1, 8));
        _mm_store_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(h0, h1));
        return;
    } else if constexpr (N == 4) {
        __m128i r[4];
        for (int k = 0; k < 4; ++k)
            r[k] = _mm_avg_epu8(_mm_load_si128(reinterpret_cast<const __m128i*>(a + 16 * k)),
                                _mm_load_si128(reinterpret_cast<const __m128i*>(b + 16 * k)));
        for (int k = 0; k < 2; ++k) {
            // 0x88 gathers pixels 0 and 2 of a register and 0xDD pixels 1 and 3, which lines up
            // each even pixel with its odd neighbour for the average.
            const __m128i even = _mm_unpacklo_epi64(_mm_shuffle_epi32(r[2 * k], 0x88),
                                                    _mm_shuffle_epi32(r[2 * k + 1], 0x88));
            const __m128i odd = _mm_unpacklo_epi64(_mm_shuffle_epi32(r[2 * k], 0xDD),
                                                   _mm_shuffle_epi32(r[2 * k + 1], 0xDD));
            _mm_store_si128(reinterpret_cast<__m128i*>(d + 16 * k), _mm_avg_epu8(even, odd));
        }
        return;
    }
#endif
    // The same rounding in two steps: rows first, then pixel pairs.
    alignas(16) uint8_t t[bytes];
    // Rounding twice can give more than rounding once: samples 1, 0 over 0, 0 give 1 here, but (1
    // + 0 + 0 + 0) >> 2 = 0 in the pixel loop of HalveRows.
    AverageRows(a, b, t, bytes);
    for (uint32_t p = 0; p < kBlockPixels<N> / 2; ++p)
        for (int c = 0; c < N; ++c)
            d[p * N + c] = static_cast<uint8_t>((t[2 * p * N + c] + t[(2 * p + 1) * N + c] + 1) >> 1);
}

} // namespace

template <int N>
void HalveRows(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t rows, uint64_t src_stride,
               uint64_t dst_stride) {
    constexpr int round4 = N == 4 ? 3 : 0;
    constexpr int round2 = N == 4 ? 1 : 0;
    const uint32_t out_rows = Half(rows);
    // Going top down and left to right lets dst be src as long as dst_stride does not exceed
    // src_stride: writes then land only on samples already read.
    for (uint32_t y = 0; y < out_rows; ++y) {
        const uint8_t* a = src + 2 * y * src_stride;
        const uint8_t* b = 2 * y + 1 < rows ? a + src_stride : a;
        uint8_t* d = dst + y * dst_stride;
        uint32_t x = 0;
        // Tested per row, as a stride that is no multiple of 16 changes the alignment; a row that
        // fails goes through the pixel loops whole.
        if (Aligned(a) && Aligned(b) && Aligned(d)) {
            const uint32_t blocks = width / kBlockPixels<N>;
            for (uint32_t k = 0; k < blocks; ++k, x += kBlockPixels<N>)
                HalveBlock<N>(a + x * N, b + x * N, d + x / 2 * N);
        }
        // x is even here: 37 one-byte pixels give one block, pairs at 32 and 34, and column 36
        // alone below.
        for (; x + 1 < width; x += 2)
            for (int c = 0; c < N; ++c) {
                const uint32_t i = x * N + static_cast<uint32_t>(c);
                d[x / 2 * N + static_cast<uint32_t>(c)] =
                    static_cast<uint8_t>((a[i] + a[i + N] + b[i] + b[i + N] + round4) >> 2);
            }
        if (x < width)
            for (int c = 0; c < N; ++c) {
                const uint32_t i = x * N + static_cast<uint32_t>(c);
                d[x / 2 * N + static_cast<uint32_t>(c)] = static_cast<uint8_t>((a[i] + b[i] + round2) >> 1);
            }
    }
}

template <int N>
void DownsampleLevels(const ImageView& converted, uint8_t* const* begins, uint8_t* const* ends, int first,
                      int last) {
    if (converted.bits != 8 || converted.rows == 0 || converted.width == 0 || first < 0 || last < first) return;
    // Rounding up once equals repeated use of Half, so these sizes match what HalveRows writes: 5
    // gives 3, 2 and 1 for levels 1 to 3.
    auto level_rows = [&](int i) { return static_cast<uint32_t>((uint64_t(converted.rows) + (uint64_t(1) << i) - 1) >> i); };
    auto level_width = [&](int i) { return static_cast<uint32_t>((uint64_t(converted.width) + (uint64_t(1) << i) - 1) >> i); };
    auto stride = [&](int i) { return static_cast<uint64_t>(ends[i] - begins[i]) / level_rows(i); };

    if (first == 0) {
        const size_t row_bytes = static_cast<size_t>(converted.width) * N;
        for (uint32_t y = 0; y < converted.rows; ++y)
            std::memcpy(begins[0] + y * stride(0), converted.data + y * converted.stride, row_bytes);
    } else {
        const uint8_t* src = converted.data;
        uint32_t width = converted.width;
        uint32_t rows = converted.rows;
        uint64_t src_stride = converted.stride;
        // Makes levels 1 to first - 1: with first = 3 it runs twice, and the call after it makes
        // level 3.
        for (int k = 1; k < first; ++k) {
            const uint64_t packed = RoundUp16(static_cast<uint64_t>(Half(width)) * N);
            HalveRows<N>(src, converted.data, width, rows, src_stride, packed);
            src = converted.data;
            width = Half(width);
            rows = Half(rows);
            src_stride = packed;
        }
        HalveRows<N>(src, begins[first], width, rows, src_stride, stride(first));
    }
    for (int i = first; i < last; ++i)
        HalveRows<N>(begins[i], begins[i + 1], level_width(i), level_rows(i), stride(i), stride(i + 1));
}

// The template bodies are visible only in this source file, so a pixel size not instantiated here
// fails to link elsewhere.
#define VQZ_MIP_INSTANTIATE(N)                                                                          \
    template void HalveRows<N>(const uint8_t*, uint8_t*, uint32_t, uint32_t, uint64_t, uint64_t);       \
    template void DownsampleLevels<N>(const ImageView&, uint8_t* const*, uint8_t* const*, int, int);
VQZ_MIP_INSTANTIATE(1)
VQZ_MIP_INSTANTIATE(2)
VQZ_MIP_INSTANTIATE(3)
VQZ_MIP_INSTANTIATE(4)
#undef VQZ_MIP_INSTANTIATE

} // namespace parallel_pipeline
} // namespace PDF
} // namespace vqz
