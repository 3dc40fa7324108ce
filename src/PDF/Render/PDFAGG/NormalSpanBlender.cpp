#include "PDF/Render/PDFAGG/NormalSpanBlender.h"

#include "PDF/Render/PDFAGG/CpuFeatures.h"
#include "PDF/Render/PDFAGG/Mul8.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vqz {
namespace PDF {

namespace {

// Mul8 of two bytes at once, each in the low half of a 16-bit lane
// (bits 0-7 and 16-23): neither the product plus 128 nor the rounding sum
// leaves its lane.
inline uint32_t Mul8Lanes(uint32_t lanes, uint32_t y)
{
    constexpr uint32_t kLow = 0x00FF00FFu;
    const uint32_t t = lanes * y + 0x00800080u;
    return ((t + ((t >> 8) & kLow)) >> 8) & kLow;
}

// min(255, v) in both lanes (each at most 510).
inline uint32_t SaturateLanes(uint32_t v)
{
    const uint32_t over = v & 0x01000100u;
    return (v | (over - (over >> 8))) & 0x00FF00FFu;
}

// One pixel; cv is the cover. The four bytes take one formula: the covered
// source plus mul(d, 255 - a), at most 255 (for the alpha byte that sum is
// the union a + da - mul(a, da), since mul(x, 255 - y) = x - mul(x, y)), so
// they are worked two at a time in 16-bit lanes.
inline void BlendPixel(uint8_t* d, const uint8_t* s, uint32_t cv)
{
    const uint32_t a = Mul8(s[3], cv);
    if (a == 0)
        return;
    uint32_t src;
    std::memcpy(&src, s, 4);
    uint32_t even = src & 0x00FF00FFu;
    uint32_t odd = (src >> 8) & 0x00FF00FFu;
    if (cv != 255) {  // mul(x, 255) = x
        even = Mul8Lanes(even, cv);
        odd = Mul8Lanes(odd, cv);
    }
    if (d[3] != 0) {
        uint32_t dst;
        std::memcpy(&dst, d, 4);
        const uint32_t inv = 255 - a;
        even = SaturateLanes(even + Mul8Lanes(dst & 0x00FF00FFu, inv));
        odd = SaturateLanes(odd + Mul8Lanes((dst >> 8) & 0x00FF00FFu, inv));
    }
    const uint32_t out = even | (odd << 8);
    std::memcpy(d, &out, 4);
}

// Runs shorter than this are blended pixel by pixel: one pixel costs less
// than the vector set-up, two or three already cost more.
constexpr unsigned kShortRun = 2;

// len pixels of dst set to the 4-byte color: sixteen bytes a store (the
// compiler leaves the loop of single pixels as it is, and an opaque fill of
// a flat pattern cell or of the page is most of its time).
inline void Fill32(uint8_t* dst, unsigned len, const uint8_t* color)
{
    uint32_t v;
    std::memcpy(&v, color, 4);
    unsigned i = 0;
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi32(static_cast<int32_t>(v));
    for (; i + 8 <= len; i += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), four);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4 + 16), four);
    }
    for (; i + 4 <= len; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), four);
#endif
    for (; i < len; ++i)
        std::memcpy(dst + i * 4, &v, 4);
}

#if defined(__SSE2__)

// mul(x, y) on eight 16-bit lanes of bytes: ((t + (t >> 8)) >> 8), t = x*y + 128,
// which for t below 2^16 is (t * 257) >> 16, the high half of one product.
inline __m128i Mul8x8(__m128i x, __m128i y)
{
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, y), _mm_set1_epi16(128));
    return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
}

inline __m128i Select(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Two pixels in 16-bit lanes: d the destination, cov each pixel's cover in
// its four lanes, s the colour in both halves.
inline __m128i BlendTwo(__m128i d, __m128i cov, __m128i s)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha_lanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i sp = Mul8x8(s, cov);  // the covered source, alpha a in lane 3
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sp, 0xFF), 0xFF);
    const __m128i da = _mm_shufflehi_epi16(_mm_shufflelo_epi16(d, 0xFF), 0xFF);
    const __m128i colour = _mm_add_epi16(sp, Mul8x8(d, _mm_sub_epi16(_mm_set1_epi16(255), a)));
    const __m128i alpha = _mm_sub_epi16(_mm_add_epi16(sp, d), Mul8x8(d, a));
    __m128i r = Select(alpha_lanes, alpha, colour);
    r = Select(_mm_cmpeq_epi16(da, zero), sp, r);
    return Select(_mm_cmpeq_epi16(a, zero), d, r);
}

