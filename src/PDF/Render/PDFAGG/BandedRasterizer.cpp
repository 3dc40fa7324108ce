#include "PDF/Render/PDFAGG/BandedRasterizer.h"

#include "Common/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

namespace vqz {
namespace PDF {

namespace {

constexpr int kShift = agg::poly_subpixel_shift;
constexpr int32_t kOne = agg::poly_subpixel_scale;
// Horizontal reach of a band when no clip box is set: beyond any guard band.
constexpr double kNoClipReach = 4194304.0;

int64_t Cell(double v)
{
    return static_cast<int64_t>(std::floor(v / kOne));
}

// ---- wide lines ----------------------------------------------------------------
//
// The library's cell rasterizer (rasterizer_cells_aa::line) splits a line
// 16,384 pixels wide or wider at its middle and draws the two halves, but
// then draws the whole line as well: such a line adds its cover and area
// twice. Under the even-odd rule the doubled winding empties the shape
// beside it; under the non-zero rule the pixels it crosses get up to twice
// their coverage. Pages drawn at poster sizes have such lines. So no
// line that wide reaches the library: every one is handed over as pieces
// narrower than kWideLine, cut where the library's own split would cut it
// (at its middle, rounded down, and again until each piece is narrow
// enough), so that its drawing is the library's without the doubling.
//
// The cut points depend only on the line's two ends and move with them by
// whole pixels, so a strip (the device matrix moved by whole rows) cuts a
// line where the whole page cuts it, and ReplayWindow's row pieces come
// from the same pieces that Replay hands over whole.
//
// Calls f(x, y) for each cut point of the line from (x1, y1) to (x2, y2),
// in order from its start; nothing for a line narrower than the limit.
template <class F>
void ForEachSplitPoint(int32_t x1, int32_t y1, int32_t x2, int32_t y2, F&& f)
{
    const int64_t dx = int64_t{x2} - x1;
    if (dx < BandedRasterizer::kWideLine && dx > -BandedRasterizer::kWideLine)
        return;
    const auto mx = static_cast<int32_t>((int64_t{x1} + x2) >> 1);
    const auto my = static_cast<int32_t>((int64_t{y1} + y2) >> 1);
    ForEachSplitPoint(x1, y1, mx, my, f);
    f(mx, my);
    ForEachSplitPoint(mx, my, x2, y2, f);
}

// At least the number of pieces ForEachSplitPoint cuts a line dx wide
// (24.8) into, less one.
std::atomic<int64_t> s_default_budget{0};

int64_t ExtraPieces(int64_t dx)
{
    int64_t pieces = 1;
    for (dx = std::llabs(dx); dx >= BandedRasterizer::kWideLine; dx = (dx + 1) >> 1)
        pieces *= 2;
    return pieces - 1;
}

} // namespace

std::atomic<bool> BandedRasterizer::s_direct_rectangles{true};

void BandedRasterizer::SetDefaultCellBudgetForTesting(int64_t cells)
{
    s_default_budget.store(cells, std::memory_order_relaxed);
}

int64_t BandedRasterizer::DefaultCellBudget()
{
    const int64_t cells = s_default_budget.load(std::memory_order_relaxed);
    return cells > 0 ? cells : kCellBudget;
}

// ---- the library's interface ------------------------------------------------------

void BandedRasterizer::RestoreClip()
{
    if (!m_clip_altered)
        return;
    m_clip_altered = false;
    m_base_unclipped = false;
    if (m_clipping)
        Base::clip_box(m_clip_d[0], m_clip_d[1], m_clip_d[2], m_clip_d[3]);
    else
        Base::reset_clipping();
}

void BandedRasterizer::reset()
{
    RestoreClip();
    Base::reset();
    m_path.clear();
    m_estimate_at = kUnknown;
    m_box_at = kUnknown;
    m_polygons_at = kUnknown;
    m_sorted = false;
    m_banded = false;
    m_fed = false;
    m_band_live = false;
    m_bands.clear();
    m_band = 0;
    m_has_line = false;
    m_start_dx = m_start_dy = m_cur_x = m_cur_y = 0;
    m_start_in = m_in = true;
    m_invalid = false;
    m_try_rectangle = s_direct_rectangles.load(std::memory_order_relaxed);
    m_rect = false;
}

void BandedRasterizer::reset_clipping()
{
    reset();
    m_clipping = false;
    m_base_unclipped = false;
    Base::reset_clipping();
}

void BandedRasterizer::Fold(double x, double y)
{
    FoldToGuardBand(m_cur_x, m_cur_y, x, y, [this](double fx, double fy) {
        const int32_t ix = Upscale(fx);
        const int32_t iy = Upscale(fy);
        if (m_path.empty() || m_path.back().x != ix || m_path.back().y != iy)
            Push(kLine, ix, iy);
    });
}

void BandedRasterizer::Invalidate()
{
    m_invalid = true;
    m_path.clear();
    m_has_line = false;
    m_estimate_at = kUnknown;
    m_box_at = kUnknown;
    m_polygons_at = kUnknown;
}

void BandedRasterizer::clip_box(double x1, double y1, double x2, double y2)
{
    reset();
    // Within the fixed point's reach (the shapes are folded onto the guard
    // band inside it); a side that is not a number is taken as 0.
    auto reach = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, -kFixedReach, kFixedReach); };
    x1 = reach(x1);
    y1 = reach(y1);
    x2 = reach(x2);
    y2 = reach(y2);
    m_clipping = true;
    m_base_unclipped = false;
    m_clip_d[0] = x1;
    m_clip_d[1] = y1;
    m_clip_d[2] = x2;
    m_clip_d[3] = y2;
    // Normalised as the library's clipper normalises its box.
    m_clip_x1 = std::min(Upscale(x1), Upscale(x2));
    m_clip_x2 = std::max(Upscale(x1), Upscale(x2));
    m_clip_y1 = std::min(Upscale(y1), Upscale(y2));
    m_clip_y2 = std::max(Upscale(y1), Upscale(y2));
    Base::clip_box(x1, y1, x2, y2);
}

