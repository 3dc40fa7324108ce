// Tiling patterns as fill or stroke colour.
//
// A nested renderer draws the pattern's cells into a space of tile pixels:
// at the device scale of the pattern's axes, rounded so that one period is
// a whole number of pixels (w x h), the cell of lattice position (i, j)
// moved by (i w, j h) from that of (0, 0). A cell that fills its period edge
// to edge so ends on whole pixels where the next one begins: no pixel is
// covered twice in part, and none shows the background between them. The
// area is then painted by sampling that space bilinearly through the map
// from tile pixels to the page's grid, which restores the exact period and
// any rotation or shear.
//
// Normally one period is drawn, a tile, sampled with wrap-around however
// large the area. When one period is larger than the page, or its tile
// would take more than kMaxTilePixels, the area is painted through windows
// of the same tile pixels instead: the cells that reach a window drawn at
// their places in the lattice, not folded into one period. The windows hold
// what the area drawn samples, so a strip of a page at a high resolution
// holds the cells of its own rows, never a whole repeat of hundreds of
// megabytes. As cells lie at whole-pixel places, a window holds at each
// tile pixel what the tile would hold there (modulo the period), and it is
// sampled with the tile's numbers: a page just past the bound looks like
// the page just before it (the samples' positions are stepped in fixed
// point along a row, the same in both: TileSampling.h). A window holds the
// columns of a slab of tile columns, cut at fixed places (where the
// rasterizer's clip box cuts a shape, the pixels beside it may come out a
// level apart), and whatever rows a row of pieces of the area reads there
// (a row's coverage does not depend on where the clip box begins or ends),
// each cell drawn as if alone: a window holds at each tile pixel what any
// other window holds there, and the strips of a page are the bytes of the
// whole page. One slab spans the
// frame of tile pixels when the lattice's rows run along the page's; the
// slabs of a turned lattice are narrow enough that their windows take
// little more than the area (a thin strip maps to a slanted band across
// many slabs). A window is drawn when the sweep of the shape first reaches
// its slab; those of a row of pieces are held at once, about the memory of
// a layer of the area.
//
// A lattice whose axes meet at a narrow angle on the page takes more tile
// pixels than device pixels (1 / sin of the angle), in its windows as in
// its tile. Past the tile bound it may be painted through a reduced tile
// instead (ReducedTile.h): one period drawn once and sampled along the
// lattice's two shortest steps. Windows of a narrow angle take lower rows
// of pieces, down to one row of the page, so that those held at once stay
// within their bound (about the memory of a layer of the area, or of a
// tile when that is more).
//
// A single cell over the element (on the whole page, whatever part of it
// is drawn) has no neighbour to join: it is drawn straight at its device
// place into a layer of the area, not resampled. So is a lattice too far
// from the page for windows (beyond any page's reach, where doubles hold no
// pixel), one whose windows would pass the memory of a tile even a row of
// the page at a time, and one whose cells overlap so much that its windows
// would draw them many times over: there cells that fill their period may
// show seams.
//
// Either way the number of cells drawn is bounded (kMaxPatternCells in a
// tile, a window or a layer): a pattern whose cell bound is huge against
// its step is refused, never drawn by millions of nested renders. So is
// the work of each route before any of it is done: the windows of a fill
// are counted before they are planned (kMaxWindows), and a layer whose
// cells are slivers across the page, rasterized over and over (a lattice
// sheared nearly flat), is refused.
#include "PDF/Render/PDFAGG/RenderPage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/CheckedMath.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Content/PatternColor.h"
#include "PDF/Render/PDFAGG/BufferSpanGenerator.h"
#include "PDF/Render/PDFAGG/ClipStack.h"
#include "PDF/Render/PDFAGG/EnhancedPathHinter.h"
#include "PDF/Render/PDFAGG/GuardBand.h"
#include "PDF/Render/PDFAGG/LayerBudget.h"
#include "PDF/Render/PDFAGG/PathHinter.h"
#include "PDF/Render/PDFAGG/PatternCellMarks.h"
#include "PDF/Render/PDFAGG/PatternLimits.h"
#include "PDF/Render/PDFAGG/ScopeExit.h"

