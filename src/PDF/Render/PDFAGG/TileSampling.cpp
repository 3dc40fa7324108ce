#include "PDF/Render/PDFAGG/TileSampling.h"

#include "PDF/Render/PDFAGG/CpuFeatures.h"

#include <cmath>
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

// The fraction of a tile pixel by which a blend's weight steps (its top
// eight bits weigh the blend).
constexpr int64_t kWeightStep = int64_t{1} << 24;

#if defined(__SSE2__)
// The weights of the blends below in their vector lanes, by fraction: the
// horizontal ones (256 - fx) in the lanes of the left pixel of a pair and
// fx in those of the right; the vertical ones (256 - fy) and fy in every
// lane.
struct LaneWeights {
    alignas(16) int16_t horizontal[256][8];
    alignas(16) int16_t vertical[256][2][8];

    constexpr LaneWeights() : horizontal(), vertical()
    {
        for (int f = 0; f < 256; ++f) {
            for (int k = 0; k < 8; ++k) {
                horizontal[f][k] = static_cast<int16_t>(k < 4 ? 256 - f : f);
                vertical[f][0][k] = static_cast<int16_t>(256 - f);
                vertical[f][1][k] = static_cast<int16_t>(f);
            }
        }
    }
};
constexpr LaneWeights kLaneWeights{};

__m128i Lanes(const int16_t* w) { return _mm_load_si128(reinterpret_cast<const __m128i*>(w)); }

// The vertical blends (256 - fy) p + fy q of a pair of 4-byte pixels at p0
// (the pixel and its right neighbour) and of the pair below it at p1, at
// most 65280 a lane, with the weights w0 = 256 - fy and w1 = fy.
__m128i VerticalPair(const uint8_t* p0, const uint8_t* p1, __m128i w0, __m128i w1)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0)), zero);
    const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p1)), zero);
    return _mm_add_epi16(_mm_mullo_epi16(a, w0), _mm_mullo_epi16(b, w1));
}

// (256 - fx) h0 + fx h1 + 32768, shifted down by 16, of the pair of vertical
// blends h (h0 in the low four lanes): four 32-bit lanes of at most 255.
__m128i HorizontalOf(__m128i h, uint32_t fx)
{
    const __m128i w = Lanes(kLaneWeights.horizontal[fx]);
    const __m128i lo = _mm_mullo_epi16(h, w), hi = _mm_mulhi_epu16(h, w);
    const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi)),
                                      _mm_set1_epi32(32768));
    return _mm_srli_epi32(sum, 16);
}

// Two pixels' lanes of HorizontalOf stored as bytes into two records.
void StoreTwo(__m128i first, __m128i second, DeviceColor* out)
{
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(first, second), _mm_setzero_si128());
    const int64_t both = _mm_cvtsi128_si64(bytes);
    std::memcpy(out[0].Data(), &both, 4);
    std::memcpy(out[1].Data(), reinterpret_cast<const uint8_t*>(&both) + 4, 4);
}

void StoreOne(__m128i lanes, DeviceColor* out)
{
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(lanes, lanes), _mm_setzero_si128());
    const int32_t v = _mm_cvtsi128_si32(bytes);
    std::memcpy(out->Data(), &v, 4);
}

#if defined(__x86_64__)
// The rounded bilinear blends of the bytes x, y (of row 0: (256 - fx) x +
// fx y, at most 65280, by the weights w0, w1) and z, t (of row 1) in
// sixteen 16-bit lanes, weighted by v0 and v1 in 32 bits and packed back
// to 16 bits, as BilinearPair4 takes them.
__attribute__((target("avx2"))) inline __m256i BlendLanesAvx2(__m256i x, __m256i y, __m256i z, __m256i t, __m256i w0,
                                                              __m256i w1, __m256i v0, __m256i v1)
{
    const __m256i half = _mm256_set1_epi32(32768);
    const __m256i h0 = _mm256_add_epi16(_mm256_mullo_epi16(x, w0), _mm256_mullo_epi16(y, w1));
    const __m256i h1 = _mm256_add_epi16(_mm256_mullo_epi16(z, w0), _mm256_mullo_epi16(t, w1));
    const __m256i l0 = _mm256_mullo_epi16(h0, v0), u0 = _mm256_mulhi_epu16(h0, v0);
    const __m256i l1 = _mm256_mullo_epi16(h1, v1), u1 = _mm256_mulhi_epu16(h1, v1);
    const __m256i lo =
        _mm256_add_epi32(_mm256_add_epi32(_mm256_unpacklo_epi16(l0, u0), _mm256_unpacklo_epi16(l1, u1)), half);
    const __m256i hi =
        _mm256_add_epi32(_mm256_add_epi32(_mm256_unpackhi_epi16(l0, u0), _mm256_unpackhi_epi16(l1, u1)), half);
    return _mm256_packs_epi32(_mm256_srli_epi32(lo, 16), _mm256_srli_epi32(hi, 16));
}