void BandedRasterizer::Regrow()
{
    // A shape grown after its sweep: planned and handed over again.
    m_fed = false;
    m_rect = false;
    m_estimate_at = kUnknown;
    m_box_at = kUnknown;
    m_polygons_at = kUnknown;
    m_bands.clear();
}

bool BandedRasterizer::StartRectangle()
{
    // Move, three lines, optionally a line back to the start, and the close
    // (the sweep has closed the polygon).
    const size_t n = m_path.size();
    if ((n != 5 && n != 6) || m_path[0].cmd != kMove || m_path[n - 1].cmd != kClose)
        return false;
    for (size_t i = 1; i + 1 < n; ++i)
        if (m_path[i].cmd != kLine)
            return false;
    const Vertex* p = m_path.data();
    if (n == 6 && (p[4].x != p[0].x || p[4].y != p[0].y))
        return false;
    // The vertical edges: p0-p1 and p2-p3, or p1-p2 and p3-p0.
    int first;
    if (p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y)
        first = 0;
    else if (p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x)
        first = 1;
    else
        return false;
    const Vertex& a = p[first];      // first vertical edge: a to b
    const Vertex& b = p[first + 1];
    const Vertex& c = p[first + 2];  // second one: c to the next corner, at b.y back to a.y
    int32_t xa = a.x, xc = c.x, y1 = a.y, y2 = b.y;
    if (m_clipping) {
        // The library's clipper moves edges beyond the box in x onto its
        // sides and cuts them in y.
        xa = std::clamp(xa, m_clip_x1, m_clip_x2);
        xc = std::clamp(xc, m_clip_x1, m_clip_x2);
        y1 = std::clamp(y1, m_clip_y1, m_clip_y2);
        y2 = std::clamp(y2, m_clip_y1, m_clip_y2);
    }
    m_rect_x[0] = xa;
    m_rect_x[1] = xc;
    m_rect_sign = y2 > y1 ? 1 : -1;
    m_rect_y1 = std::min(y1, y2);
    m_rect_y2 = std::max(y1, y2);
    m_bounds_x1 = std::min(xa, xc) >> kShift;
    m_bounds_x2 = std::max(xa, xc) >> kShift;
    m_bounds_y1 = m_rect_y1 >> kShift;
    m_bounds_y2 = m_rect_y2 >> kShift;
    return true;
}

void BandedRasterizer::PlanRectangleRow(int h)
{
    // The cells the library stores for the two edges in this row: cover is
    // the edge's signed height in the row, area twice its offset in the
    // pixel times the cover.
    struct RowCell {
        int x, cover, area;
    };
    RowCell cells[2];
    int n = 0;
    for (int i = 0; i < 2; ++i) {
        const int32_t x = m_rect_x[i];
        const int ex = x >> kShift;
        const int cover = i == 0 ? m_rect_sign * h : -m_rect_sign * h;
        const int area = ((x - (ex << kShift)) << 1) * cover;
        if (n == 1 && cells[0].x == ex) {
            cells[0].cover += cover;
            cells[0].area += area;
        } else {
            cells[n++] = RowCell{ex, cover, area};
        }
    }
    if (n == 2 && cells[1].x < cells[0].x)
        std::swap(cells[0], cells[1]);
    // The library's sweep of the sorted cells.
    m_row_h = h;
    m_row_count = 0;
    int cover = 0;
    for (int i = 0; i < n; ++i) {
        int x = cells[i].x;
        cover += cells[i].cover;
        if (cells[i].area) {
            const unsigned alpha = Base::calculate_alpha((cover << (kShift + 1)) - cells[i].area);
            if (alpha)
                m_row[m_row_count++] = RowRun{x, 0, alpha};
            ++x;
        }
        if (i + 1 < n && cells[i + 1].x > x) {
            const unsigned alpha = Base::calculate_alpha(cover << (kShift + 1));
            if (alpha)
                m_row[m_row_count++] = RowRun{x, static_cast<unsigned>(cells[i + 1].x - x), alpha};
        }
    }
}