namespace vqz {
namespace PDF {

namespace {

// Parts of a cell in a tile or window thinner than this many pixels (the
// path hinter's unit) are not drawn.
constexpr double kSliver = 1.0 / EnhancedPathHinter::kUnitsPerPixel;

// Tile pixels a window keeps on each side beyond those its samples read.
constexpr double kWindowMargin = 2;
// The windows of a fill draw on average at most this many cells each
// beside kMaxPatternCells (a cell of a legible pattern, its box at most a
// few steps wide, meets a few windows and a window a few cells); past that
// the cells overlap so much that the layer draws them once instead.
constexpr double kCellsPerWindow = 64;
// Tile pixels a sample may move by from one column of the page to the
// next: past it a lattice is too far from the page for windows.
constexpr double kMaxWindowStep = 1048576.0;  // 2^20
// The windows held at once take at most the pixels of the area they paint,
// with this much to spare (so that the area of a lattice along the page's
// axes is painted in one row of pieces), or kMinWindowPixels when that is
// more, and kSlabOverhead beside; never more than kMaxWindowPixels, whose
// bytes are more than a buffer holds anyway. Their memory is so about that
// of the layer the cells would otherwise be drawn into.
constexpr double kAreaSlack = 1.0625;
constexpr double kMinWindowPixels = 1048576.0;
constexpr double kMaxWindowPixels = 1073741824.0;
// What the windows of a row of pieces take beside the tile pixels of their
// area, for the rise of a page row across each slab, at most (but for
// slabs kMinSlabWidth wide): kSlabOverhead, or as much as keeps slabs
// kWideSlab columns wide up to kMaxSlabOverhead (a page so wide that its
// slabs would be narrower takes many windows, and each draws its cells
// again: their content read and their paths stroked). Rows of pieces are
// at least kMinPieceRows high (or the area's height) while they fit the
// bound, lower (down to one row) only when they do not.
constexpr double kSlabOverhead = 2097152.0;
constexpr double kMaxSlabOverhead = 16777216.0;
constexpr double kWideSlab = 128;
constexpr double kMinSlabWidth = 16;
constexpr double kMinPieceRows = 16;
// A new buffer for the windows is a whole number of these bytes.
constexpr uint64_t kBufferGranule = uint64_t{256} << 10;
// Most windows one tiling fill may draw, over all its rows of pieces (each
// cleared, and its cells drawn into it again): a lattice that needs more is
// drawn through a layer, or refused with its cells.
constexpr double kMaxWindows = 65536;
// The longest period in tile pixels, and the farthest tile pixel of a frame.
constexpr double kMaxPeriod = 1073741824.0;
constexpr double kMaxFrameReach = 4503599627370496.0;  // 2^52
constexpr double kMaxFrameSide = 2147483392.0;  // a margin below 2^31

// Pixels kept around what a cell's content can mark: anti-aliasing, the
// hinter's snapping and a hairline's least width stay within them.
constexpr double kMarkMargin = 2;

void CheckCellCount(double columns, double rows)
{
    VQZ_CHECK(columns * rows < kMaxPatternCells, "too many cells in pattern");
}

// The rows of the grid that drawing the cells of a lattice into a layer
// rasterizes, over the grid's pixels in the element's box, at most: past it
// the cells are slivers that cross the box many times over (a lattice
// sheared nearly flat, each cell as tall as the page and a pixel wide), and
// the layer would cost many times the page.
constexpr double kLayerRowsPerPixel = 1;
// Rows allowed whatever the box (a box a few pixels wide or high).
constexpr double kMinLayerRows = 1048576;

// Cuts `grid` to the element's box on the page's grid (mapped by `matrix`,
// the device matrix on the grid; not cut to the area drawn, so that every
// strip and window of the page decides alike); false when it misses it.
bool ElementGridBox(const Element& e, const Common::Matrix2D& matrix, Rect& grid)
{
    Rect element_box;
    if (e.GetBBox(element_box)) {
        Rect on_grid = element_box.Transform(matrix);
        on_grid.Normalize();
        if (!Rect::Intersect(grid, grid, on_grid))
            return false;
    }
    return true;
}

// The page's grid (grid_width x grid_height pixels) and the buffer drawn
// (width x height pixels at grid pixel (grid_x, grid_y)), in grid pixels.
Rect GridBox(int32_t grid_x, int32_t grid_y, int32_t grid_width, int32_t grid_height, double width, double height)
{
    return Rect(std::min(0, grid_x), std::min(0, grid_y), std::max<double>(grid_width, grid_x + width),
                std::max<double>(grid_height, grid_y + height));
}

// The cells of a lattice (pattern space to the grid `to_grid`, cell box
// `bbox`, steps x_step and y_step) that meet the element's `box` on the
// grid, drawn into a layer: throws "too many cells in pattern" when they
// would rasterize more rows than kLayerRowsPerPixel for each pixel of the
// box. Decided on the whole grid, as MeetsOneCell: every strip of the page
// draws the layer or leaves it out alike.
void CheckLayerRows(const Rect& box, const Common::Matrix2D& to_grid, const Rect& bbox, double x_step, double y_step)
{
    Rect r = box.Transform(to_grid.Inverse());
    r.Normalize();
    Rect cell = bbox.Transform(to_grid);
    cell.Normalize();
    // The cells whose box meets the element's, each rasterized over the
    // rows of the element's box that its own box spans.
    const double columns = std::ceil((r.x2 - bbox.x1) / x_step) - std::floor((r.x1 - bbox.x2) / x_step) - 1;
    const double rows = std::ceil((r.y2 - bbox.y1) / y_step) - std::floor((r.y1 - bbox.y2) / y_step) - 1;
    const double rows_each = std::min(cell.y2 - cell.y1, box.y2 - box.y1) + 1;
    const double most = std::max(kMinLayerRows, kLayerRowsPerPixel * (box.x2 - box.x1) * (box.y2 - box.y1));
    // (Not a number, a lattice beyond doubles' reach, is left to the
    // layer's own count of cells.)
    VQZ_CHECK(!(columns * rows * rows_each > most), "too many cells in pattern");
}

} // namespace

void RenderPage::FillWithTilingPattern(const Element& e, bool fill, const Common::Matrix2D& m, Rasterizer& ras)
{
    TileLattice t;
    if (!SetUpTileLattice(e, fill, m, t))
        return;
    std::unique_ptr<RenderPage> nested = MakeCellRenderer(t);
    // A large tile read along turned rows, of a narrow angle: its reduced
    // tile instead, within the tile's memory.
    if (t.one_tile && FillInPlaceOfTile(*nested, t, ras))
        return;
    if (t.one_tile) {
        const TileWindow tile{0, 0, t.w, t.h};
        double i0, i1, j0, j1;
        CellRange(t, tile, i0, i1, j0, j1);
        CheckCellCount(i1 - i0 + 1, j1 - j0 + 1);
        int64_t stride;
        const uint64_t bytes = PatternBufferBytes(t.w, t.h, stride);
        LayerReservation hold(*mp_budget, bytes);
        m_pattern_buffer.Resize(static_cast<uint32_t>(bytes));
        const BufferView view = ClearPatternBuffer(m_pattern_buffer.Data(), t.w, t.h, stride);
        // The tile is a grid of its own.
        DrawLatticeCells(*nested, t, tile, tile, m_pattern_buffer.Data(), view);
        ++m_pattern_counts.tiles;
        TileSpanGenerator gen(view, t.tile_to_grid.Inverse(), m_grid.x, m_grid.y);
        ComposeBuffer(ras, gen);
        return;
    }
    IntRect area;
    if (!PatternArea(e, m, area))
        return;
    // One cell over the element has no neighbour to join: it is drawn
    // straight at its device place, unresampled.
    if (MeetsOneCell(e, t)) {
        FillThroughLayer(*nested, t, area, ras);
        return;
    }
    // The element's box on the grid, which the routes are chosen by.
    Rect box = GridBox(m_grid.x, m_grid.y, m_grid.width, m_grid.height, m_rbuf.width(), m_rbuf.height());
    const bool on_grid = ElementGridBox(e, m_grid.matrix, box);
    if ((!on_grid || !FillThroughReducedTile(*nested, t, box, area, ras)) &&
        !FillThroughWindows(*nested, t, area, ras)) {
        if (on_grid)
            CheckLayerRows(box, t.to_grid, t.bbox, t.x_step, t.y_step);
        FillThroughLayer(*nested, t, area, ras);
    }
}

bool RenderPage::MeetsOneCell(const Element& e, const TileLattice& t) const
{
    // The element's box on the page's grid (not cut to the area drawn, so
    // that every strip and window of the page decides alike), less a sliver
    // on each side: a cell that meets it by a rounding error does not count.
    Rect box = GridBox(m_grid.x, m_grid.y, m_grid.width, m_grid.height, m_rbuf.width(), m_rbuf.height());
    if (!ElementGridBox(e, m_grid.matrix, box))
        return true;
    box = Rect(box.x1 + kSliver, box.y1 + kSliver, box.x2 - kSliver, box.y2 - kSliver);
    if (!(box.x2 > box.x1) || !(box.y2 > box.y1))
        return true;
    Rect r = box.Transform(t.to_grid.Inverse());
    r.Normalize();
    if (!std::isfinite(r.x1) || !std::isfinite(r.x2) || !std::isfinite(r.y1) || !std::isfinite(r.y2))
        return false;
    // The lattice positions k whose cell box meets it: k step + x2 > r.x1
    // and k step + x1 < r.x2, and likewise for rows.
    const double columns = std::ceil((r.x2 - t.bbox.x1) / t.x_step) - std::floor((r.x1 - t.bbox.x2) / t.x_step) - 1;
    const double rows = std::ceil((r.y2 - t.bbox.y1) / t.y_step) - std::floor((r.y1 - t.bbox.y2) / t.y_step) - 1;
    return columns * rows <= 1;
}

bool RenderPage::SetUpTileLattice(const Element& e, bool fill, const Common::Matrix2D& m, TileLattice& t) const
{
    GState* gs = e.GetGState();
    const PatternColor& pattern = fill ? gs->GetFillPattern() : gs->GetStrokePattern();
    if (!pattern.IsValid() || (pattern.GetType() != PatternColor::e_uncolored_tiling_pattern &&
                               pattern.GetType() != PatternColor::e_colored_tiling_pattern))
        return false;
    CheckNestingDepth(0);
    t.gs = gs;
    t.fill = fill;

    // Pattern space to device pixels: pattern space is the default space of
    // the content that named the pattern.
    const Common::Matrix2D base = m_source ? m_source->GetDefaultMatrixAt(gs, fill) : Common::Matrix2D();
    t.to_device = m.Multiply(base.Multiply(pattern.GetMatrix()));
    t.to_grid = m_grid.matrix.Multiply(base.Multiply(pattern.GetMatrix()));
    if (!AllFinite(t.to_device) || t.to_device.Determinant() == 0 || !AllFinite(t.to_grid))
        return false;
    t.bbox = pattern.GetBBox();
    t.bbox.Normalize();
    t.x_step = std::fabs(pattern.GetXStep());
    t.y_step = std::fabs(pattern.GetYStep());
    if (!(t.bbox.x2 > t.bbox.x1) || !(t.bbox.y2 > t.bbox.y1) || !(t.x_step > 0) || !(t.y_step > 0) ||
        !std::isfinite(t.x_step) || !std::isfinite(t.y_step))
        return false;

    const int out_w = static_cast<int>(m_rbuf.width());
    const int out_h = static_cast<int>(m_rbuf.height());
    // Device pixels of one period along each pattern axis.
    const double x_period = t.x_step * std::hypot(t.to_device.m_a, t.to_device.m_b);
    const double y_period = t.y_step * std::hypot(t.to_device.m_c, t.to_device.m_d);
    if (!std::isfinite(x_period) || !std::isfinite(y_period) || out_w <= 0 || out_h <= 0)
        return false;
    // A period larger than the grid (the whole page, not the area of it
    // drawn), or a tile of more than kMaxTilePixels, is painted through
    // windows. Both depend on the pattern and the page's grid alone: the
    // choice is the same in every strip and window, whatever was drawn
    // before.
    const double grid_w = std::max(m_grid.width, out_w);
    const double grid_h = std::max(m_grid.height, out_h);
    const double tile_w = std::max(1.0, std::round(x_period)), tile_h = std::max(1.0, std::round(y_period));
    t.one_tile = x_period <= grid_w && y_period <= grid_h && tile_w * tile_h <= kMaxTilePixels;
    t.tiny = x_period <= 0.5 && y_period <= 0.5;
    // One period in whole pixels; the cell is drawn at scale (sx, sy) and
    // the rest of the pattern matrix is applied when sampling. (A period
    // too long for that leaves the lattice without tile pixels.)
    if (tile_w <= kMaxPeriod && tile_h <= kMaxPeriod) {
        t.w = static_cast<int>(tile_w);
        t.h = static_cast<int>(tile_h);
        t.sx = t.w / t.x_step;
        t.sy = t.h / t.y_step;
        t.tile_to_grid = t.to_grid.Multiply(Common::Matrix2D::Scale(1 / t.sx, 1 / t.sy));
    }
    // Each cell is bounded by what its content can mark, with a margin for
    // what the rasterizer adds around it, in the tile's pixels and the
    // page's (PatternCellMarks.h).
    if (m_source) {
        const Common::Matrix2D to_pattern = t.to_device.Inverse();
        double margin_x = kMarkMargin * (std::fabs(to_pattern.m_a) + std::fabs(to_pattern.m_c));
        double margin_y = kMarkMargin * (std::fabs(to_pattern.m_b) + std::fabs(to_pattern.m_d));
        if (t.w > 0 && t.h > 0) {
            margin_x = std::max(margin_x, kMarkMargin / t.sx);
            margin_y = std::max(margin_y, kMarkMargin / t.sy);
        }
        if (!PatternCellMarks::CutCell(t.bbox, m_cell_marks.Find(*m_source, gs, fill), margin_x, margin_y))
            return false;
    }
    return true;
}

std::unique_ptr<RenderPage> RenderPage::MakeCellRenderer(const TileLattice& t) const
{
    std::unique_ptr<RenderPage> nested = MakeNestedRenderer();
    nested->UseOwnHinters();
    nested->SetAntiAliasing(m_anti_aliasing && !t.tiny);
    nested->SetThinLineAdjustment(m_thin_line_1, m_thin_line_2);
    nested->SetOverprintActive(m_overprint_active);
    return nested;
}

uint64_t RenderPage::PatternBufferBytes(int32_t width, int32_t height, int64_t& stride) const
{
    stride = (Common::CheckedMul(static_cast<int64_t>(width), static_cast<int64_t>(m_render_components)) + 3) &
             ~int64_t{3};
    const uint64_t size = Common::CheckedMul(static_cast<uint64_t>(stride), static_cast<uint64_t>(height));
    VQZ_CHECK(size <= UINT32_MAX, "A pattern tile of %d x %d pixels is too large", width, height);
    return size;
}

BufferView RenderPage::ClearPatternBuffer(uint8_t* pixels, int32_t width, int32_t height, int64_t stride)
{
    std::memset(pixels, 0, static_cast<size_t>(stride) * static_cast<size_t>(height));
    return BufferView{pixels, width, height, stride, m_render_components - 1};
}

void RenderPage::CellRange(const TileLattice& t, const TileWindow& window, double& i0, double& i1, double& j0,
                           double& j1)
{
    // Lattice positions k * w whose cell [k w + x1s, k w + x2s] meets the
    // window [u0, u0 + width], and likewise for rows.
    const double u0 = static_cast<double>(window.u0), v0 = static_cast<double>(window.v0);
    const double w = t.w, h = t.h;
    i0 = std::floor((u0 - t.bbox.x2 * t.sx) / w);
    i1 = std::ceil((u0 + window.width - t.bbox.x1 * t.sx) / w);
    j0 = std::floor((v0 - t.bbox.y2 * t.sy) / h);
    j1 = std::ceil((v0 + window.height - t.bbox.y1 * t.sy) / h);
}

void RenderPage::DrawLatticeCells(RenderPage& nested, const TileLattice& t, const TileWindow& window,
                                  const TileWindow& frame, uint8_t* pixels, const BufferView& view)
{
    const double w = t.w, h = t.h, sx = t.sx, sy = t.sy;
    const double x1s = t.bbox.x1 * sx, x2s = t.bbox.x2 * sx;
    const double y1s = t.bbox.y1 * sy, y2s = t.bbox.y2 * sy;
    double i0, i1, j0, j1;
    CellRange(t, window, i0, i1, j0, j1);
    const double u0 = static_cast<double>(window.u0), v0 = static_cast<double>(window.v0);
    const double fu0 = static_cast<double>(frame.u0), fv0 = static_cast<double>(frame.v0);
    const Rect box(u0, v0, u0 + window.width, v0 + window.height);
    // A cell is clipped to the frame, not to the window: the clip is hinted,
    // and the same in every window (a tile is its own frame).
    const Rect reach(fu0, fv0, fu0 + frame.width, fv0 + frame.height);
    // The window's place in the frame, the cells' grid.
    const int32_t gx = static_cast<int32_t>(window.u0 - frame.u0), gy = static_cast<int32_t>(window.v0 - frame.v0);
    const int64_t columns = static_cast<int64_t>(i1 - i0) + 1, rows = static_cast<int64_t>(j1 - j0) + 1;
    for (int64_t b = 0; b < rows && !IsCancelled(); ++b) {
        for (int64_t a = 0; a < columns && !IsCancelled(); ++a) {
            const double x = (i0 + static_cast<double>(a)) * w, y = (j0 + static_cast<double>(b)) * h;
            const Rect cell(x + x1s, y + y1s, x + x2s, y + y2s);
            Rect r;
            // A cell that reaches the window by less than a sliver (often a
            // rounding error: a cell of 125 pixels comes out 125.00000000000001)
            // adds nothing to it, and is not drawn: its clip, thinner than the
            // hinter's unit, would be widened to a whole pixel, which the
            // next cell then left empty.
            if (!Rect::Intersect(r, cell, box) || !Rect::Intersect(r, cell, reach) || r.x2 - r.x1 < kSliver ||
                r.y2 - r.y1 < kSliver)
                continue;
            const Rect clip((r.x1 - x) / sx, (r.y1 - y) / sy, (r.x2 - x) / sx, (r.y2 - y) / sy);
            // Whole pixels apart: x, y, u0, v0 and the frame's origin are
            // whole numbers.
            DrawPatternCell(nested, t, Common::Matrix2D(sx, 0, 0, sy, x - u0, y - v0),
                            Common::Matrix2D(sx, 0, 0, sy, x - fu0, y - fv0), gx, gy, frame.width, frame.height,
                            clip, pixels, view);
        }
    }
}

void RenderPage::DrawPatternCell(RenderPage& nested, const TileLattice& t, const Common::Matrix2D& cell,
                                 const Common::Matrix2D& grid_cell, int32_t x, int32_t y, int32_t width,
                                 int32_t height, const Rect& clip, uint8_t* pixels, const BufferView& view)
{
    nested.SetGrid(grid_cell, x, y, width, height);
    // Each cell is drawn as if it were the only one: nothing the hinter
    // snapped for another cell (the edges of its clip, its marks) reaches
    // it. Cells overlap where their box is larger than their step, and the
    // edge of one cell's clip, snapped within a pixel and kept, would move
    // the marks of the next that lie on it (the side of a small dot on its
    // neighbour's edge): a fine screen would turn lighter or darker. So a
    // cell's box clips its own marks only, and a cell comes out alike in a
    // tile, a window or a layer, whatever was drawn before it. The hinter
    // works in the pixels of the cells' grid.
    if (PathHinter* hinter = nested.m_active_hinter) {
        hinter->BeginPage(0, 0);
        hinter->PushOffset(x, y);
    }
    m_source->PatternBegin(t.gs, t.fill, true);
    ScopeExit end([&] { m_source->End(); });
    nested.m_matrix_stack.push_back(cell);
    ScopeExit pop([&] { nested.m_matrix_stack.pop_back(); });
    const int bpp = m_render_components;
    nested.Render(pixels, view.width, view.height, static_cast<int>(view.stride), bpp, bpp, 0, 0, m_source, cell, clip,
                  nullptr, m_cancel, nullptr, false);
}

bool RenderPage::PatternArea(const Element& e, const Common::Matrix2D& m, IntRect& area) const
{
    // What the element can cover, in whole pixels within the output and
    // the clip.
    const int out_w = static_cast<int>(m_rbuf.width());
    const int out_h = static_cast<int>(m_rbuf.height());
    Rect device = m_clip->GetClipBox();
    Rect element_box;
    if (e.GetBBox(element_box)) {
        Rect mapped = element_box.Transform(m);
        mapped.Normalize();
        if (!Rect::Intersect(device, CullBox(e, mapped, m), device))
            return false;
    }
    if (!Rect::Intersect(device, device, Rect(0, 0, out_w, out_h)))
        return false;
    area.x1 = static_cast<int>(std::clamp(std::floor(device.x1), 0.0, static_cast<double>(out_w)));
    area.y1 = static_cast<int>(std::clamp(std::floor(device.y1), 0.0, static_cast<double>(out_h)));
    area.x2 = static_cast<int>(std::clamp(std::ceil(device.x2), 0.0, static_cast<double>(out_w)));
    area.y2 = static_cast<int>(std::clamp(std::ceil(device.y2), 0.0, static_cast<double>(out_h)));
    return area.x2 > area.x1 && area.y2 > area.y1;
}

bool RenderPage::FillThroughWindows(RenderPage& nested, const TileLattice& t, const IntRect& area, Rasterizer& ras)
{
    if (t.w <= 0 || t.h <= 0)
        return false;
    const Common::Matrix2D to_tile = t.tile_to_grid.Inverse();
    if (!AllFinite(to_tile))
        return false;
    if (!(std::fabs(to_tile.m_a) <= kMaxWindowStep && std::fabs(to_tile.m_b) <= kMaxWindowStep))
        return false;

    // The frame: the tile pixels of the whole grid, the same in every strip
    // and window of it. It is the cells' grid, of which each window is a
    // window, so that whatever is decided on a cell's grid (the reach of
    // its curves, snapping) is decided alike in every window.
    const double grid_x2 = std::max<double>(m_grid.width, static_cast<double>(m_grid.x) + m_rbuf.width());
    const double grid_y2 = std::max<double>(m_grid.height, static_cast<double>(m_grid.y) + m_rbuf.height());
    const Rect spanned = Rect(std::min(0, m_grid.x), std::min(0, m_grid.y), grid_x2, grid_y2).Transform(to_tile);
    const double fu0 = std::floor(spanned.x1) - kFrameMargin, fv0 = std::floor(spanned.y1) - kFrameMargin;
    const double fu1 = std::ceil(spanned.x2) + kFrameMargin, fv1 = std::ceil(spanned.y2) + kFrameMargin;
    if (!(std::fabs(fu0) <= kMaxFrameReach && std::fabs(fv0) <= kMaxFrameReach && std::fabs(fu1) <= kMaxFrameReach &&
          std::fabs(fv1) <= kMaxFrameReach && fu1 - fu0 <= kMaxFrameSide && fv1 - fv0 <= kMaxFrameSide))
        return false;
    const TileWindow frame{static_cast<int64_t>(fu0), static_cast<int64_t>(fv0), static_cast<int32_t>(fu1 - fu0),
                           static_cast<int32_t>(fv1 - fv0)};

    // The slabs: tile columns cut at fixed places of the frame, so that a
    // window cuts a cell's content at the same columns in every strip (its
    // rows may begin and end anywhere: the rasterizer gives a row the same
    // coverage wherever its clip box begins or ends). A row of the page
    // runs along a row of tile pixels when b is 0, and one slab spans the
    // frame; otherwise a slab's window takes, beside the tile pixels of the
    // area in it, the rise of a page row across the slab: slabs are as wide
    // as keeps that, over a row of the page, to the overhead allowed.
    const double rise = std::fabs(to_tile.m_b) * std::max<double>(m_grid.width, m_rbuf.width());
    const double overhead = std::clamp(rise * kWideSlab, kSlabOverhead, kMaxSlabOverhead);
    const int64_t slab_width = static_cast<int64_t>(
        std::clamp(std::floor(overhead / rise), kMinSlabWidth, static_cast<double>(frame.width)));

    // The rows of pieces: as tall as keep the windows of a row of them
    // within the bound and what the budget has left (or, when even a row of
    // pieces kMinPieceRows high does not, within kMaxTilePixels).
    const double width = area.x2 - area.x1, height = area.y2 - area.y1;
    const double pad = 2 * kWindowMargin + 3;
    const double spare = mp_budget->used < mp_budget->limit ? static_cast<double>(mp_budget->limit - mp_budget->used)
                                                             : 0.0;
    const double limit = std::min({std::max(kMinWindowPixels, kAreaSlack * (width + pad) * (height + pad)) +
                                       overhead,
                                   kMaxWindowPixels, spare / m_render_components});
    // The tile columns that samples of the area's columns can read, on any
    // row of the grid (as WindowSpanGenerator finds them), with a margin:
    // a window holds no others. (They depend on the area's columns alone,
    // the same in every strip.)
    double reach_u0 = INFINITY, reach_u1 = -INFINITY;
    for (const double dx : {area.x1 + m_grid.x + 0.5, area.x2 - 1 + m_grid.x + 0.5}) {
        for (const double dy : {std::min(0, m_grid.y) + 0.5, grid_y2 - 0.5}) {
            const double u = to_tile.m_a * dx + to_tile.m_c * dy + to_tile.m_h - 0.5;
            reach_u0 = std::min(reach_u0, std::floor(u) - kWindowMargin);
            reach_u1 = std::max(reach_u1, std::floor(u) + 2 + kWindowMargin);
        }
    }
    // The window of slab `slab` for the area's rows [y1, y2): the tile rows
    // that the samples of those rows in the slab's columns read (as
    // WindowSpanGenerator finds them), with a margin. Height 0 when none.
    const auto slab_window = [&](int64_t slab, int64_t y1, int64_t y2) {
        const double left = static_cast<double>(frame.u0 + slab * slab_width);
        const double right = left + static_cast<double>(slab_width);
        // The corners of the samples' parallelogram, in order.
        const double x1 = area.x1 + m_grid.x + 0.5, x2 = area.x2 - 1 + m_grid.x + 0.5;
        const double ya = y1 + m_grid.y + 0.5, yb = y2 - 1 + m_grid.y + 0.5;
        const double xs[4] = {x1, x2, x2, x1}, ys[4] = {ya, ya, yb, yb};
        double u[4], v[4];
        for (int i = 0; i < 4; ++i) {
            u[i] = to_tile.m_a * xs[i] + to_tile.m_c * ys[i] + to_tile.m_h - 0.5;
            v[i] = to_tile.m_b * xs[i] + to_tile.m_d * ys[i] + to_tile.m_v - 0.5;
        }
        // Its rows over the slab's columns: at the corners within them, and
        // where the sides cross the slab's sides.
        double v_min = INFINITY, v_max = -INFINITY;
        const auto take = [&](double value) {
            v_min = std::min(v_min, value);
            v_max = std::max(v_max, value);
        };
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) % 4;
            if (u[i] >= left && u[i] <= right)
                take(v[i]);
            for (const double side : {left, right})
                if ((u[i] - side) * (u[j] - side) < 0)
                    take(v[i] + (v[j] - v[i]) * (side - u[i]) / (u[j] - u[i]));
        }
        const double u0 = std::max(left - kWindowMargin, reach_u0);
        const double u1 = std::min(right + kWindowMargin, reach_u1);
        TileWindow window{static_cast<int64_t>(u0), 0, static_cast<int32_t>(std::max(u1 - u0, 2.0)), 0};
        if (v_min <= v_max) {
            const double v0 = std::floor(v_min) - kWindowMargin;
            window.v0 = static_cast<int64_t>(v0);
            window.height = static_cast<int32_t>(std::floor(v_max) + 2 + kWindowMargin - v0);
        }
        return window;
    };
    // The slabs the samples of the area's rows [y1, y2) fall in.
    const auto slabs_of = [&](int64_t y1, int64_t y2, int64_t& first, int64_t& last) {
        double u_min = INFINITY, u_max = -INFINITY;
        for (const double dx : {area.x1 + m_grid.x + 0.5, area.x2 - 1 + m_grid.x + 0.5}) {
            for (const double dy : {y1 + m_grid.y + 0.5, y2 - 1 + m_grid.y + 0.5}) {
                const double u = to_tile.m_a * dx + to_tile.m_c * dy + to_tile.m_h - 0.5;
                u_min = std::min(u_min, u);
                u_max = std::max(u_max, u);
            }
        }
        first = (static_cast<int64_t>(std::floor(u_min)) - frame.u0) / slab_width;
        last = (static_cast<int64_t>(std::floor(u_max)) - frame.u0) / slab_width;
    };
    // The windows of the rows of pieces of piece_h rows, counted before any
    // is planned (a few steps for each row of pieces): a lattice sheared
    // nearly flat on the page crosses millions of slabs in every row of
    // pieces, which the planning alone would take minutes to walk.
    const auto window_count = [&](int64_t piece_h) {
        double count = 0;
        for (int64_t y = area.y1; y < area.y2 && count <= kMaxWindows; y += piece_h) {
            int64_t first, last;
            slabs_of(y, std::min<int64_t>(y + piece_h, area.y2), first, last);
            count += static_cast<double>(last - first + 1);
            ++m_pattern_counts.planned;
        }
        return count;
    };
    // The pixels of the windows of the rows of pieces of piece_h rows.
    const auto row_pixels = [&](int64_t piece_h) {
        double most = 0;
        for (int64_t y = area.y1; y < area.y2; y += piece_h) {
            const int64_t y2 = std::min<int64_t>(y + piece_h, area.y2);
            int64_t first, last;
            slabs_of(y, y2, first, last);
            double pixels = 0;
            for (int64_t slab = first; slab <= last; ++slab) {
                const TileWindow window = slab_window(slab, y, y2);
                pixels += static_cast<double>(window.width) * window.height;
                ++m_pattern_counts.planned;
            }
            most = std::max(most, pixels);
        }
        return most;
    };
    // Each height tried is first counted: past kMaxWindows windows (lower
    // rows of pieces only take more), the route is refused.
    int64_t piece_h = static_cast<int64_t>(height);
    const auto plan = [&](int64_t rows_high, double& pixels) {
        if (window_count(rows_high) > kMaxWindows)
            return false;
        pixels = row_pixels(rows_high);
        return true;
    };
    double held;
    if (!plan(piece_h, held))
        return false;
    for (double rows = 2; held > limit && piece_h > kMinPieceRows; rows = std::ceil(rows * 1.25)) {
        piece_h = std::max(static_cast<int64_t>(kMinPieceRows), static_cast<int64_t>(std::ceil(height / rows)));
        if (!plan(piece_h, held))
            return false;
    }
    // A lattice sheared so much that rows of pieces kMinPieceRows high pass
    // the bound takes lower ones, down to a row of the page.
    const double bound = std::max(limit, std::min(kMaxTilePixels, spare / m_render_components));
    while (held > bound && piece_h > 1) {
        piece_h = std::max<int64_t>(1, piece_h / 2);
        if (!plan(piece_h, held))
            return false;
    }
    if (!(held <= bound))
        return false;

