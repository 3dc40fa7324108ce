// Bilinear sampling of a pattern's tile pixels along rows of the page, the
// arithmetic shared by TileSpanGenerator and WindowSpanGenerator.
//
// The sample of device pixel (x, y) lies at (u, v) in tile pixels, an affine
// function of x along a row. Positions are kept in fixed point with 32
// fractional bits: a row's start is worked out once from doubles (the same
// for every strip of the page: it depends on y alone), and each column after
// it adds an exact integer step, so that the sample of a pixel is the same
// whichever column a span starts at. The bilinear weights are the top eight
// bits of the fractions, as they were in floating point, and the blend
// rounds as the floating-point one did: a tile read this way gives the bytes
// of the one read in doubles, but where a position lies within a few
// billionths of a pixel of a weight's step.
//
// The samplers below take stretches of a row whose samples all read pairs
// of neighbouring pixels inside the buffer, so that their loops test
// nothing; the generators cut rows into such stretches. A stretch along the
// tile's rows copies samples that fall on pixel centres (a period of whole
// pixels), and blends those about a pixel apart, which keep one horizontal
// weight for many pixels, eight at a time where the processor has AVX2. A
// turned stretch with AVX2 copies four samples at a time where each reads
// four equal pixels (the blend of equal pixels is that pixel).
#pragma once

#include "Common/Matrix2D.h"
#include "PDF/Render/PDFAGG/DeviceColor.h"

#include <algorithm>
#include <cstdint>

namespace vqz {
namespace PDF {

// Most rows of the page drawn together from a turned tile or window, a few
// hundred columns at a time (see SpanRenderer). Taller blocks read each
// window while it is in the cache more often; what a block holds is a
// span or two a row for the inside of a shape.
constexpr int kTurnedBlockRows = 1024;

// One tile pixel in fixed point.
constexpr int64_t kTileFixedOne = int64_t{1} << 32;

// The pixels p00 (x0, y0), p10 (x1, y0), p01 (x0, y1) and p11 (x1, y1)
// blended by the fractions fx and fy (of 256) into `out`: `bytes` bytes a
// pixel, colours and alpha, rounded to the nearest.
void Bilinear(const uint8_t* p00, const uint8_t* p10, const uint8_t* p01, const uint8_t* p11, uint32_t fx,
              uint32_t fy, int32_t bytes, uint8_t* out);

// Where the samples of the rows of the page lie in tile pixels.
class TileSamplePositions {
public:
    // `to_tile` maps pixels of the page's grid into tile pixels; device pixel
    // (x, y) is grid pixel (x + grid_x, y + grid_y), sampled at its centre,
    // and the sample is placed relative to the centres of the tile's pixels.
    TileSamplePositions(const Common::Matrix2D& to_tile, int32_t grid_x, int32_t grid_y);

    // The fixed-point position of the sample of column x of row y.
    void At(int64_t x, int y, __int128& u, __int128& v) const;
    // What the position moves by from one column to the next.
    __int128 StepU() const { return m_du; }
    __int128 StepV() const { return m_dv; }

    // v in fixed point, rounded to the nearest; a non-number is 0, and
    // values beyond 2^80 pixels, where no sample means anything, are held
    // there.
    static __int128 ToFixed(double v);

private:
    Common::Matrix2D m_to_tile;
    int32_t m_grid_y;
    double m_x_origin;
    __int128 m_du;
    __int128 m_dv;
};

// x modulo m (m > 0), in [0, m).
inline int64_t FixedModulo(__int128 x, int64_t m)
{
    const __int128 r = x % m;
    return static_cast<int64_t>(r < 0 ? r + m : r);
}

// A step modulo a period m (m > 0), in (-m / 2, m / 2]: the shortest way to
// the same place of the next period.
inline int64_t FixedStep(__int128 step, int64_t m)
{
    const int64_t r = FixedModulo(step, m);
    return r > m / 2 ? r - m : r;
}

// How many samples from position p, each `step` on, stay within [lo, hi)
// (p among them, so at least 1), at most `most`.
inline int64_t SamplesWithin(int64_t p, int64_t step, int64_t lo, int64_t hi, int64_t most)
{
    if (step > 0)
        return std::min(most, (hi - 1 - p) / step + 1);
    if (step < 0)
        return std::min(most, (p - lo) / -step + 1);
    return most;
}

// n samples of a row of the page that runs along the tile's rows: from
// position u (fixed point, column 0 at r0), each `step` on, blended from
// the rows r0 and r1 (`bpp` bytes a pixel) by the vertical fraction fy.
// Every sample's column x0 and the one after it lie in the rows: the pair
// x0, x0 + 1 is read.
void SampleLevelRun(const uint8_t* r0, const uint8_t* r1, int32_t bpp, uint32_t fy, int64_t u, int64_t step,
                    int64_t n, DeviceColor* out);

// n samples of a turned row: from position (u, v) (fixed point, from the
// pixel (0, 0) of `pixels`, rows `stride` bytes apart), each (step_u,
// step_v) on. Every sample's column and the one after it lie in the
// buffer, and its row y0 in [0, rows): the row after y0 is y0 + 1, or row 0
// after the last one (a tile's rows wrap around; the samples of a window,
// whose rows are `rows`, never lie on its last one).
void SampleTurnedRun(const uint8_t* pixels, int64_t stride, int64_t rows, int32_t bpp, int64_t u, int64_t v,
                     int64_t step_u, int64_t step_v, int64_t n, DeviceColor* out);

} // namespace PDF
} // namespace vqz