// n samples of a row along the tile's rows, one pixel apart from column x0
// and all of the weights fx and fy, eight at a time; the number done (the
// last few, fewer than eight, are left).
__attribute__((target("avx2"))) int64_t SameWeightsAvx2(const uint8_t* r0, const uint8_t* r1, int64_t x0, uint32_t fx,
                                                        uint32_t fy, int64_t n, DeviceColor* out)
{
    const uint8_t* p0 = r0 + x0 * 4;
    const uint8_t* p1 = r1 + x0 * 4;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i w0 = _mm256_set1_epi16(static_cast<int16_t>(256 - fx));
    const __m256i w1 = _mm256_set1_epi16(static_cast<int16_t>(fx));
    const __m256i v0 = _mm256_set1_epi16(static_cast<int16_t>(256 - fy));
    const __m256i v1 = _mm256_set1_epi16(static_cast<int16_t>(fy));
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p0 + i * 4));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p0 + i * 4 + 4));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p1 + i * 4));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p1 + i * 4 + 4));
        // The unpacks and packs work within 128-bit halves, each of four
        // pixels in order: the pixels come out in order.
        const __m256i lo = BlendLanesAvx2(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero),
                                          _mm256_unpacklo_epi8(c, zero), _mm256_unpacklo_epi8(d, zero), w0, w1, v0, v1);
        const __m256i hi = BlendLanesAvx2(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero),
                                          _mm256_unpackhi_epi8(c, zero), _mm256_unpackhi_epi8(d, zero), w0, w1, v0, v1);
        const __m256i pixels = _mm256_packus_epi16(lo, hi);
        const int64_t q[4] = {_mm256_extract_epi64(pixels, 0), _mm256_extract_epi64(pixels, 1),
                              _mm256_extract_epi64(pixels, 2), _mm256_extract_epi64(pixels, 3)};
        for (int k = 0; k < 4; ++k) {
            std::memcpy(out[i + 2 * k].Data(), &q[k], 4);
            std::memcpy(out[i + 2 * k + 1].Data(), reinterpret_cast<const uint8_t*>(&q[k]) + 4, 4);
        }
    }
    return i;
}

// The bilinear blends of two samples, one in each half: the pair of
// pixels p0 (unpacked to 16 bits) and the pair below it p1, by the
// fractions fx and fy of each half, found in every 16-bit lane of it, as
// VerticalPair and HorizontalOf blend them: 32-bit lanes of at most 255.
__attribute__((target("avx2"))) inline __m256i TurnedBlendAvx2(__m256i p0, __m256i p1, __m256i fx, __m256i fy)
{
    const __m256i full = _mm256_set1_epi16(256);
    const __m256i h = _mm256_add_epi16(_mm256_mullo_epi16(p0, _mm256_sub_epi16(full, fy)), _mm256_mullo_epi16(p1, fy));
    // (256 - fx) in the lanes of the left pixel, fx in those of the right.
    const __m256i w = _mm256_blend_epi16(_mm256_sub_epi16(full, fx), fx, 0xF0);
    const __m256i lo = _mm256_mullo_epi16(h, w), hi = _mm256_mulhi_epu16(h, w);
    const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(_mm256_unpacklo_epi16(lo, hi), _mm256_unpackhi_epi16(lo, hi)),
                                         _mm256_set1_epi32(32768));
    return _mm256_srli_epi32(sum, 16);
}