void BandedRasterizer::Replay()
{
    // A wide line goes over as its pieces (ForEachSplitPoint), and so does
    // a wide closing line: its points but the last are added as lines, and
    // the library's close draws the last piece. A line before the first
    // move starts where the library's clipper last was: it is left whole.
    auto line_to = [this](int32_t x, int32_t y) { Base::line_to(x, y); };
    int32_t sx = 0, sy = 0, cx = 0, cy = 0;
    bool moved = false;
    bool has_line = false;
    for (const Vertex& v : m_path) {
        if (v.cmd == kMove) {
            if (has_line && moved && m_auto_close)
                ForEachSplitPoint(cx, cy, sx, sy, line_to);
            Base::move_to(v.x, v.y);
            sx = cx = v.x;
            sy = cy = v.y;
            moved = true;
            has_line = false;
        } else if (v.cmd == kLine) {
            if (moved)
                ForEachSplitPoint(cx, cy, v.x, v.y, line_to);
            Base::line_to(v.x, v.y);
            cx = v.x;
            cy = v.y;
            has_line = true;
        } else {
            if (has_line && moved)
                ForEachSplitPoint(cx, cy, sx, sy, line_to);
            Base::close_polygon();
            cx = sx;
            cy = sy;
            has_line = false;
        }
    }
}

const BandedRasterizer::Box& BandedRasterizer::PathBox() const
{
    if (m_box_at == m_path.size())
        return m_box;
    Box b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const Vertex& v : m_path) {
        b.x1 = std::min(b.x1, v.x);
        b.y1 = std::min(b.y1, v.y);
        b.x2 = std::max(b.x2, v.x);
        b.y2 = std::max(b.y2, v.y);
    }
    m_box = b;
    m_box_at = m_path.size();
    return m_box;
}

const std::vector<BandedRasterizer::Polygon>& BandedRasterizer::Polygons() const
{
    if (m_polygons_at == m_path.size())
        return m_polygons;
    m_polygons.clear();
    for (size_t i = 0; i < m_path.size(); ++i) {
        const Vertex& v = m_path[i];
        if (i == 0 || v.cmd == kMove) {
            if (!m_polygons.empty())
                m_polygons.back().end = i;
            // Lines before the first move start where the library's pen
            // rests, as ForEachSegment takes them: at (0, 0).
            const int32_t y = v.cmd == kMove ? v.y : 0;
            m_polygons.push_back(Polygon{i, m_path.size(), std::min(y, v.y), std::max(y, v.y)});
            continue;
        }
        Polygon& p = m_polygons.back();
        p.y1 = std::min(p.y1, v.y);
        p.y2 = std::max(p.y2, v.y);
    }
    m_polygons_at = m_path.size();
    return m_polygons;
}

bool BandedRasterizer::PathColumns(int& x1, int& x2) const
{
    if (m_path.empty())
        return false;
    // The library takes its bounds from the ends of the lines it is given
    // (a line beyond a side of the clip box is folded onto that side).
    const Box& b = PathBox();
    int32_t lo = b.x1;
    int32_t hi = b.x2;
    if (m_clipping) {
        lo = std::clamp(lo, m_clip_x1, m_clip_x2);
        hi = std::clamp(hi, m_clip_x1, m_clip_x2);
    }
    x1 = lo >> kShift;
    x2 = hi >> kShift;
    return true;
}

void BandedRasterizer::Feed()
{
    RestoreClip();
    bool inside = false;
    if (m_clipping && !m_path.empty()) {
        const Box& b = PathBox();
        inside = b.x1 >= m_clip_x1 && b.x2 <= m_clip_x2 && b.y1 >= m_clip_y1 && b.y2 <= m_clip_y2;
    }
    if (m_clipping && !inside) {
        ReplayWindow(m_clip_y1, m_clip_y2);
        m_fed = true;
        return;
    }
    if (inside != m_base_unclipped) {
        // Both empty the library's cells.
        if (inside)
            Base::reset_clipping();
        else
            Base::clip_box(m_clip_d[0], m_clip_d[1], m_clip_d[2], m_clip_d[3]);
        m_base_unclipped = inside;
    } else {
        Base::reset();
    }
    Replay();
    m_fed = true;
}