    // The windows of a row of pieces and where each lies in the buffer.
    std::vector<TileWindow> windows;
    std::vector<uint64_t> offsets;
    std::vector<int64_t> strides;
    int64_t laid_out = -1, first_slab = 0;
    const auto lay_out = [&](int64_t row) {
        if (row == laid_out)
            return;
        laid_out = row;
        const int64_t y1 = area.y1 + row * piece_h, y2 = std::min<int64_t>(y1 + piece_h, area.y2);
        int64_t last;
        slabs_of(y1, y2, first_slab, last);
        const size_t count = static_cast<size_t>(last - first_slab + 1);
        windows.resize(count);
        strides.resize(count);
        offsets.assign(count + 1, 0);
        for (size_t i = 0; i < count; ++i) {
            windows[i] = slab_window(first_slab + static_cast<int64_t>(i), y1, y2);
            offsets[i + 1] = offsets[i] + PatternBufferBytes(windows[i].width, windows[i].height, strides[i]);
        }
    };

    // The cells of every window, before any is drawn, and the bytes of the
    // largest row of windows: one buffer serves them all. The buffer of the
    // last fill is taken again when it is large enough and not much larger
    // (the next strip of the page, whose windows differ by a few bytes), and
    // a new one has a sixteenth to spare: buffers of nearly equal sizes given
    // back and taken in turn leave the heap holding several.
    // A window of a legible pattern meets a few cells: where one meets
    // kMaxPatternCells or more, or the windows meet more than
    // kCellsPerWindow each on average (cells whose box is many steps wide,
    // which every window would draw again), the layer draws each cell once.
    double cells = 0, most_cells = 0, count = 0;
    uint64_t most = 0;
    const int64_t rows = (static_cast<int64_t>(height) + piece_h - 1) / piece_h;
    for (int64_t row = 0; row < rows; ++row) {
        lay_out(row);
        for (const TileWindow& window : windows) {
            double i0, i1, j0, j1;
            CellRange(t, window, i0, i1, j0, j1);
            const double meets = (i1 - i0 + 1) * (j1 - j0 + 1);
            cells += meets;
            most_cells = std::max(most_cells, meets);
        }
        count += static_cast<double>(windows.size());
        most = std::max(most, offsets.back());
    }
    if (!(most_cells < kMaxPatternCells) || !(cells <= kMaxPatternCells + kCellsPerWindow * count))
        return false;
    const uint64_t kept = m_pattern_buffer.Capacity();
    const bool again = kept >= most && kept - most <= most / 4 && kept <= spare;
    const uint64_t rounded = (most + most / 16 + kBufferGranule - 1) / kBufferGranule * kBufferGranule;
    if (again)
        most = kept;
    else if (rounded <= spare)
        most = rounded;
    VQZ_CHECK(most <= UINT32_MAX, "Pattern windows of %llu bytes are too large", static_cast<unsigned long long>(most));
    LayerReservation hold(*mp_budget, most);
    if (!again)
        m_pattern_buffer.Resize(static_cast<uint32_t>(most));