// n samples of a turned row of 4-byte pixels (as SampleTurnedRun), four at
// a time: each pair of pixels read in one load, two samples blended in
// each vector, with the weights and rounding of VerticalPair and
// HorizontalOf. The number done (the last few, fewer than four, are
// left). Wrap: a sample may lie on the last row, whose next is row 0.
template <bool Wrap>
__attribute__((target("avx2"))) int64_t TurnedLoopAvx2(const uint8_t* pixels, int64_t stride, int64_t rows, int64_t u,
                                                       int64_t v, int64_t step_u, int64_t step_v, int64_t n,
                                                       DeviceColor* out)
{
    const __m256i zero = _mm256_setzero_si256();
    // The four samples' positions in 64-bit lanes, beside the scalar ones
    // that address their pixels: the weights come from their fraction
    // bytes (byte 3 of a lane), spread over the 16-bit lanes of a half,
    // that of lane 0 or 2 (even samples) or of lane 1 or 3 (odd ones).
    __m256i lanes_u = _mm256_add_epi64(_mm256_set1_epi64x(u), _mm256_setr_epi64x(0, step_u, 2 * step_u, 3 * step_u));
    __m256i lanes_v = _mm256_add_epi64(_mm256_set1_epi64x(v), _mm256_setr_epi64x(0, step_v, 2 * step_v, 3 * step_v));
    const __m256i four_u = _mm256_set1_epi64x(4 * step_u), four_v = _mm256_set1_epi64x(4 * step_v);
    const __m256i even_fraction = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 3, -1, 3, -1, 3, -1, 3, -1, 3, -1, 3, -1,
                                                   3, -1, 3, -1, 3, -1, 3, -1, 3, -1, 3, -1);
    const __m256i odd_fraction = _mm256_add_epi8(even_fraction, _mm256_set1_epi8(8));
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        // The pairs are read by scalar loads and put together afterwards:
        // where they miss the cache this keeps more of them in flight than
        // loads into vector registers do (several times faster on a window
        // larger than the cache). A sample of four
        // equal pixels is that pixel, whatever its weights (they add up to
        // 65,536, and the blend rounds to it): `differ` finds whether all
        // four samples are, as over a cell's flat areas.
        uint64_t top[4], bottom[4];
        uint64_t differ = 0;
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            const int64_t at_u = u + k * step_u, at_v = v + k * step_v;
            const int64_t y0 = at_v >> 32;
            const uint8_t* p0 = pixels + y0 * stride + (at_u >> 32) * 4;
            const uint8_t* p1 = Wrap && y0 + 1 == rows ? p0 - y0 * stride : p0 + stride;
            std::memcpy(&top[k], p0, 8);
            std::memcpy(&bottom[k], p1, 8);
            differ |= (top[k] ^ bottom[k]) | (top[k] ^ ((top[k] << 32) | (top[k] >> 32)));
        }
        u += 4 * step_u;
        v += 4 * step_v;
        const __m256i at_u = lanes_u, at_v = lanes_v;
        lanes_u = _mm256_add_epi64(lanes_u, four_u);
        lanes_v = _mm256_add_epi64(lanes_v, four_v);
        if (differ == 0) {
            // Copied, without waiting for the pairs to be put together.
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
                std::memcpy(out[i + k].Data(), &top[k], 4);
            continue;
        }
        const __m256i t = _mm256_setr_epi64x(static_cast<int64_t>(top[0]), static_cast<int64_t>(top[1]),
                                             static_cast<int64_t>(top[2]), static_cast<int64_t>(top[3]));
        const __m256i b = _mm256_setr_epi64x(static_cast<int64_t>(bottom[0]), static_cast<int64_t>(bottom[1]),
                                             static_cast<int64_t>(bottom[2]), static_cast<int64_t>(bottom[3]));
        const __m256i fx_even = _mm256_shuffle_epi8(at_u, even_fraction);
        const __m256i fx_odd = _mm256_shuffle_epi8(at_u, odd_fraction);
        const __m256i fy_even = _mm256_shuffle_epi8(at_v, even_fraction);
        const __m256i fy_odd = _mm256_shuffle_epi8(at_v, odd_fraction);
        // Samples 0 and 2 in the low unpacks' halves, 1 and 3 in the high
        // ones'.
        const __m256i even =
            TurnedBlendAvx2(_mm256_unpacklo_epi8(t, zero), _mm256_unpacklo_epi8(b, zero), fx_even, fy_even);
        const __m256i odd = TurnedBlendAvx2(_mm256_unpackhi_epi8(t, zero), _mm256_unpackhi_epi8(b, zero), fx_odd, fy_odd);
        // Halves of [0, 1] and [2, 3], packed to bytes in order.
        const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(even, odd), zero);
        const int64_t q[2] = {_mm256_extract_epi64(bytes, 0), _mm256_extract_epi64(bytes, 2)};
        for (int k = 0; k < 2; ++k) {
            std::memcpy(out[i + 2 * k].Data(), &q[k], 4);
            std::memcpy(out[i + 2 * k + 1].Data(), reinterpret_cast<const uint8_t*>(&q[k]) + 4, 4);
        }
    }
    return i;
}

