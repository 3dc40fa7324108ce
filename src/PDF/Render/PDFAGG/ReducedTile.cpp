// The reduced tile of a sheared lattice past the tile bound (ReducedTile.h):
// its choice, its period's bands, its sampling and the tiles kept.
#include "PDF/Render/PDFAGG/ReducedTile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "PDF/Render/PDFAGG/BufferSpanGenerator.h"
#include "PDF/Render/PDFAGG/GuardBand.h"
#include "PDF/Render/PDFAGG/LayerBudget.h"
#include "PDF/Render/PDFAGG/PatternLimits.h"
#include "PDF/Render/PDFAGG/RenderPage.h"

namespace vqz {
namespace PDF {

namespace {

// A lattice whose axes meet on the grid at an angle whose sine is below
// this (30 degrees) is painted through a reduced tile when it is past the
// tile bound: its windows would take 1 / sine times the area's pixels, and
// cost up to twice those of a level lattice.
constexpr double kReducedSine = 0.5;
// Most tile pixels of one period drawn for a reduced tile, in bands, once
// a page for each pattern and colour (a letter page of a 300-point cell at
// 2,400 dpi takes 100 million): 8 times the largest tile drawn whole.
constexpr double kMaxReducedSource = 8 * kMaxTilePixels;
// Most pixels of a reduced tile, held while the page is drawn: the page
// area of one period (50 million pixels for that letter page at the widest
// angle that takes a reduced tile).
constexpr double kMaxReducedPixels = 3 * kMaxTilePixels;
// Most tile pixels of a band of the period drawn at once for a reduced
// tile (16 MiB in RGB): the band is held beside the reduced tile.
constexpr double kMaxReducedBand = kMaxTilePixels / 4;
// Reduced tiles kept for the next strips of a page: at most this many, of
// at most this many pixels in all (beside what the budget has left).
constexpr size_t kMaxKeptTiles = 8;
constexpr double kMaxKeptReduced = 4 * kMaxTilePixels;

// Columns [x1, x2) of a row of a reduced tile (`out`), sampled from a band
// of a period's tile pixels (`band`, its first row at v_lo): those pixels
// whose sample's upper row lies in [v_lo, v_hi). The sample of column x
// lies at (u0 + x du, v0 + x dv) in fixed point, moved into the period
// (period_u x period_v, in fixed point): worked out exactly, the same
// whichever run of columns it falls in.
template <int32_t kBytes>
void SampleSourceRunOf(const BufferView& band, int64_t u0, int64_t du, int64_t v0, int64_t dv, int64_t period_u,
                       int64_t period_v, int64_t v_lo, int64_t v_hi, int32_t x1, int32_t x2, int32_t bytes,
                       uint8_t* out)
{
    const int32_t bpp = kBytes > 0 ? kBytes : bytes;
    int64_t u = FixedModulo(static_cast<__int128>(u0) + static_cast<__int128>(x1) * du, period_u);
    int64_t v = FixedModulo(static_cast<__int128>(v0) + static_cast<__int128>(x1) * dv, period_v);
    for (int32_t x = x1; x < x2; ++x) {
        const int64_t row = v >> 32;
        if (row >= v_lo && row < v_hi) {
            const int32_t px = static_cast<int32_t>(u >> 32), py = static_cast<int32_t>(row - v_lo);
            const uint32_t fx = static_cast<uint32_t>(u) >> 24, fy = static_cast<uint32_t>(v) >> 24;
            const uint8_t* p00 = band.Pixel(px, py);
            const uint8_t* p01 = p00 + band.stride;
            const uint8_t* p10 = p00 + bpp;
            const uint8_t* p11 = p01 + bpp;
            // As Bilinear blends them.
            const uint32_t w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy);
            const uint32_t w01 = (256 - fx) * fy, w11 = fx * fy;
            uint8_t* o = out + static_cast<int64_t>(x) * bpp;
            for (int32_t k = 0; k < bpp; ++k)
                o[k] = static_cast<uint8_t>((p00[k] * w00 + p10[k] * w10 + p01[k] * w01 + p11[k] * w11 + 32768) >> 16);
        }
        u += du;
        u = u >= period_u ? u - period_u : (u < 0 ? u + period_u : u);
        v += dv;
        v = v >= period_v ? v - period_v : (v < 0 ? v + period_v : v);
    }
}

void SampleSourceRun(const BufferView& band, int64_t u0, int64_t du, int64_t v0, int64_t dv, int64_t period_u,
                     int64_t period_v, int64_t v_lo, int64_t v_hi, int32_t x1, int32_t x2, int32_t bpp, uint8_t* out)
{
    switch (bpp) {
    case 2:
        return SampleSourceRunOf<2>(band, u0, du, v0, dv, period_u, period_v, v_lo, v_hi, x1, x2, bpp, out);
    case 4:
        return SampleSourceRunOf<4>(band, u0, du, v0, dv, period_u, period_v, v_lo, v_hi, x1, x2, bpp, out);
    case 5:
        return SampleSourceRunOf<5>(band, u0, du, v0, dv, period_u, period_v, v_lo, v_hi, x1, x2, bpp, out);
    default:
        return SampleSourceRunOf<0>(band, u0, du, v0, dv, period_u, period_v, v_lo, v_hi, x1, x2, bpp, out);
    }
}

// A hash of the pixels of a buffer (its rows' bytes, not the padding
// after them), going on from `hash`: eight lanes of xor, multiply and
// rotate, mixed into one at the end.
constexpr uint64_t kHashSeed = 0x9e3779b97f4a7c15ull;
uint64_t HashPixels(const BufferView& view, uint64_t hash)
{
    constexpr uint64_t kOdd = 0x87c37b91114253d5ull;
    const auto mix = [](uint64_t lane, uint64_t word) {
        lane = (lane ^ word) * kOdd;
        return (lane << 29) | (lane >> 35);
    };
    const size_t row_bytes = static_cast<size_t>(view.width) * static_cast<size_t>(view.BytesPerPixel());
    uint64_t lanes[8];
    for (int k = 0; k < 8; ++k)
        lanes[k] = hash + static_cast<uint64_t>(k) * kHashSeed;
    for (int32_t y = 0; y < view.height; ++y) {
        const uint8_t* row = view.first_row + static_cast<int64_t>(y) * view.stride;
        size_t i = 0;
        for (; i + 64 <= row_bytes; i += 64) {
            for (int k = 0; k < 8; ++k) {
                uint64_t word;
                std::memcpy(&word, row + i + 8 * k, 8);
                lanes[k] = mix(lanes[k], word);
            }
        }
        for (; i < row_bytes; ++i)
            lanes[i % 8] = mix(lanes[i % 8], row[i] + 0x100ull * (i + 1));
        lanes[0] = mix(lanes[0], static_cast<uint64_t>(y) + 1);
    }
    uint64_t h = static_cast<uint64_t>(view.width) * kHashSeed ^ static_cast<uint64_t>(view.height);
    for (const uint64_t lane : lanes)
        h = mix(mix(h, lane), h >> 31);
    return h;
}

} // namespace

bool RenderPage::FillThroughReducedTile(RenderPage& nested, const TileLattice& t, Rasterizer& ras)
{
    if (t.w <= 0 || t.h <= 0)
        return false;
    const Common::Matrix2D& g = t.tile_to_grid;
    const Common::Matrix2D to_tile = g.Inverse();
    if (!AllFinite(g) || !AllFinite(to_tile))
        return false;
    // The periods on the grid, and the sine of the angle between them.
    double p1x = g.m_a * t.w, p1y = g.m_b * t.w, p2x = g.m_c * t.h, p2y = g.m_d * t.h;
    const double det = std::fabs(p1x * p2y - p1y * p2x);
    if (!(det > 0) || !std::isfinite(det) || !(det < kReducedSine * std::hypot(p1x, p1y) * std::hypot(p2x, p2y)))
        return false;
    const double source = static_cast<double>(t.w) * t.h;
    if (!(source <= kMaxReducedSource) || !(2.0 * (t.w + 1) <= kMaxTilePixels))
        return false;
    // The two shortest independent steps of the lattice (a Lagrange-Gauss
    // reduction: take the nearest whole multiple of the shorter from the
    // longer until neither shortens), whose parallelogram is no longer
    // than it is wide: its area is that of the period, sine times the tile
    // pixels of one.
    for (int k = 0; k < 128; ++k) {
        if (p1x * p1x + p1y * p1y > p2x * p2x + p2y * p2y) {
            std::swap(p1x, p2x);
            std::swap(p1y, p2y);
        }
        const double mu = std::round((p1x * p2x + p1y * p2y) / (p1x * p1x + p1y * p1y));
        if (mu == 0 || !std::isfinite(mu))
            break;
        p2x -= mu * p1x;
        p2y -= mu * p1y;
    }
    // The reduced tile's rows run along the short step nearest the grid's
    // rows (one of the two, their sum or their difference), its columns
    // along one of the two that makes a basis with it: a page row reads few
    // rows of it, and one alone when a step runs along the page's rows.
    {
        const double cand[4][2] = {{p1x, p1y}, {p2x, p2y}, {p1x + p2x, p1y + p2y}, {p1x - p2x, p1y - p2y}};
        int best = 0;
        for (int k = 1; k < 4; ++k)
            if (std::fabs(cand[k][1]) * std::hypot(cand[best][0], cand[best][1]) <
                std::fabs(cand[best][1]) * std::hypot(cand[k][0], cand[k][1]))
                best = k;
        if (best == 1) {
            std::swap(p1x, p2x);
            std::swap(p1y, p2y);
        } else if (best > 1) {
            p1x = cand[best][0];
            p1y = cand[best][1];
        }
    }
    if (p1x < 0) {
        p1x = -p1x;
        p1y = -p1y;
    }
    if (p1x * p2y - p1y * p2x < 0) {
        p2x = -p2x;
        p2y = -p2y;
    }
    // A first step within a billionth of a pixel of the grid's rows over
    // the whole grid runs along them (rounding errors of a level axis): the
    // grid's rows are then sampled along the reduced tile's rows.
    const double grid_w = std::max<double>(m_grid.width, m_rbuf.width());
    if (std::fabs(p1y) * grid_w < 1e-9 * std::fabs(p1x))
        p1y = 0;
    // Whole pixels of the reduced tile along its first step, and across it
    // as many rows as the grid has across the step: its pixels are no larger
    // than the grid's.
    const double l1 = std::hypot(p1x, p1y);
    const double rw = std::ceil(l1), rh = std::ceil(det / l1);
    if (!(rw * rh <= kMaxReducedPixels) || !(rw >= 1) || !(rh >= 1))
        return false;
    const int32_t width = static_cast<int32_t>(rw), height = static_cast<int32_t>(rh);
    const Common::Matrix2D reduced_to_grid(p1x / rw, p1y / rw, p2x / rh, p2y / rh, g.m_h, g.m_v);
    // The tile pixels a reduced tile's pixel samples, relative to their
    // centres.
    const Common::Matrix2D to_source = to_tile.Multiply(reduced_to_grid);

    // The source: one period of tile pixels, in bands of rows each drawn
    // once, with a column and a row beyond them (the next period's first)
    // for the samples between the last and the first. Its cells are
    // counted before any is drawn.
    const double spare = mp_budget->used < mp_budget->limit ? static_cast<double>(mp_budget->limit - mp_budget->used)
                                                             : 0.0;
    int64_t reduced_stride;
    const uint64_t reduced_bytes = PatternBufferBytes(width, height, reduced_stride);
    const double band_pixels =
        std::min(kMaxReducedBand, (spare - static_cast<double>(reduced_bytes)) / m_render_components / 1.125);
    const int64_t band_h = std::min<int64_t>(t.h, static_cast<int64_t>(std::floor(band_pixels / (t.w + 1))) - 1);
    if (band_h < 1)
        return false;
    const int64_t bands = (t.h + band_h - 1) / band_h;
    const auto band_window = [&](int64_t k) {
        const int64_t v0 = k * band_h;
        return TileWindow{0, v0, t.w + 1, static_cast<int32_t>(std::min<int64_t>(band_h, t.h - v0) + 1)};
    };
    double cells = 0;
    for (int64_t k = 0; k < bands; ++k) {
        double i0, i1, j0, j1;
        CellRange(t, band_window(k), i0, i1, j0, j1);
        cells += (i1 - i0 + 1) * (j1 - j0 + 1);
    }
    if (!(cells < kMaxPatternCells))
        return false;
    const TileWindow frame{-static_cast<int64_t>(kFrameMargin), -static_cast<int64_t>(kFrameMargin),
                           static_cast<int32_t>(t.w + 1 + 2 * kFrameMargin),
                           static_cast<int32_t>(t.h + 1 + 2 * kFrameMargin)};

    // Reduced tiles are kept for the next fills, most often the same ones in
    // the next strip of the page: one is taken again when it was built by
    // the same sampling from the same tile pixels. While the page is drawn
    // band by band, tile pixels drawn from the same source are the same:
    // such a kept tile is taken at once (the page's fills of one pattern in
    // several colours keep a tile each). Otherwise the last tile kept is
    // checked: the bands are drawn and hashed first, and drawn again to be
    // sampled only when their hash is not the kept tile's (or at once, when
    // it cannot serve, being of another size or sampling).
    std::vector<ReducedTileKept>& kept_tiles = m_reduced_kept;
    const auto same_sampling = [&](const ReducedTileKept& k) {
        return k.pixels.size() == reduced_bytes && k.to_source == to_source && k.width == width &&
               k.height == height && k.tile_w == t.w && k.tile_h == t.h && k.band_h == band_h &&
               k.components == m_render_components;
    };
    PatternCellSource drawn_from;
    const bool sourced = m_bands_of_page && PatternCellSource::Of(t.gs, t.fill, t.sx, t.sy, t.bbox, drawn_from);
    LayerReservation hold_reduced(*mp_budget, reduced_bytes);
    const auto compose = [&](ReducedTileKept& kept) {
        const BufferView reduced_view{kept.pixels.data(), width, height, reduced_stride, m_render_components - 1};
        ++m_pattern_counts.reduced;
        TileSpanGenerator gen(reduced_view, reduced_to_grid.Inverse(), m_grid.x, m_grid.y);
        ComposeBuffer(ras, gen);
        return true;
    };
    if (sourced) {
        for (auto k = kept_tiles.begin(); k != kept_tiles.end(); ++k) {
            if (k->sourced && same_sampling(*k) && k->source == drawn_from) {
                std::rotate(kept_tiles.begin(), k, k + 1);
                return compose(kept_tiles.front());
            }
        }
    }
    const bool check_last = !sourced && !kept_tiles.empty() && same_sampling(kept_tiles.front());
    if (!check_last) {
        // A new tile, first in line; the tiles used least recently go while
        // those kept would pass their bound (the memory the budget has left
        // beside the page, at most kMaxKeptReduced pixels).
        const double bound = std::min(spare, kMaxKeptReduced * m_render_components);
        double held = static_cast<double>(reduced_bytes);
        size_t keep = 0;
        for (; keep < kept_tiles.size() && keep + 1 < kMaxKeptTiles; ++keep) {
            held += static_cast<double>(kept_tiles[keep].pixels.size());
            if (held > bound)
                break;
        }
        kept_tiles.resize(keep);
        kept_tiles.insert(kept_tiles.begin(), ReducedTileKept());
    }
    ReducedTileKept& kept = kept_tiles.front();
    int64_t stride;
    const uint64_t bytes = PatternBufferBytes(t.w + 1, static_cast<int32_t>(band_h + 1), stride);
    LayerReservation hold(*mp_budget, bytes);
    m_pattern_buffer.Resize(static_cast<uint32_t>(bytes));
    const int32_t bpp = m_render_components;
    const double th = t.h;
    const int64_t period_u = int64_t{t.w} << 32, period_v = int64_t{t.h} << 32;
    const int64_t du = FixedStep(TileSamplePositions::ToFixed(to_source.m_a), period_u);
    const int64_t dv = FixedStep(TileSamplePositions::ToFixed(to_source.m_b), period_v);
    const auto draw_band = [&](int64_t k) {
        const TileWindow window = band_window(k);
        const BufferView view = ClearPatternBuffer(m_pattern_buffer.Data(), window.width, window.height, stride);
        DrawLatticeCells(nested, t, window, frame, m_pattern_buffer.Data(), view, true);
        ++m_pattern_counts.windows;
        return view;
    };
    const auto sample_band = [&](int64_t k, const BufferView& view) {
        const TileWindow window = band_window(k);
        // Each pixel of the reduced tile whose sample's upper row lies in
        // the band, blended from the four tile pixels around it.
        const int64_t v_lo = window.v0, v_hi = v_lo + window.height - 1;
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* out = kept.pixels.data() + static_cast<int64_t>(y) * reduced_stride;
            const double cy = y + 0.5;
            const double u_row = to_source.m_a * 0.5 + to_source.m_c * cy + to_source.m_h - 0.5;
            const double v_row = to_source.m_b * 0.5 + to_source.m_d * cy + to_source.m_v - 0.5;
            const int64_t u0 = FixedModulo(TileSamplePositions::ToFixed(u_row), period_u);
            const int64_t v0 = FixedModulo(TileSamplePositions::ToFixed(v_row), period_v);
            // The row's samples cross the band in a run of columns for each
            // period they pass through; each run, found with a row to spare
            // on either side, is tested pixel by pixel.
            const double slope = to_source.m_b;
            const double va = v_row, vb = v_row + slope * (width - 1);
            const double n0 = std::floor(std::min(va, vb) / th) - 1, n1 = std::floor(std::max(va, vb) / th) + 1;
            for (double n = n0; n <= n1; ++n) {
                double xa = 0, xb = rw;
                if (slope != 0) {
                    xa = (static_cast<double>(v_lo) - 1 + n * th - v_row) / slope;
                    xb = (static_cast<double>(v_hi) + 1 + n * th - v_row) / slope;
                } else if (!(v_row - n * th >= static_cast<double>(v_lo) - 1 &&
                             v_row - n * th < static_cast<double>(v_hi) + 1)) {
                    continue;
                }
                const double x1 = std::clamp(std::floor(std::min(xa, xb)) - 1, 0.0, rw);
                const double x2 = std::clamp(std::ceil(std::max(xa, xb)) + 2, 0.0, rw);
                if (x2 > x1)
                    SampleSourceRun(view, u0, du, v0, dv, period_u, period_v, v_lo, v_hi, static_cast<int32_t>(x1),
                                    static_cast<int32_t>(x2), bpp, out);
            }
        }
    };
    uint64_t hash = kHashSeed;
    if (check_last) {
        for (int64_t k = 0; k < bands && !IsCancelled(); ++k)
            hash = HashPixels(draw_band(k), hash);
        if (IsCancelled())
            return true;
    }
    if (!check_last || hash != kept.hash) {
        // Forgotten first: a build cut short by a cancel or an error is
        // never taken. A tile of a known source is never checked by its
        // hash, which is not worked out for it.
        kept.hash = 0;
        kept.sourced = false;
        kept.pixels.assign(reduced_bytes, 0);
        kept.to_source = to_source;
        kept.width = width;
        kept.height = height;
        kept.tile_w = t.w;
        kept.tile_h = t.h;
        kept.band_h = band_h;
        kept.components = m_render_components;
        hash = kHashSeed;
        for (int64_t k = 0; k < bands && !IsCancelled(); ++k) {
            const BufferView view = draw_band(k);
            if (!sourced)
                hash = HashPixels(view, hash);
            sample_band(k, view);
        }
        if (IsCancelled()) {
            kept_tiles.erase(kept_tiles.begin());
            return true;
        }
        kept.hash = sourced ? 0 : hash;
    }
    kept.sourced = sourced;
    if (sourced)
        kept.source = std::move(drawn_from);
    return compose(kept);
}
} // namespace PDF
} // namespace vqz