void BandedRasterizer::Settle()
{
    if (m_fed || m_banded || m_rect)
        return;
    if (m_try_rectangle && StartRectangle()) {
        m_rect = true;
        return;
    }
    if (CellEstimate() > m_budget) {
        m_banded = true;
        return;
    }
    Feed();
}

void BandedRasterizer::sort()
{
    close_polygon();
    m_sorted = true;
    Settle();
    if (m_rect)
        return;
    if (!m_banded) {
        Base::sort();
        return;
    }
    if (m_bands.empty())
        StartBanding();
}

bool BandedRasterizer::rewind_scanlines()
{
    close_polygon();
    m_sorted = true;
    Settle();
    if (m_rect) {
        m_rect_row = m_bounds_y1;
        m_row_h = -1;  // the rule or the gamma table may have changed
        return m_rect_y1 < m_rect_y2;
    }
    if (!m_banded)
        return Base::rewind_scanlines();
    if (m_bands.empty())
        StartBanding();
    m_band_live = false;
    for (m_band = 0; m_band < m_bands.size(); ++m_band)
        if (BuildBand())
            return true;
    RestoreClip();
    return false;
}

bool BandedRasterizer::navigate_scanline(int y)
{
    close_polygon();
    m_sorted = true;
    Settle();
    if (m_rect) {
        if (y < m_bounds_y1 || y > m_bounds_y2 || m_rect_y1 >= m_rect_y2)
            return false;
        m_rect_row = y;
        m_row_h = -1;
        return true;
    }
    if (!m_banded)
        return Base::navigate_scanline(y);
    if (m_bands.empty())
        StartBanding();
    m_band_live = false;
    for (m_band = 0; m_band < m_bands.size(); ++m_band) {
        if (y >= m_bands[m_band].y2)
            continue;
        if (y < m_bands[m_band].y1 || !BuildBand())
            return false;
        // The pieces of the row are re-added as the row is swept.
        return m_bands[m_band].piece || Base::navigate_scanline(y);
    }
    return false;
}

void BandedRasterizer::CopyShapeKey(ShapeKey& key) const
{
    key.path.assign(m_path.begin(), m_path.end());
    key.clipping = m_clipping;
    for (int i = 0; i < 4; ++i)
        key.clip[i] = m_clip_d[i];
    key.rule = m_rule;
    key.auto_close = m_auto_close;
    key.gamma_version = m_gamma_version;
}

bool BandedRasterizer::HasShapeKey(const ShapeKey& key) const
{
    if (key.clipping != m_clipping || key.rule != m_rule || key.auto_close != m_auto_close ||
        key.gamma_version != m_gamma_version)
        return false;
    // The library's clipper takes the box as given (ReplayWindow, Feed).
    if (m_clipping && (key.clip[0] != m_clip_d[0] || key.clip[1] != m_clip_d[1] || key.clip[2] != m_clip_d[2] ||
                       key.clip[3] != m_clip_d[3]))
        return false;
    return key.path == m_path;
}

void BandedRasterizer::LoadShapeKey(const ShapeKey& key)
{
    // Both empty the shape; clip_box takes the box as the key recorded it
    // (already within the fixed point's reach).
    if (key.clipping)
        clip_box(key.clip[0], key.clip[1], key.clip[2], key.clip[3]);
    else
        reset_clipping();
    filling_rule(key.rule);
    auto_close(key.auto_close);
    // The key was taken with its last polygon closed: nothing is left open.
    m_path.assign(key.path.begin(), key.path.end());
}

void BandedRasterizer::GetGammaTable(GammaTable& table) const
{
    for (unsigned i = 0; i < table.size(); ++i)
        table[i] = Base::apply_gamma(i);
}

void BandedRasterizer::SetGammaTable(const GammaTable& table)
{
    // The library stores f(i / 255) * 255 for entry i, rounded (or cut) to
    // an integer: a quarter above table[i] gives table[i] either way.
    gamma([&table](double x) {
        const auto i = static_cast<size_t>(std::clamp(static_cast<int>(x * 255.0 + 0.5), 0, 255));
        return (table[i] + 0.25) / 255.0;
    });
}

// ---- estimate --------------------------------------------------------------------