// TurnedLoopAvx2, without the test for the last row where no sample of the
// run lies on it (as in every window, and in most runs of a tile).
__attribute__((target("avx2"))) int64_t TurnedAvx2(const uint8_t* pixels, int64_t stride, int64_t rows, int64_t u,
                                                   int64_t v, int64_t step_u, int64_t step_v, int64_t n,
                                                   DeviceColor* out)
{
    if (n < 4)
        return 0;
    // The rows of a run go one way: its first and last samples' are the
    // lowest and highest.
    const int64_t first = v >> 32, last = (v + (n - 1) * step_v) >> 32;
    if (std::max(first, last) + 1 < rows)
        return TurnedLoopAvx2<false>(pixels, stride, rows, u, v, step_u, step_v, n, out);
    return TurnedLoopAvx2<true>(pixels, stride, rows, u, v, step_u, step_v, n, out);
}
#endif
#endif

// How many samples from one at position u, each `step` on, fall on the
// centres of neighbouring pixels (within 1/256 of a pixel, weight 0) of
// one row: at most `most`.
int64_t OnCentres(int64_t u, int64_t step, int64_t most)
{
    const int64_t drift = step - kTileFixedOne;
    const int64_t f = u & (kTileFixedOne - 1);
    if (f >= kWeightStep || drift <= -kWeightStep || drift >= kWeightStep)
        return 0;
    // Samples k with 0 <= f + k drift < 2^24.
    return SamplesWithin(f, drift, 0, kWeightStep, most);
}

} // namespace

void Bilinear(const uint8_t* p00, const uint8_t* p10, const uint8_t* p01, const uint8_t* p11, uint32_t fx,
              uint32_t fy, int32_t bytes, uint8_t* out)
{
    const uint32_t w00 = (256 - fx) * (256 - fy);
    const uint32_t w10 = fx * (256 - fy);
    const uint32_t w01 = (256 - fx) * fy;
    const uint32_t w11 = fx * fy;
    for (int32_t k = 0; k < bytes; ++k)
        out[k] = static_cast<uint8_t>((p00[k] * w00 + p10[k] * w10 + p01[k] * w01 + p11[k] * w11 + 32768) >> 16);
}

TileSamplePositions::TileSamplePositions(const Common::Matrix2D& to_tile, int32_t grid_x, int32_t grid_y)
    : m_to_tile(to_tile), m_grid_y(grid_y), m_x_origin(static_cast<double>(grid_x) + 0.5),
      m_du(ToFixed(to_tile.m_a)), m_dv(ToFixed(to_tile.m_b))
{
}

void TileSamplePositions::At(int64_t x, int y, __int128& u, __int128& v) const
{
    const Common::Matrix2D& m = m_to_tile;
    const double dy = static_cast<double>(static_cast<int64_t>(y) + m_grid_y) + 0.5;
    u = ToFixed(m.m_a * m_x_origin + m.m_c * dy + m.m_h - 0.5) + static_cast<__int128>(x) * m_du;
    v = ToFixed(m.m_b * m_x_origin + m.m_d * dy + m.m_v - 0.5) + static_cast<__int128>(x) * m_dv;
}

__int128 TileSamplePositions::ToFixed(double v)
{
    constexpr double kMost = 1208925819614629174706176.0;  // 2^80
    if (!(v == v))
        return 0;
    return static_cast<__int128>(std::nearbyint(std::clamp(v, -kMost, kMost) * 4294967296.0));
}

namespace {

// n samples of a row along the tile's rows from rows r0 and r1 of 4-byte
// pixels, one by one.
void LevelPixels4(const uint8_t* r0, const uint8_t* r1, uint32_t fy, int64_t u, int64_t step, int64_t n,
                  DeviceColor* out)
{
#if defined(__SSE2__)
    const __m128i w0 = Lanes(kLaneWeights.vertical[fy][0]), w1 = Lanes(kLaneWeights.vertical[fy][1]);
    int64_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const int64_t x0 = (u >> 32) * 4, x1 = ((u + step) >> 32) * 4;
        const __m128i first = HorizontalOf(VerticalPair(r0 + x0, r1 + x0, w0, w1), static_cast<uint32_t>(u) >> 24);
        u += step;
        const __m128i second = HorizontalOf(VerticalPair(r0 + x1, r1 + x1, w0, w1), static_cast<uint32_t>(u) >> 24);
        u += step;
        StoreTwo(first, second, out + i);
    }
    if (i < n) {
        const int64_t x0 = (u >> 32) * 4;
        StoreOne(HorizontalOf(VerticalPair(r0 + x0, r1 + x0, w0, w1), static_cast<uint32_t>(u) >> 24), out + i);
    }
#else
    for (int64_t i = 0; i < n; ++i, u += step) {
        const int64_t x0 = (u >> 32) * 4;
        Bilinear(r0 + x0, r0 + x0 + 4, r1 + x0, r1 + x0 + 4, static_cast<uint32_t>(u) >> 24, fy, 4, out[i].Data());
    }
#endif
}

} // namespace