// Two pixels as BlendTwo blends them when the colour and both pixels are
// opaque: every byte, alpha too, becomes mul(s, f) + mul(d, 255 - f) (for
// the alpha, f + 255 - f), and a cover of 0 leaves the pixel as it is.
inline __m128i BlendTwoOpaque(__m128i d, __m128i cov, __m128i s)
{
    return _mm_add_epi16(Mul8x8(s, cov), Mul8x8(d, _mm_sub_epi16(_mm_set1_epi16(255), cov)));
}

// Whether the four pixels of d all have an alpha of 255.
inline bool AllOpaque(__m128i d)
{
    constexpr int kAlphaBytes = 0x8888;
    return (_mm_movemask_epi8(_mm_cmpeq_epi8(d, _mm_set1_epi8(-1))) & kAlphaBytes) == kAlphaBytes;
}

// One pixel as BlendPixel blends it, in one register: the pack saturates
// each sum to 255.
inline void BlendPixelSse2(uint8_t* d, const uint8_t* s, uint32_t cv)
{
    const uint32_t a = Mul8(s[3], cv);
    if (a == 0)
        return;
    const __m128i zero = _mm_setzero_si128();
    uint32_t src;
    std::memcpy(&src, s, 4);
    __m128i out = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(src)), zero);
    if (cv != 255)  // mul(x, 255) = x
        out = Mul8x8(out, _mm_set1_epi16(static_cast<short>(cv)));
    if (d[3] != 0) {
        uint32_t dst;
        std::memcpy(&dst, d, 4);
        const __m128i dp = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(dst)), zero);
        out = _mm_add_epi16(out, Mul8x8(dp, _mm_set1_epi16(static_cast<short>(255 - a))));
    }
    const uint32_t packed = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(out, out)));
    std::memcpy(d, &packed, 4);
}

// Four covers (bytes) into two registers of per-lane covers.
inline void ExpandCovers(uint32_t four, __m128i& lo, __m128i& hi)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i c = _mm_cvtsi32_si128(static_cast<int>(four));
    c = _mm_unpacklo_epi8(c, c);
    c = _mm_unpacklo_epi8(c, c);
    lo = _mm_unpacklo_epi8(c, zero);
    hi = _mm_unpackhi_epi8(c, zero);
}

// One to three 4-byte pixels, as fixed-size moves (a loop here would be
// turned into a call of the library's memcpy, costly for so few bytes).
inline void CopyPixels(uint8_t* to, const uint8_t* from, unsigned count)
{
    switch (count) {
    case 3:
        std::memcpy(to + 8, from + 8, 4);
        [[fallthrough]];
    case 2:
        std::memcpy(to + 4, from + 4, 4);
        [[fallthrough]];
    default:
        std::memcpy(to, from, 4);
    }
}