namespace {

// Upper bound of the cells the library makes for one segment (24.8 fixed
// point) between the subpixel rows lo and hi, with x cut to [cx1, cx2].
int64_t SegmentCells(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int64_t lo, int64_t hi, bool clip_x,
                     int32_t cx1, int32_t cx2)
{
    if (std::max(y1, y2) < lo || std::min(y1, y2) > hi)
        return 0;
    double xa = x1, ya = y1, xb = x2, yb = y2;
    if (ya < lo || ya > hi || yb < lo || yb > hi) {
        // Only the stretch inside the rows counts.
        const double ca = std::clamp<double>(ya, static_cast<double>(lo), static_cast<double>(hi));
        const double cb = std::clamp<double>(yb, static_cast<double>(lo), static_cast<double>(hi));
        if (y1 != y2) {
            const double k = (static_cast<double>(x2) - x1) / (static_cast<double>(y2) - y1);
            xa = x1 + (ca - y1) * k;
            xb = x1 + (cb - y1) * k;
        }
        ya = ca;
        yb = cb;
    }
    const int64_t rows = std::llabs(Cell(yb) - Cell(ya));
    // Two cells of slack for rounding, one more for each further piece of a
    // wide segment; where the clip box cuts the segment in x, the stretches
    // outside become vertical edges along the box, each crossing the same
    // rows once more.
    int64_t extra = 2 + ExtraPieces(int64_t{x2} - x1);
    if (clip_x) {
        const double lo_x = std::min(xa, xb);
        const double hi_x = std::max(xa, xb);
        if (lo_x < cx1 || hi_x > cx2) {
            xa = std::clamp<double>(xa, cx1, cx2);
            xb = std::clamp<double>(xb, cx1, cx2);
            extra += 2 * (rows + 2);
        }
    }
    return std::llabs(Cell(xb) - Cell(xa)) + rows + extra;
}

// Calls f(x1, y1, x2, y2) for each segment the library makes of a recorded
// path (commands `move`, `line` or a close): each line, each close, with
// `close_on_move` the line back to the start of a polygon left open by a
// move and, with `close_last`, that of the last polygon.
template <class Path, class F>
void ForEachSegment(const Path& path, uint32_t move, uint32_t line, bool close_on_move, bool close_last, F&& f)
{
    int32_t sx = 0, sy = 0, cx = 0, cy = 0;
    bool has_line = false;
    for (const auto& v : path) {
        if (v.cmd == move) {
            if (has_line && close_on_move)
                f(cx, cy, sx, sy);
            sx = cx = v.x;
            sy = cy = v.y;
            has_line = false;
        } else {
            f(cx, cy, v.x, v.y);
            cx = v.x;
            cy = v.y;
            has_line = v.cmd == line;
        }
    }
    if (close_last && has_line)
        f(cx, cy, sx, sy);
}

} // namespace

template <class F>
void BandedRasterizer::ForEachSegmentNear(int64_t lo, int64_t hi, F&& f) const
{
    // A polygon's segments, its closing line included, run between its
    // vertices: one wholly above or below the rows gives nothing there.
    // Taken in order, the others give the library the calls that the whole
    // shape gives it there (a line is handed over from a moved-to start
    // whenever it does not go on from the last one).
    for (const Polygon& p : Polygons()) {
        if (p.y2 < lo || p.y1 > hi)
            continue;
        const std::span<const Vertex> vertices(m_path.data() + p.first, p.end - p.first);
        ForEachSegment(vertices, kMove, kLine, m_auto_close, m_auto_close, f);
    }
}

void BandedRasterizer::AddSegment(int64_t& sum, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    const bool inside = !m_clipping || (std::min(x1, x2) >= m_clip_x1 && std::max(x1, x2) <= m_clip_x2 &&
                                        std::min(y1, y2) >= m_clip_y1 && std::max(y1, y2) <= m_clip_y2);
    if (inside)  // the common case, in integers: nothing is cut
        sum += std::abs((x2 >> kShift) - (x1 >> kShift)) + std::abs((y2 >> kShift) - (y1 >> kShift)) + 2 +
               ExtraPieces(int64_t{x2} - x1);
    else
        sum += SegmentCells(x1, y1, x2, y2, m_clipping ? m_clip_y1 : INT32_MIN,
                            m_clipping ? m_clip_y2 : INT32_MAX, m_clipping, m_clip_x1, m_clip_x2);
}

int64_t BandedRasterizer::CellEstimate() const
{
    if (m_estimate_at == m_path.size())
        return m_estimate;
    if (m_path.empty())
        return 0;
    // No segment makes more than its box's cell columns and three times its
    // cell rows (the rows again for each side of the clip box that cuts
    // it), plus six, plus one for each 8,192 columns (the pieces of a wide
    // segment): when that bound over the whole shape's box fits a band, so
    // does the shape, and the segments need not be visited.
    const Box& b = PathBox();
    const int64_t columns = (b.x2 >> kShift) - (b.x1 >> kShift);
    const int64_t rows = (b.y2 >> kShift) - (b.y1 >> kShift);
    const int64_t bound = static_cast<int64_t>(m_path.size()) * (columns + (columns >> 13) + 3 * rows + 6);
    if (bound <= m_budget / kBandDivisor)
        return bound;  // not cached: the budget may be lowered
    int64_t sum = 0;
    ForEachSegment(m_path, kMove, kLine, m_auto_close, false,
                   [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) { AddSegment(sum, x1, y1, x2, y2); });
    m_estimate = sum;
    m_estimate_at = m_path.size();
    return sum;
}