void SampleLevelRun(const uint8_t* r0, const uint8_t* r1, int32_t bpp, uint32_t fy, int64_t u, int64_t step,
                    int64_t n, DeviceColor* out)
{
    if (fy == 0) {
        // Samples on pixel centres (a period of whole pixels along the
        // page's axes) are copied, as blended.
        for (int64_t copies; n > 0 && (copies = OnCentres(u, step, n)) > 0;) {
            const uint8_t* p = r0 + (u >> 32) * bpp;
            if (bpp == 4) {
                for (int64_t k = 0; k < copies; ++k, p += 4)
                    std::memcpy(out[k].Data(), p, 4);
            } else {
                for (int64_t k = 0; k < copies; ++k, p += bpp)
                    std::memcpy(out[k].Data(), p, static_cast<size_t>(bpp));
            }
            u += copies * step;
            n -= copies;
            out += copies;
        }
    }
    if (bpp == 4) {
#if defined(__x86_64__)
        // Samples about a pixel apart keep their horizontal weight for runs
        // of neighbouring columns, blended eight at a time.
        const int64_t drift = step - kTileFixedOne;
        constexpr int64_t kLongRuns = int64_t{1} << 20;  // 16 samples a weight on average
        if (drift > -kLongRuns && drift < kLongRuns && HasAvx2()) {
            while (n > 0) {
                const int64_t run = SamplesWithin(u & (kWeightStep - 1), drift, 0, kWeightStep, n);
                const int64_t done = SameWeightsAvx2(r0, r1, u >> 32, static_cast<uint32_t>(u) >> 24, fy, run, out);
                LevelPixels4(r0, r1, fy, u + done * step, step, run - done, out + done);
                u += run * step;
                n -= run;
                out += run;
            }
            return;
        }
#endif
        LevelPixels4(r0, r1, fy, u, step, n, out);
        return;
    }
    for (int64_t i = 0; i < n; ++i, u += step) {
        const int64_t x0 = (u >> 32) * bpp;
        Bilinear(r0 + x0, r0 + x0 + bpp, r1 + x0, r1 + x0 + bpp, static_cast<uint32_t>(u) >> 24, fy, bpp,
                 out[i].Data());
    }
}

void SampleTurnedRun(const uint8_t* pixels, int64_t stride, int64_t rows, int32_t bpp, int64_t u, int64_t v,
                     int64_t step_u, int64_t step_v, int64_t n, DeviceColor* out)
{
    const auto rows_of = [&](int64_t at, const uint8_t*& p0, const uint8_t*& p1) {
        const int64_t y0 = at >> 32;
        p0 = pixels + y0 * stride;
        p1 = y0 + 1 == rows ? pixels : p0 + stride;
    };
#if defined(__SSE2__)
    if (bpp == 4) {
#if defined(__x86_64__)
        if (HasAvx2()) {
            const int64_t done = TurnedAvx2(pixels, stride, rows, u, v, step_u, step_v, n, out);
            u += done * step_u;
            v += done * step_v;
            n -= done;
            out += done;
        }
#endif
        const auto sample = [&](int64_t at_u, int64_t at_v) {
            const uint8_t *p0, *p1;
            rows_of(at_v, p0, p1);
            const int64_t x0 = (at_u >> 32) * 4;
            const uint32_t fy = static_cast<uint32_t>(at_v) >> 24;
            const __m128i h = VerticalPair(p0 + x0, p1 + x0, Lanes(kLaneWeights.vertical[fy][0]),
                                           Lanes(kLaneWeights.vertical[fy][1]));
            return HorizontalOf(h, static_cast<uint32_t>(at_u) >> 24);
        };
        int64_t i = 0;
        for (; i + 2 <= n; i += 2) {
            const __m128i first = sample(u, v);
            const __m128i second = sample(u + step_u, v + step_v);
            u += 2 * step_u;
            v += 2 * step_v;
            StoreTwo(first, second, out + i);
        }
        if (i < n)
            StoreOne(sample(u, v), out + i);
        return;
    }
#endif
    for (int64_t i = 0; i < n; ++i, u += step_u, v += step_v) {
        const uint8_t *p0, *p1;
        rows_of(v, p0, p1);
        const int64_t x0 = (u >> 32) * bpp;
        Bilinear(p0 + x0, p0 + x0 + bpp, p1 + x0, p1 + x0 + bpp, static_cast<uint32_t>(u) >> 24,
                 static_cast<uint32_t>(v) >> 24, bpp, out[i].Data());
    }
}

} // namespace PDF
} // namespace vqz
