#include "PDF/Render/PDFAGG/TileSampling.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vqz {
namespace PDF {

namespace {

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

#endif

// How many samples from one at position u, each `step` on, fall on the
// centres of neighbouring pixels (within 1/256 of a pixel, weight 0) of
// one row: at most `most`.
int64_t OnCentres(int64_t u, int64_t step, int64_t most)
{
    constexpr int64_t kWeightStep = int64_t{1} << 24;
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
#if defined(__SSE2__)
    if (bpp == 4) {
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
        return;
    }
#endif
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