int64_t BandedRasterizer::EstimateRows(int32_t y1, int32_t y2) const
{
    int64_t lo = int64_t{y1} << kShift;
    int64_t hi = int64_t{y2} << kShift;
    if (m_clipping) {
        lo = std::max<int64_t>(lo, m_clip_y1);
        hi = std::min<int64_t>(hi, m_clip_y2);
    }
    int64_t sum = 0;
    ForEachSegmentNear(lo, hi, [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        sum += SegmentCells(x1, y1, x2, y2, lo, hi, m_clipping, m_clip_x1, m_clip_x2);
    });
    return sum;
}

void BandedRasterizer::PlanBands(int32_t y1, int32_t y2)
{
    const int64_t est = EstimateRows(y1, y2);
    const int64_t target = std::max<int64_t>(1, m_budget / kBandDivisor);
    if (est <= target || (y2 - y1 == 1 && est <= m_budget)) {
        if (est > 0)
            m_bands.push_back(Band{y1, y2});
        return;
    }
    if (y2 - y1 == 1) {
        // One row beyond the budget: pieces of its columns. Each piece
        // re-adds every segment of the row, folded onto its sides where it
        // lies beside it; when that alone would take half the budget, no
        // piece can hold the row.
        const int64_t fixed = EstimatePiece(y1, m_bounds_x1, m_bounds_x1);
        VQZ_CHECK(fixed <= m_budget / 2, "The path is too complex to render");
        PlanRowPieces(y1, m_bounds_x1, m_bounds_x2 + 1, est, std::max(target, 2 * fixed));
        return;
    }
    const int64_t rows = int64_t{y2} - y1;
    const int64_t parts = std::clamp<int64_t>((2 * est + target - 1) / target, 2, rows);
    int32_t start = y1;
    for (int64_t i = 1; i <= parts; ++i) {
        const int32_t end = static_cast<int32_t>(y1 + rows * i / parts);
        if (end > start)
            PlanBands(start, end);
        start = end;
    }
}

void BandedRasterizer::PlanRowPieces(int32_t y, int32_t x1, int32_t x2, int64_t est, int64_t limit)
{
    if (est <= limit || x2 - x1 <= 1) {
        VQZ_CHECK(est <= m_budget, "The path is too complex to render");
        if (est > 0) {
            Band b{y, y + 1};
            b.piece = true;
            b.x1 = x1;
            b.x2 = x2;
            m_bands.push_back(b);
        }
        return;
    }
    const int32_t mid = x1 + (x2 - x1) / 2;
    PlanRowPieces(y, x1, mid, EstimatePiece(y, x1, mid), limit);
    PlanRowPieces(y, mid, x2, EstimatePiece(y, mid, x2), limit);
}

int64_t BandedRasterizer::EstimatePiece(int32_t y, int32_t x1, int32_t x2) const
{
    int64_t lo = int64_t{y} << kShift;
    int64_t hi = (int64_t{y} + 1) << kShift;
    int64_t cx1 = int64_t{x1} << kShift;
    int64_t cx2 = int64_t{x2} << kShift;
    if (m_clipping) {
        lo = std::max<int64_t>(lo, m_clip_y1);
        hi = std::min<int64_t>(hi, m_clip_y2);
        cx1 = std::max<int64_t>(cx1, m_clip_x1);
        cx2 = std::min<int64_t>(cx2, m_clip_x2);
    }
    const auto c1 = static_cast<int32_t>(std::clamp<int64_t>(cx1, INT32_MIN, INT32_MAX));
    const auto c2 = static_cast<int32_t>(std::clamp<int64_t>(std::max(cx1, cx2), INT32_MIN, INT32_MAX));
    int64_t sum = 0;
    ForEachSegmentNear(lo, hi, [&](int32_t ax, int32_t ay, int32_t bx, int32_t by) {
        sum += SegmentCells(ax, ay, bx, by, lo, hi, true, c1, c2);
    });
    return sum;
}