    // A window is drawn when the sweep first asks for a sample of its slab.
    const auto draw = [&](int64_t slab, int64_t row) {
        lay_out(row);
        const int64_t i = slab - first_slab;
        if (i < 0 || i >= static_cast<int64_t>(windows.size()))
            return WindowSpanGenerator::Window{BufferView{m_pattern_buffer.Data(), 0, 0, 0, m_render_components - 1},
                                               0, 0};
        const TileWindow& window = windows[static_cast<size_t>(i)];
        uint8_t* pixels = m_pattern_buffer.Data() + offsets[static_cast<size_t>(i)];
        const BufferView view = ClearPatternBuffer(pixels, window.width, window.height, strides[static_cast<size_t>(i)]);
        ++m_pattern_counts.windows;
        if (!IsCancelled())
            DrawLatticeCells(nested, t, window, frame, pixels, view);
        return WindowSpanGenerator::Window{view, window.u0, window.v0};
    };
    WindowSpanGenerator gen(to_tile, m_grid.x, m_grid.y, area, piece_h, frame.u0, slab_width, draw);
    ComposeBuffer(ras, gen);
    return true;
}

void RenderPage::FillThroughLayer(RenderPage& nested, const TileLattice& t, const IntRect& area, Rasterizer& ras)
{
    // The cells that reach the area, drawn into a layer of it at their
    // device places.
    Rect r = Rect(area.x1, area.y1, area.x2, area.y2).Transform(t.to_device.Inverse());
    r.Normalize();
    if (!(r.x2 > r.x1) || !(r.y2 > r.y1) || !std::isfinite(r.x1) || !std::isfinite(r.x2) || !std::isfinite(r.y1) ||
        !std::isfinite(r.y2))
        return;
    const Rect& bbox = t.bbox;
    const double i0 = std::floor((r.x1 - bbox.x2) / t.x_step), i1 = std::ceil((r.x2 - bbox.x1) / t.x_step);
    const double j0 = std::floor((r.y1 - bbox.y2) / t.y_step), j1 = std::ceil((r.y2 - bbox.y1) / t.y_step);
    CheckCellCount(i1 - i0, j1 - j0);
    const int32_t width = area.x2 - area.x1, height = area.y2 - area.y1;
    int64_t stride;
    const uint64_t bytes = PatternBufferBytes(width, height, stride);
    LayerReservation hold(*mp_budget, bytes);
    m_pattern_buffer.Resize(static_cast<uint32_t>(bytes));
    const BufferView view = ClearPatternBuffer(m_pattern_buffer.Data(), width, height, stride);
    const Common::Matrix2D to_layer = Common::Matrix2D::Translation(-area.x1, -area.y1).Multiply(t.to_device);
    const int64_t columns = static_cast<int64_t>(i1 - i0), rows = static_cast<int64_t>(j1 - j0);
    for (int64_t b = 0; b < rows && !IsCancelled(); ++b) {
        for (int64_t a = 0; a < columns && !IsCancelled(); ++a) {
            const double i = i0 + static_cast<double>(a), j = j0 + static_cast<double>(b);
            const Common::Matrix2D step = Common::Matrix2D::Translation(i * t.x_step, j * t.y_step);
            // The layer is the window of the grid at the area's corner.
            DrawPatternCell(nested, t, to_layer.Multiply(step), t.to_grid.Multiply(step), m_grid.x + area.x1,
                            m_grid.y + area.y1, m_grid.width, m_grid.height, bbox, m_pattern_buffer.Data(), view);
        }
    }
    ++m_pattern_counts.layers;
    BufferSpanGenerator gen(view, -area.x1, -area.y1);
    ComposeBuffer(ras, gen);
}

} // namespace PDF
} // namespace vqz
