// The reduced tile of a sheared lattice past the tile bound (ReducedTile.h):
// its choice, its period's bands, its sampling and the tiles kept.
#include "PDF/Render/PDFAGG/ReducedTile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/CheckedMath.h"
#include "PDF/Render/PDFAGG/BufferSpanGenerator.h"
#include "PDF/Render/PDFAGG/GuardBand.h"
#include "PDF/Render/PDFAGG/LayerBudget.h"
#include "PDF/Render/PDFAGG/PatternLimits.h"
#include "PDF/Render/PDFAGG/RenderPage.h"

namespace vqz {
namespace PDF {

namespace {

// A lattice whose axes meet on the grid at an angle whose sine is below
// this (45 degrees) may be painted through a reduced tile when it is past
// the tile bound: its windows would take 1 / sine times the area's pixels
// (a letter page at 2,400 dpi whose axes lie 30 to 40 degrees apart cost
// 1.5 to 2.2 times the level one through windows).
constexpr double kReducedSine = 0.7071;
// Most tile pixels of one period drawn for a reduced tile, in bands (a
// letter page of a 300-point cell at 2,400 dpi takes 100 million): 16 times
// the largest tile drawn whole, about a second's drawing.
constexpr double kMaxReducedSource = 16 * kMaxTilePixels;
// Most pixels of a reduced tile held whole, the page area of one period:
// 50 million pixels (a letter page of a 300-point cell at 2,400 dpi whose
// axes lie 30 degrees apart). A larger one is built by rows.
constexpr double kMaxReducedPixels = 3 * kMaxTilePixels;
// Most tile pixels of a band of the period drawn at once for a reduced
// tile (16 MiB in RGB): the band is held beside the reduced tile.
constexpr double kMaxReducedBand = kMaxTilePixels / 4;
// Reduced tiles kept for the next strips of a page: at most this many.
constexpr size_t kMaxKeptTiles = 8;
// The room of a reduced tile (RenderPage::ReducedRoom): the bytes of the
// rows the page draws at once, whose number --max_memory sets, and at
// least kMinReducedRoom pixels. A level lattice's windows take about as
// much beside those rows: so a sheared lattice takes about the memory of
// a level one.
constexpr double kRoomPerPageByte = 1;
constexpr double kMinReducedRoom = 2097152;
// A tile of at least this many pixels (4 MiB in RGB, more than a cache
// holds) read along turned rows, of a lattice whose axes meet at a narrow
// angle, is painted through its reduced tile, which takes sine times its
// pixels: the tile's rows read far apart leave the cache (a letter page of
// a tile of 4096 x 4096 pixels whose axes lie 20 degrees apart costs 2.5
// times the level one, and one of 2046 x 2046 pixels 3 times).
constexpr double kMinTileInPlace = kMaxTilePixels / 16;
// A pixel of a reduced tile sampled from the period costs about what a
// tile pixel drawn costs, for the choice of the route.
constexpr double kSampledPerDrawn = 1;
// Rows of the period read beyond those the samples' positions reach, on
// either side, for the rounding of the positions of rows far apart.
constexpr double kSourceRowMargin = 2;

// Rows of the period in a band drawn beside a reduced tile of `reduced`
// bytes within `room` bytes (a band of tile_w + 1 pixels a row, `bpp`
// bytes each, with a row below it and an eighth to spare), at most
// tile_h; less than 1 when not even one fits.
int64_t BandRows(double room, double reduced, int32_t tile_w, int32_t tile_h, int32_t bpp)
{
    const double pixels = std::min(kMaxReducedBand, (room - reduced) / bpp / 1.125);
    return std::min<int64_t>(tile_h, static_cast<int64_t>(std::max(-1.0, std::floor(pixels / (tile_w + 1.0)))) - 1);
}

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

// Columns [0, n) of a row of a reduced tile (`out`) whose samples read rows
// y0 and y0 + 1 of `band`, blended by fy: the sample of column x at u0 + x
// du in fixed point, moved into the period (period_u), as SampleSourceRun
// samples it.
void SampleLevelRow(const BufferView& band, int64_t u0, int64_t du, int64_t period_u, int32_t y0, uint32_t fy,
                    int32_t n, int32_t bpp, uint8_t* out)
{
    const uint8_t* r0 = band.Pixel(0, y0);
    const uint8_t* r1 = r0 + band.stride;
    constexpr int64_t kChunk = 256;
    DeviceColor colours[kChunk];
    int64_t u = u0;
    for (int64_t x = 0; x < n;) {
        // Samples up to the period's end (its pairs within the band, whose
        // last column is the next period's first), a chunk at a time.
        const int64_t run = SamplesWithin(u, du, 0, period_u, std::min<int64_t>(kChunk, n - x));
        SampleLevelRun(r0, r1, bpp, fy, u, du, run, colours);
        uint8_t* o = out + x * bpp;
        if (bpp == 4) {
            for (int64_t k = 0; k < run; ++k, o += 4)
                std::memcpy(o, colours[k].Data(), 4);
        } else {
            for (int64_t k = 0; k < run; ++k, o += bpp)
                std::memcpy(o, colours[k].Data(), static_cast<size_t>(bpp));
        }
        x += run;
        u += run * du;
        u = u >= period_u ? u - period_u : (u < 0 ? u + period_u : u);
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

bool ReducedFrame::Of(const Common::Matrix2D& g, int32_t tile_w, int32_t tile_h, double grid_w, ReducedFrame& out)
{
    const Common::Matrix2D to_tile = g.Inverse();
    if (tile_w <= 0 || tile_h <= 0 || !AllFinite(g) || !AllFinite(to_tile))
        return false;
    // The periods on the grid, and the sine of the angle between them.
    double p1x = g.m_a * tile_w, p1y = g.m_b * tile_w, p2x = g.m_c * tile_h, p2y = g.m_d * tile_h;
    const double det = std::fabs(p1x * p2y - p1y * p2x);
    if (!(det > 0) || !std::isfinite(det) || !(det < kReducedSine * std::hypot(p1x, p1y) * std::hypot(p2x, p2y)))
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
    if (std::fabs(p1y) * grid_w < 1e-9 * std::fabs(p1x))
        p1y = 0;
    // Whole pixels of the reduced tile along its first step, and across it
    // as many rows as the grid has across the step: its pixels are no larger
    // than the grid's.
    const double l1 = std::hypot(p1x, p1y);
    const double rw = std::ceil(l1), rh = std::ceil(det / l1);
    if (!(rw >= 1 && rw <= INT32_MAX) || !(rh >= 1 && rh <= INT32_MAX))
        return false;
    out.width = static_cast<int32_t>(rw);
    out.height = static_cast<int32_t>(rh);
    out.to_grid = Common::Matrix2D(p1x / rw, p1y / rw, p2x / rh, p2y / rh, g.m_h, g.m_v);
    // The tile pixels a reduced tile's pixel samples, relative to their
    // centres.
    out.to_source = to_tile.Multiply(out.to_grid);
    // A row of the tile that crosses less than half a period's rows reads
    // a band of the period (the first step is a whole number of periods
    // along the period's rows).
    out.in_rows = p1y == 0 && std::fabs(out.to_source.m_b) * rw < 0.5 * tile_h;
    return true;
}

void ReducedFrame::SourceRows(double first, double count, double& lo, double& hi) const
{
    // The samples' rows at the corners of the rows' pixel centres.
    lo = INFINITY;
    hi = -INFINITY;
    for (const double x : {0.5, width - 0.5}) {
        for (const double y : {first + 0.5, first + count - 0.5}) {
            const double v = to_source.m_b * x + to_source.m_d * y + to_source.m_v - 0.5;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    lo = std::floor(lo) - kSourceRowMargin;
    hi = std::floor(hi) + 1 + kSourceRowMargin;
}

void ReducedFrame::SampleRows(int32_t tile_w, int32_t tile_h, const BufferView& band, int64_t v_lo, int64_t v_hi,
                              int64_t first, int32_t count, uint8_t* out, int64_t stride, int32_t bpp) const
{
    const double th = tile_h, rw = width;
    const int64_t period_u = int64_t{tile_w} << 32, period_v = int64_t{tile_h} << 32;
    const int64_t du = FixedStep(TileSamplePositions::ToFixed(to_source.m_a), period_u);
    const int64_t dv = FixedStep(TileSamplePositions::ToFixed(to_source.m_b), period_v);
    // Each pixel whose sample's upper row lies in the band, blended from the
    // four tile pixels around it.
    for (int32_t i = 0; i < count; ++i) {
        const int64_t y = (first + i) % height;
        uint8_t* row = out + static_cast<int64_t>(i) * stride;
        const double cy = static_cast<double>(y) + 0.5;
        const double u_row = to_source.m_a * 0.5 + to_source.m_c * cy + to_source.m_h - 0.5;
        const double v_row = to_source.m_b * 0.5 + to_source.m_d * cy + to_source.m_v - 0.5;
        const int64_t u0 = FixedModulo(TileSamplePositions::ToFixed(u_row), period_u);
        const int64_t v0 = FixedModulo(TileSamplePositions::ToFixed(v_row), period_v);
        if (dv == 0) {
            // A row along the period's rows reads two of them throughout.
            if ((v0 >> 32) >= v_lo && (v0 >> 32) < v_hi)
                SampleLevelRow(band, u0, du, period_u, static_cast<int32_t>((v0 >> 32) - v_lo),
                               static_cast<uint32_t>(v0) >> 24, width, bpp, row);
            continue;
        }
        // The row's samples cross the band in a run of columns for each
        // period they pass through; each run, found with a row to spare on
        // either side, is tested pixel by pixel.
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
                SampleSourceRun(band, u0, du, v0, dv, period_u, period_v, v_lo, v_hi, static_cast<int32_t>(x1),
                                static_cast<int32_t>(x2), bpp, row);
        }
    }
}

double RenderPage::ReducedRoom() const
{
    const double spare = mp_budget->used < mp_budget->limit ? static_cast<double>(mp_budget->limit - mp_budget->used)
                                                             : 0.0;
    const double page = kRoomPerPageByte * static_cast<double>(mp_budget->page);
    return std::min(spare, std::max(kMinReducedRoom * m_render_components, page));
}

void RenderPage::NoteReducedHeld(uint64_t besides)
{
    uint64_t held = besides;
    for (const ReducedTileKept& kept : m_reduced_kept)
        held += kept.pixels.size();
    m_pattern_counts.reduced_held = std::max(m_pattern_counts.reduced_held, held);
}

RenderPage::TileWindow RenderPage::PeriodFrame(const TileLattice& t)
{
    const int64_t margin = static_cast<int64_t>(kFrameMargin);
    return TileWindow{-margin, -margin, static_cast<int32_t>(t.w + 1 + 2 * margin),
                      static_cast<int32_t>(t.h + 1 + 2 * margin)};
}

BufferView RenderPage::DrawPeriodRows(RenderPage& nested, const TileLattice& t, const TileWindow& window,
                                      int64_t stride)
{
    const BufferView view = ClearPatternBuffer(m_pattern_buffer.Data(), window.width, window.height, stride);
    DrawLatticeCells(nested, t, window, PeriodFrame(t), m_pattern_buffer.Data(), view);
    ++m_pattern_counts.windows;
    return view;
}

bool RenderPage::FillThroughReducedTile(RenderPage& nested, const TileLattice& t, const Rect& box,
                                        const IntRect& area, Rasterizer& ras)
{
    if (t.w <= 0 || t.h <= 0 || !(2.0 * (t.w + 1) <= kMaxTilePixels) ||
        !(static_cast<double>(t.w) * t.h <= kMaxReducedSource))
        return false;
    ReducedFrame f;
    if (!ReducedFrame::Of(t.tile_to_grid, t.w, t.h, std::max<double>(m_grid.width, m_rbuf.width()), f))
        return false;
    const int32_t bpp = m_render_components;
    const int32_t width = f.width, height = f.height;
    const Common::Matrix2D to_reduced = f.to_grid.Inverse();
    int64_t reduced_stride;
    PatternBufferBytes(width, 1, reduced_stride);
    // A tile held whole takes at most kMaxReducedPixels.
    const bool can_hold = static_cast<double>(width) * height <= kMaxReducedPixels;
    const double reduced_size = static_cast<double>(reduced_stride) * height;
    const double source_row = static_cast<double>(t.w + 1) * bpp;

    // The route, by the work it takes (in pixels drawn or sampled) for the
    // element's box on the grid, the same in every strip: the windows draw
    // the tile pixels of the box; the reduced tile, the period once and
    // its pixels, or, built a few rows at a time, for each row of it that
    // the box reads the rows of the period that it reads.
    const double box_w = box.x2 - box.x1, box_h = box.y2 - box.y1;
    const double windows = box_w * box_h * std::fabs(t.tile_to_grid.Inverse().Determinant());
    const double whole = static_cast<double>(t.w) * t.h + kSampledPerDrawn * width * height;
    const double rows_read = box_h * std::fabs(to_reduced.m_d) + 2;
    const double period_rows = std::fabs(f.to_source.m_d);
    const double in_rows = rows_read * (period_rows * (t.w + 1) + kSampledPerDrawn * width);
    // Rows of the tile for one row of the page in the least room; or else
    // the tile whole (with one band of the period beside it) in the memory
    // of the largest tile drawn whole, which a page of a level lattice
    // holds too, whatever the budget.
    const double least = kMinReducedRoom * bpp, tile_room = std::max(least, kMaxTilePixels * bpp);
    const bool whole_always = BandRows(tile_room, reduced_size, t.w, t.h, bpp) >= 1;
    const double piece_rows = std::ceil(std::fabs(to_reduced.m_d)) + 3;
    const bool rows_always =
        f.in_rows && piece_rows * reduced_stride + (piece_rows * period_rows + 2 * kSourceRowMargin + 3) * source_row <=
                         least;
    if (!whole_always && !rows_always)
        return false;
    const double work = rows_always ? std::min(can_hold ? whole : INFINITY, in_rows) : whole;
    if (!(work < windows))
        return false;
    // The cells of one period, counted before any is drawn.
    double i0, i1, j0, j1;
    CellRange(t, TileWindow{0, 0, t.w + 1, t.h + 1}, i0, i1, j0, j1);
    if (!((i1 - i0 + 1) * (j1 - j0 + 1) < kMaxPatternCells))
        return false;

    // A tile that the element reads whole is built whole when it fits the
    // room; one of fewer rows, or one that does not fit, by rows. One whose
    // rows cannot be built so is built whole beside bands of the period of
    // at most a quarter of the least room.
    const double room = ReducedRoom();
    if (!rows_always) {
        const double spare = mp_budget->used < mp_budget->limit
                                 ? static_cast<double>(mp_budget->limit - mp_budget->used)
                                 : 0.0;
        const double whole_room = std::min(spare, std::max(room, reduced_size + least / 4));
        return can_hold && FillThroughWholeReducedTile(nested, t, f, whole_room, ras);
    }
    if (can_hold && FillThroughWholeReducedTile(nested, t, f, rows_read >= height ? room : 0, ras))
        return true;
    return FillThroughReducedRows(nested, t, f, area, room, ras);
}

bool RenderPage::FillInPlaceOfTile(RenderPage& nested, const TileLattice& t, Rasterizer& ras)
{
    // A large tile read along turned rows, of a lattice of a narrow angle;
    // its reduced tile is built within the memory of the tile (a band of
    // the period beside it).
    ReducedFrame f;
    const double tile = static_cast<double>(t.w) * t.h;
    if (t.w <= 0 || t.h <= 0 || !(tile >= kMinTileInPlace) || t.tile_to_grid.m_b == 0 ||
        !ReducedFrame::Of(t.tile_to_grid, t.w, t.h, std::max<double>(m_grid.width, m_rbuf.width()), f))
        return false;
    double i0, i1, j0, j1;
    CellRange(t, TileWindow{0, 0, t.w + 1, t.h + 1}, i0, i1, j0, j1);
    if (!((i1 - i0 + 1) * (j1 - j0 + 1) < kMaxPatternCells))
        return false;
    const double spare = mp_budget->used < mp_budget->limit ? static_cast<double>(mp_budget->limit - mp_budget->used)
                                                             : 0.0;
    return FillThroughWholeReducedTile(nested, t, f, std::min(spare, tile * m_render_components), ras);
}

bool RenderPage::FillThroughWholeReducedTile(RenderPage& nested, const TileLattice& t, const ReducedFrame& f,
                                             double room, Rasterizer& ras)
{
    const int32_t bpp = m_render_components;
    const int32_t width = f.width, height = f.height;
    int64_t reduced_stride;
    const uint64_t reduced_bytes = PatternBufferBytes(width, height, reduced_stride);
    const double source_row = static_cast<double>(t.w + 1) * bpp;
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
        return k.pixels.size() == reduced_bytes && k.to_source == f.to_source && k.width == width &&
               k.height == height && k.tile_w == t.w && k.tile_h == t.h && k.components == bpp;
    };
    const auto compose = [&](ReducedTileKept& kept) {
        LayerReservation hold_reduced(*mp_budget, reduced_bytes);
        const BufferView reduced_view{kept.pixels.data(), width, height, reduced_stride, bpp - 1};
        ++m_pattern_counts.reduced;
        TileSpanGenerator gen(reduced_view, f.to_grid.Inverse(), m_grid.x, m_grid.y);
        ComposeBuffer(ras, gen);
        return true;
    };
    PatternCellSource drawn_from;
    const bool sourced = m_bands_of_page && PatternCellSource::Of(t.gs, t.fill, t.sx, t.sy, t.bbox, drawn_from);
    if (sourced) {
        for (auto k = kept_tiles.begin(); k != kept_tiles.end(); ++k) {
            if (k->sourced && same_sampling(*k) && k->source == drawn_from) {
                std::rotate(kept_tiles.begin(), k, k + 1);
                return compose(kept_tiles.front());
            }
        }
    }

    // Otherwise it is built when it fits the room beside a band of the
    // period.
    const int64_t band_h = BandRows(room, static_cast<double>(reduced_bytes), t.w, t.h, bpp);
    if (band_h < 1)
        return false;

    // The source: one period of tile pixels, in bands of rows each drawn
    // once, with a column and a row beyond them (the next period's first)
    // for the samples between the last and the first.
    const int64_t bands = (t.h + band_h - 1) / band_h;
    const auto band_window = [&](int64_t k) {
        const int64_t v0 = k * band_h;
        return TileWindow{0, v0, t.w + 1, static_cast<int32_t>(std::min<int64_t>(band_h, t.h - v0) + 1)};
    };
    const bool check_last =
        !sourced && !kept_tiles.empty() && same_sampling(kept_tiles.front()) && kept_tiles.front().band_h == band_h;
    if (!check_last) {
        // A new tile, first in line; the tiles used least recently go while
        // those kept would pass the room beside the band.
        const double bound = room - static_cast<double>(band_h + 1) * source_row;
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
    {
        LayerReservation hold(*mp_budget, Common::CheckedAdd(bytes, reduced_bytes));
        m_pattern_buffer.Resize(static_cast<uint32_t>(bytes));
        NoteReducedHeld(bytes + (check_last ? 0 : reduced_bytes));
        uint64_t hash = kHashSeed;
        if (check_last) {
            for (int64_t k = 0; k < bands && !IsCancelled(); ++k)
                hash = HashPixels(DrawPeriodRows(nested, t, band_window(k), stride), hash);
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
            kept.to_source = f.to_source;
            kept.width = width;
            kept.height = height;
            kept.tile_w = t.w;
            kept.tile_h = t.h;
            kept.band_h = band_h;
            kept.components = bpp;
            hash = kHashSeed;
            for (int64_t k = 0; k < bands && !IsCancelled(); ++k) {
                const TileWindow window = band_window(k);
                const BufferView view = DrawPeriodRows(nested, t, window, stride);
                if (!sourced)
                    hash = HashPixels(view, hash);
                f.SampleRows(t.w, t.h, view, window.v0, window.v0 + window.height - 1, 0, height,
                             kept.pixels.data(), reduced_stride, bpp);
            }
            if (IsCancelled()) {
                kept_tiles.erase(kept_tiles.begin());
                return true;
            }
            kept.hash = sourced ? 0 : hash;
        }
    }
    kept.sourced = sourced;
    if (sourced)
        kept.source = std::move(drawn_from);
    return compose(kept);
}

bool RenderPage::FillThroughReducedRows(RenderPage& nested, const TileLattice& t, const ReducedFrame& f,
                                        const IntRect& area, double room, Rasterizer& ras)
{
    const int32_t bpp = m_render_components;
    int64_t reduced_stride;
    PatternBufferBytes(f.width, 1, reduced_stride);
    const double source_row = static_cast<double>(t.w + 1) * bpp;
    const Common::Matrix2D to_reduced = f.to_grid.Inverse();
    // Rows of the area in a piece, and rows of the period in a band: each
    // takes about half the room (at least one row of the page, and a band
    // of one row of the period).
    const double per_row = std::fabs(to_reduced.m_d);
    const double half = room / 2;
    const double area_h = area.y2 - area.y1;
    const int64_t piece_h = static_cast<int64_t>(
        std::clamp(std::floor((half / static_cast<double>(reduced_stride) - 3) / per_row), 1.0, std::max(1.0, area_h)));
    const int64_t band_h = static_cast<int64_t>(
        std::clamp(std::floor(std::min(kMaxReducedBand * bpp, half) / source_row) - 1, 1.0, static_cast<double>(t.h)));
    // The rows of the reduced tile a piece's samples read (as the
    // generator reads them), from `first` on.
    const TileSamplePositions positions(to_reduced, m_grid.x, m_grid.y);
    const int64_t pieces = (area.y2 - area.y1 + piece_h - 1) / piece_h;
    const auto rows_of = [&](int64_t piece, int64_t& first, int32_t& count) {
        const int64_t y1 = area.y1 + piece * piece_h, y2 = std::min<int64_t>(y1 + piece_h, area.y2);
        __int128 u, va, vb;
        positions.At(area.x1, static_cast<int>(y1), u, va);
        positions.At(area.x1, static_cast<int>(y2 - 1), u, vb);
        const int64_t lo = static_cast<int64_t>(std::min(va, vb) >> 32);
        const int64_t hi = static_cast<int64_t>(std::max(va, vb) >> 32);
        first = FixedModulo(lo, f.height);
        count = static_cast<int32_t>(std::min<int64_t>(hi - lo + 2, f.height));
    };
    // The bands of the period that rows [first, first + count) of the
    // reduced tile read: each is a window of the period's rows (and the
    // row below it), moved into the period.
    const auto bands_of = [&](int64_t first, int32_t count, std::vector<TileWindow>& bands) {
        bands.clear();
        double lo, hi;
        f.SourceRows(static_cast<double>(first), count, lo, hi);
        const double th = t.h;
        double from = lo - std::floor(lo / th) * th, rows = hi - lo + 1;
        if (rows >= th) {
            from = 0;
            rows = th;
        }
        for (double done = 0; done < rows;) {
            const double v0 = std::fmod(from + done, th);
            const double n = std::min({static_cast<double>(band_h), rows - done, th - v0});
            bands.push_back(TileWindow{0, static_cast<int64_t>(v0), t.w + 1, static_cast<int32_t>(n + 1)});
            done += n;
        }
    };
    // The cells of every band, counted before any is drawn.
    std::vector<TileWindow> bands;
    double cells = 0;
    for (int64_t piece = 0; piece < pieces; ++piece) {
        int64_t first;
        int32_t count;
        rows_of(piece, first, count);
        bands_of(first, count, bands);
        for (const TileWindow& window : bands) {
            double i0, i1, j0, j1;
            CellRange(t, window, i0, i1, j0, j1);
            cells += (i1 - i0 + 1) * (j1 - j0 + 1);
        }
    }
    if (!(cells < kMaxPatternCells))
        return false;

    const uint64_t piece_bytes = Common::CheckedMul(
        static_cast<uint64_t>(reduced_stride),
        static_cast<uint64_t>(std::min<int64_t>(std::ceil(static_cast<double>(piece_h) * per_row) + 3, f.height)));
    int64_t stride;
    const uint64_t band_bytes = PatternBufferBytes(t.w + 1, static_cast<int32_t>(band_h + 1), stride);
    // (Rows for a row of the page are held even past the room.)
    const uint64_t bytes = Common::CheckedAdd(piece_bytes, band_bytes);
    if (piece_bytes > UINT32_MAX || mp_budget->used > mp_budget->limit || bytes > mp_budget->limit - mp_budget->used)
        return false;
    LayerReservation hold(*mp_budget, bytes);
    m_reduced_rows.Resize(static_cast<uint32_t>(piece_bytes));
    m_pattern_buffer.Resize(static_cast<uint32_t>(band_bytes));
    NoteReducedHeld(bytes);
    const auto draw = [&](int64_t piece) {
        int64_t first;
        int32_t count;
        rows_of(piece, first, count);
        uint8_t* rows = m_reduced_rows.Data();
        std::memset(rows, 0, static_cast<size_t>(reduced_stride) * static_cast<size_t>(count));
        bands_of(first, count, bands);
        for (const TileWindow& window : bands) {
            if (IsCancelled())
                break;
            const BufferView view = DrawPeriodRows(nested, t, window, stride);
            f.SampleRows(t.w, t.h, view, window.v0, window.v0 + window.height - 1, first, count, rows,
                         reduced_stride, bpp);
        }
        ++m_pattern_counts.pieces;
        return TileRowsSpanGenerator::Rows{BufferView{rows, f.width, count, reduced_stride, bpp - 1},
                                           static_cast<int32_t>(first)};
    };
    ++m_pattern_counts.reduced;
    TileRowsSpanGenerator gen(to_reduced, m_grid.x, m_grid.y, f.height, area, piece_h, draw);
    ComposeBuffer(ras, gen);
    return true;
}

} // namespace PDF
} // namespace vqz