void BandedRasterizer::StartBanding()
{
    m_bands.clear();
    if (m_path.empty()) {
        m_bounds_x1 = m_bounds_y1 = m_bounds_x2 = m_bounds_y2 = 0;
        return;
    }
    // Cell bounds of the recorded shape, cut to the clip box.
    int32_t x1 = INT32_MAX, y1 = INT32_MAX, x2 = INT32_MIN, y2 = INT32_MIN;
    for (const Vertex& v : m_path) {
        x1 = std::min(x1, v.x);
        x2 = std::max(x2, v.x);
        y1 = std::min(y1, v.y);
        y2 = std::max(y2, v.y);
    }
    if (m_clipping) {
        x1 = std::clamp(x1, m_clip_x1, m_clip_x2);
        x2 = std::clamp(x2, m_clip_x1, m_clip_x2);
        y1 = std::clamp(y1, m_clip_y1, m_clip_y2);
        y2 = std::clamp(y2, m_clip_y1, m_clip_y2);
    }
    m_bounds_x1 = x1 >> kShift;
    m_bounds_x2 = x2 >> kShift;
    m_bounds_y1 = y1 >> kShift;
    m_bounds_y2 = y2 >> kShift;
    PlanBands(m_bounds_y1, m_bounds_y2 + 1);
}

bool BandedRasterizer::BuildBand()
{
    m_band_piece = m_bands[m_band].piece;
    if (m_band_piece) {
        m_band_live = true;
        return true;
    }
    ReplayBand(m_bands[m_band]);
    m_band_live = Base::rewind_scanlines();
    return m_band_live;
}

bool BandedRasterizer::BuildPiece()
{
    ReplayBand(m_bands[m_band]);
    return Base::rewind_scanlines();
}

void BandedRasterizer::ReplayBand(const Band& b)
{
    int64_t y1 = int64_t{b.y1} << kShift;
    int64_t y2 = int64_t{b.y2} << kShift;
    if (m_clipping) {
        y1 = std::max<int64_t>(y1, m_clip_y1);
        y2 = std::min<int64_t>(y2, m_clip_y2);
    }
    ReplayWindow(static_cast<int32_t>(std::clamp<int64_t>(y1, INT32_MIN, INT32_MAX)),
                 static_cast<int32_t>(std::clamp<int64_t>(y2, INT32_MIN, INT32_MAX)), b.piece ? &b : nullptr);
}

// ---- the cut to the window ----------------------------------------------------

namespace {

// floor(num / den), den not 0.
int64_t FloorDiv(int64_t num, int64_t den)
{
    int64_t q = num / den;
    if (num % den != 0 && ((num < 0) != (den < 0)))
        --q;
    return q;
}

} // namespace

void BandedRasterizer::ReplayWindow(int32_t y1, int32_t y2, const Band* piece)
{
    double x1 = -kNoClipReach;
    double x2 = kNoClipReach;
    m_window_x1 = Upscale(x1);
    m_window_x2 = Upscale(x2);
    if (m_clipping) {
        x1 = std::min(m_clip_d[0], m_clip_d[2]);
        x2 = std::max(m_clip_d[0], m_clip_d[2]);
        m_window_x1 = m_clip_x1;
        m_window_x2 = m_clip_x2;
    }
    m_cutting = piece != nullptr;
    if (piece) {
        // The columns as the library's clipper converts them.
        m_columns_x1 = agg::ras_conv_int::upscale(x1);
        m_columns_x2 = agg::ras_conv_int::upscale(x2);
        m_cut_x1 = INT32_MIN;
        m_cut_x2 = INT32_MAX;
        if (piece->x1 > x1) {
            x1 = piece->x1;
            m_window_x1 = m_cut_x1 = piece->x1 * kOne;
        }
        if (piece->x2 < x2) {
            x2 = piece->x2;
            m_window_x2 = m_cut_x2 = piece->x2 * kOne;
        }
    }
    m_window_y1 = y1;
    m_window_y2 = y2;
    // The library's clipper keeps the columns only; it also empties the cells.
    Base::clip_box(x1, -kNoClipReach, x2, kNoClipReach);
    m_clip_altered = true;
    m_base_unclipped = false;
    // The pieces are lines of their own: the library must not close them.
    Base::auto_close(false);
    m_pen_set = false;
    const auto segment = [this](int32_t ax, int32_t ay, int32_t bx, int32_t by) {
        // A wide line as the pieces Replay hands over.
        ForEachSplitPoint(ax, ay, bx, by, [&](int32_t x, int32_t y) {
            WindowSegment(ax, ay, x, y);
            ax = x;
            ay = y;
        });
        WindowSegment(ax, ay, bx, by);
    };
    // A shape swept in bands is replayed for each: only its polygons near
    // the band's rows (WindowSegment leaves out any segment wholly above or
    // below them).
    if (m_banded)
        ForEachSegmentNear(y1, y2, segment);
    else
        ForEachSegment(m_path, kMove, kLine, m_auto_close, m_auto_close, segment);
    if (m_pen_set)
        Base::move_to(m_pen_x, m_pen_y);  // nothing left open for the library to close
    Base::auto_close(m_auto_close);
    m_cutting = false;
}