template <bool kOneCover>
void BlendRunSse2(uint8_t* dst, unsigned len, const uint8_t* color, const uint8_t* covers, uint8_t cover)
{
    const __m128i zero = _mm_setzero_si128();
    uint32_t c32;
    std::memcpy(&c32, color, 4);
    const __m128i s = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(c32)), zero);
    const bool opaque = color[3] == 255;
    __m128i one_lo = zero, one_hi = zero;
    if constexpr (kOneCover)
        ExpandCovers(cover * 0x01010101u, one_lo, one_hi);
    unsigned i = 0;
    for (; i + 4 <= len; i += 4, dst += 16) {
        __m128i cov_lo = one_lo, cov_hi = one_hi;
        if constexpr (!kOneCover) {
            uint32_t four;
            std::memcpy(&four, covers + i, 4);
            if (four == 0)
                continue;
            ExpandCovers(four, cov_lo, cov_hi);
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
        __m128i lo, hi;
        if (opaque && AllOpaque(d)) {
            lo = BlendTwoOpaque(_mm_unpacklo_epi8(d, zero), cov_lo, s);
            hi = BlendTwoOpaque(_mm_unpackhi_epi8(d, zero), cov_hi, s);
        } else {
            lo = BlendTwo(_mm_unpacklo_epi8(d, zero), cov_lo, s);
            hi = BlendTwo(_mm_unpackhi_epi8(d, zero), cov_hi, s);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(lo, hi));
    }
    if (i == len)
        return;
    // The last one to three pixels through the same vector code, by way of a
    // padded copy (padding covers are 0, which leaves a pixel as it is).
    const unsigned rest = len - i;
    alignas(16) uint8_t px[16] = {};
    uint8_t cv[4] = {0, 0, 0, 0};
    CopyPixels(px, dst, rest);
    for (unsigned k = 0; k < rest; ++k)
        cv[k] = kOneCover ? cover : covers[i + k];
    uint32_t four;
    std::memcpy(&four, cv, 4);
    __m128i cov_lo, cov_hi;
    ExpandCovers(four, cov_lo, cov_hi);
    const __m128i d = _mm_load_si128(reinterpret_cast<const __m128i*>(px));
    const __m128i lo = BlendTwo(_mm_unpacklo_epi8(d, zero), cov_lo, s);
    const __m128i hi = BlendTwo(_mm_unpackhi_epi8(d, zero), cov_hi, s);
    _mm_store_si128(reinterpret_cast<__m128i*>(px), _mm_packus_epi16(lo, hi));
    CopyPixels(dst, px, rest);
}

#endif

#if defined(__x86_64__)

// Mul8x8 on sixteen lanes.
__attribute__((target("avx2"))) inline __m256i Mul8x16(__m256i x, __m256i y)
{
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(x, y), _mm256_set1_epi16(128));
    return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

// Eight pixels at a time where the processor has AVX2, for an opaque colour
// (the common case of text and fills): eight opaque pixels take the short
// way of BlendTwoOpaque in one pass, other groups go four by four through the
// SSE2 code, and the last pixels through BlendRunSse2.
__attribute__((target("avx2"))) void BlendOpaqueRunAvx2(uint8_t* dst, unsigned len, const uint8_t* color,
                                                        const uint8_t* covers)
{
    const __m128i zero = _mm_setzero_si128();
    uint32_t c32;
    std::memcpy(&c32, color, 4);
    const __m128i s2 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(c32)), zero);
    const __m256i s = _mm256_broadcastsi128_si256(s2);
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i ones = _mm256_set1_epi8(-1);
    constexpr uint32_t kAlphaBytes = 0x88888888u;
    unsigned i = 0;
    for (; i + 8 <= len; i += 8, dst += 32) {
        uint64_t eight;
        std::memcpy(&eight, covers + i, 8);
        if (eight == 0)
            continue;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
        const uint32_t opaque = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(d, ones)));
        if ((opaque & kAlphaBytes) != kAlphaBytes) {
            for (int half = 0; half < 2; ++half) {
                uint32_t four;
                std::memcpy(&four, covers + i + 4 * half, 4);
                if (four == 0)
                    continue;
                __m128i cov_lo, cov_hi;
                ExpandCovers(four, cov_lo, cov_hi);
                uint8_t* p = dst + 16 * half;
                const __m128i dd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const __m128i lo = BlendTwo(_mm_unpacklo_epi8(dd, zero), cov_lo, s2);
                const __m128i hi = BlendTwo(_mm_unpackhi_epi8(dd, zero), cov_hi, s2);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(lo, hi));
            }
            continue;
        }
        // Each cover four times, one per byte of its pixel, widened to 16 bits.
        __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(covers + i));
        c = _mm_unpacklo_epi8(c, c);
        const __m256i cov_lo = _mm256_cvtepu8_epi16(_mm_unpacklo_epi16(c, c));  // pixels 0-3
        const __m256i cov_hi = _mm256_cvtepu8_epi16(_mm_unpackhi_epi16(c, c));  // pixels 4-7
        const __m256i d_lo = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(d));
        const __m256i d_hi = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(d, 1));
        const __m256i out_lo = _mm256_add_epi16(Mul8x16(s, cov_lo), Mul8x16(d_lo, _mm256_sub_epi16(full, cov_lo)));
        const __m256i out_hi = _mm256_add_epi16(Mul8x16(s, cov_hi), Mul8x16(d_hi, _mm256_sub_epi16(full, cov_hi)));
        // The pack works within 128-bit halves: put the quarters back in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(out_lo, out_hi), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), packed);
    }
    if (i < len)
        BlendRunSse2<false>(dst, len - i, color, covers + i, 0);
}