void BandedRasterizer::EmitAcrossPiece(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // The stretch the library walks: the clipper cuts the line at the clip
    // box's sides as it would in one sweep of the row.
    int32_t ax = x1, ay = y1, bx = x2, by = y2;
    auto at_side = [&](int32_t side) {
        return y1 + agg::ras_conv_int::mul_div(static_cast<double>(int64_t{side} - x1),
                                               static_cast<double>(int64_t{y2} - y1),
                                               static_cast<double>(int64_t{x2} - x1));
    };
    if (x1 < m_columns_x1 || x1 > m_columns_x2) {
        ax = x1 < m_columns_x1 ? m_columns_x1 : m_columns_x2;
        ay = at_side(ax);
    }
    if (x2 < m_columns_x1 || x2 > m_columns_x2) {
        bx = x2 < m_columns_x1 ? m_columns_x1 : m_columns_x2;
        by = at_side(bx);
    }
    int32_t px = x1, py = y1;
    auto to = [&](int32_t x, int32_t y) {
        if (x != px || y != py)
            EmitRaw(px, py, x, y);
        px = x;
        py = y;
    };
    to(ax, ay);
    // Where the walk of that stretch crosses the column side b: its cover
    // up to b in whole subpixels, rounded down, as the library counts it.
    const int64_t dx = std::llabs(int64_t{bx} - ax);
    const int64_t dy = int64_t{by} - ay;
    auto cross = [&](int64_t b) {
        to(static_cast<int32_t>(b), static_cast<int32_t>(ay + FloorDiv(std::llabs(b - ax) * dy, dx)));
    };
    // The column sides strictly between the stretch's ends that lie within
    // the piece or are its sides, in the stretch's direction.
    const int64_t lo = std::min(ax, bx);
    const int64_t hi = std::max(ax, bx);
    const int64_t first = ((std::max<int64_t>(lo + 1, m_cut_x1) + kOne - 1) >> kShift) << kShift;
    const int64_t last = (std::min<int64_t>(hi - 1, m_cut_x2) >> kShift) << kShift;
    if (bx > ax) {
        for (int64_t b = first; b <= last; b += kOne)
            cross(b);
    } else {
        for (int64_t b = last; b >= first; b -= kOne)
            cross(b);
    }
    to(bx, by);
    to(x2, y2);
}

void BandedRasterizer::WindowSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const int32_t top = std::min(y1, y2);
    const int32_t bottom = std::max(y1, y2);
    if (bottom < m_window_y1 || top > m_window_y2)
        return;  // above or below the window, as the library's clipper drops it
    if (y1 == y2 || (top >= m_window_y1 && bottom <= m_window_y2 && std::min(x1, x2) >= m_window_x1 &&
                     std::max(x1, x2) <= m_window_x2)) {
        EmitLine(x1, y1, x2, y2);
        return;
    }
    const int64_t dx = int64_t{x2} - x1;
    const int64_t dy = int64_t{y2} - y1;
    // Where the segment is at height y: at a row boundary exactly where the
    // library's walk crosses it (its x rounded down), elsewhere (a side of a
    // window that is not on a row boundary) rounded as its clipper rounds.
    auto x_at = [&](int64_t y) -> int32_t {
        if (y == y1)
            return x1;
        if (y == y2)
            return x2;
        const int64_t num = (y - y1) * dx;
        if ((y & (kOne - 1)) == 0)
            return static_cast<int32_t>(x1 + FloorDiv(num, dy));
        return static_cast<int32_t>(x1 + agg::iround(static_cast<double>(num) / static_cast<double>(dy)));
    };
    const bool down = y2 > y1;
    const int64_t from = down ? std::max(y1, m_window_y1) : std::min(y1, m_window_y2);
    const int64_t to = down ? std::min(y2, m_window_y2) : std::max(y2, m_window_y1);
    if (from == to)
        return;  // it only touches the window
    int32_t px = x_at(from);
    auto py = static_cast<int32_t>(from);
    // The row boundaries strictly between `from` and `to`, in the segment's
    // direction.
    int64_t y = down ? ((from >> kShift) + 1) << kShift : ((from - 1) >> kShift) << kShift;
    for (; down ? y < to : y > to; y += down ? kOne : -kOne) {
        const int32_t nx = x_at(y);
        EmitLine(px, py, nx, static_cast<int32_t>(y));
        px = nx;
        py = static_cast<int32_t>(y);
    }
    EmitLine(px, py, x_at(to), static_cast<int32_t>(to));
}

bool BandedRasterizer::NextBand()
{
    m_band_live = false;
    while (++m_band < m_bands.size())
        if (BuildBand())
            return true;
    RestoreClip();
    return false;
}

} // namespace PDF
} // namespace vqz