#endif

// One pixel by the fastest routine at hand.
inline void BlendOnePixel(uint8_t* d, const uint8_t* s, uint32_t cv)
{
#if defined(__SSE2__)
    BlendPixelSse2(d, s, cv);
#else
    BlendPixel(d, s, cv);
#endif
}

} // namespace

bool NormalSpanBlender::HasSse2()
{
#if defined(__SSE2__)
    return true;
#else
    return false;
#endif
}

void NormalSpanBlender::BlendSolidSpanScalar(uint8_t* dst, unsigned len, const uint8_t* color,
                                             const uint8_t* covers)
{
    for (unsigned i = 0; i < len; ++i, dst += 4)
        BlendPixel(dst, color, covers[i]);
}

void NormalSpanBlender::BlendSolidSpanSse2(uint8_t* dst, unsigned len, const uint8_t* color,
                                           const uint8_t* covers)
{
#if defined(__SSE2__)
    BlendRunSse2<false>(dst, len, color, covers, 0);
#else
    BlendSolidSpanScalar(dst, len, color, covers);
#endif
}

bool NormalSpanBlender::HasAvx2Kernel()
{
#if defined(__x86_64__)
    return HasAvx2();
#else
    return false;
#endif
}

void NormalSpanBlender::BlendSolidSpanAvx2(uint8_t* dst, unsigned len, const uint8_t* color, const uint8_t* covers)
{
#if defined(__x86_64__)
    if (HasAvx2() && color[3] == 255) {
        BlendOpaqueRunAvx2(dst, len, color, covers);
        return;
    }
#endif
    BlendSolidSpanSse2(dst, len, color, covers);
}

void NormalSpanBlender::BlendSolidSpan(uint8_t* dst, unsigned len, const uint8_t* color, const uint8_t* covers)
{
    // The edge cells of small shapes are spans of one pixel.
    if (len < kShortRun) {
        if (len == 1)
            BlendOnePixel(dst, color, covers[0]);
        return;
    }
    // Long rows (those of text runs) in eight-pixel steps.
    constexpr unsigned kLongRun = 16;
    if (len >= kLongRun) {
        BlendSolidSpanAvx2(dst, len, color, covers);
        return;
    }
    BlendSolidSpanSse2(dst, len, color, covers);
}

void NormalSpanBlender::BlendHLine(uint8_t* dst, unsigned len, const uint8_t* color, uint8_t cover)
{
    if (cover == 0 || color[3] == 0)
        return;
    if (cover == 255 && color[3] == 255) {
        Fill32(dst, len, color);
        return;
    }
#if defined(__SSE2__)
    if (len >= kShortRun) {
        BlendRunSse2<true>(dst, len, color, nullptr, cover);
        return;
    }
    for (unsigned i = 0; i < len; ++i, dst += 4)
        BlendPixelSse2(dst, color, cover);
#else
    for (unsigned i = 0; i < len; ++i, dst += 4)
        BlendPixel(dst, color, cover);
#endif
}

void NormalSpanBlender::BlendColorSpan(uint8_t* dst, unsigned len, const uint8_t* colors, unsigned stride,
                                       const uint8_t* covers, uint8_t cover)
{
    for (unsigned i = 0; i < len; ++i, dst += 4, colors += stride) {
        const uint32_t cv = covers != nullptr ? covers[i] : cover;
        if (cv == 255 && colors[3] == 255)
            std::memcpy(dst, colors, 4);
        else
            BlendOnePixel(dst, colors, cv);
    }
}

} // namespace PDF
} // namespace vqz
