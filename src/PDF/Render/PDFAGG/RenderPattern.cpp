// Tiling patterns as fill or stroke colour.
//
// A nested renderer draws the pattern's cell at every lattice position that
// reaches one tile: a buffer of exactly one period in each direction, at the
// device scale of the pattern's axes (rounded so that the period is a whole
// number of pixels). The area is then painted by sampling that tile,
// repeated without end, through the map from tile pixels to the device.
// When one period is larger than the page, or its tile would take more than
// kMaxTilePixels, the cells that reach the element are drawn straight into a
// layer of the element's box within the output instead: a strip of a page
// at a high resolution then holds the cells of its own rows, never a whole
// repeat of hundreds of megabytes.
//
// Either way the number of cells drawn is bounded (kMaxPatternCells): a
// pattern whose cell bound is huge against its step is refused, never drawn
// by millions of nested renders.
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
#include "PDF/Render/PDFAGG/GuardBand.h"
#include "PDF/Render/PDFAGG/LayerBudget.h"
#include "PDF/Render/PDFAGG/ScopeExit.h"

namespace vqz {
namespace PDF {

namespace {

// Most cells one tiling fill may draw.
constexpr double kMaxPatternCells = 65536;

// Most pixels of a tile drawn whole: 4096 x 4096, 64 MiB in RGB and 80 MiB
// in CMYK. A tile is never larger than the page, so every page of up to
// that many pixels (a letter page up to 420 dpi, an A3 page up to 290 dpi)
// is drawn through tiles as before; a larger repeat is drawn cell by cell
// into a layer of the area drawn, which a strip cuts to its rows. Counted
// in pixels, not bytes, so that a page chooses alike in RGB and in CMYK.
constexpr double kMaxTilePixels = 4096.0 * 4096.0;

void CheckCellCount(double columns, double rows)
{
    VQZ_CHECK(columns * rows < kMaxPatternCells, "too many cells in pattern");
}

} // namespace

void RenderPage::FillWithTilingPattern(const Element& e, bool fill, const Common::Matrix2D& m, Rasterizer& ras)
{
    TileResult tile;
    if (!GenerateTilingPattern(e, fill, m, tile))
        return;
    const BufferView view{m_pattern_buffer.Data(), tile.width, tile.height, tile.stride, m_render_components - 1};
    if (tile.tile_mode) {
        TileSpanGenerator gen(view, tile.tile_to_grid.Inverse(), m_grid.x, m_grid.y);
        ComposeBuffer(ras, gen);
    } else {
        BufferSpanGenerator gen(view, -tile.x0, -tile.y0);
        ComposeBuffer(ras, gen);
    }
}

bool RenderPage::GenerateTilingPattern(const Element& e, bool fill, const Common::Matrix2D& m, TileResult& result)
{
    GState* gs = e.GetGState();
    const PatternColor& pattern = fill ? gs->GetFillPattern() : gs->GetStrokePattern();
    if (!pattern.IsValid() || (pattern.GetType() != PatternColor::e_uncolored_tiling_pattern &&
                               pattern.GetType() != PatternColor::e_colored_tiling_pattern))
        return false;
    CheckNestingDepth(0);

    // Pattern space to device pixels: pattern space is the default space of
    // the content that named the pattern.
    const Common::Matrix2D base = m_source ? m_source->GetDefaultMatrixAt(gs, fill) : Common::Matrix2D();
    const Common::Matrix2D to_device = m.Multiply(base.Multiply(pattern.GetMatrix()));
    const Common::Matrix2D to_grid = m_grid.matrix.Multiply(base.Multiply(pattern.GetMatrix()));
    if (!AllFinite(to_device) || to_device.Determinant() == 0 || !AllFinite(to_grid))
        return false;
    Rect bbox = pattern.GetBBox();
    bbox.Normalize();
    const double x_step = std::fabs(pattern.GetXStep());
    const double y_step = std::fabs(pattern.GetYStep());
    if (!(bbox.x2 > bbox.x1) || !(bbox.y2 > bbox.y1) || !(x_step > 0) || !(y_step > 0) || !std::isfinite(x_step) ||
        !std::isfinite(y_step))
        return false;

    const int out_w = static_cast<int>(m_rbuf.width());
    const int out_h = static_cast<int>(m_rbuf.height());
    const int bpp = m_render_components;
    // Device pixels of one period along each pattern axis.
    const double x_period = x_step * std::hypot(to_device.m_a, to_device.m_b);
    const double y_period = y_step * std::hypot(to_device.m_c, to_device.m_d);
    if (!std::isfinite(x_period) || !std::isfinite(y_period) || out_w <= 0 || out_h <= 0)
        return false;
    // A period larger than the grid (the whole page, not the area of it
    // drawn), or a tile of more than kMaxTilePixels, is drawn at full size.
    // Both depend on the pattern and the page's grid alone: the choice is
    // the same in every strip and window, whatever was drawn before.
    const double grid_w = std::max(m_grid.width, out_w);
    const double grid_h = std::max(m_grid.height, out_h);
    const double tile_w = std::max(1.0, std::round(x_period)), tile_h = std::max(1.0, std::round(y_period));
    result.tile_mode = x_period <= grid_w && y_period <= grid_h && tile_w * tile_h <= kMaxTilePixels;
    const bool tiny = x_period <= 0.5 && y_period <= 0.5;

    std::unique_ptr<RenderPage> nested = MakeNestedRenderer();
    nested->UseOwnHinters();
    nested->SetAntiAliasing(m_anti_aliasing && !tiny);
    nested->SetThinLineAdjustment(m_thin_line_1, m_thin_line_2);
    nested->SetOverprintActive(m_overprint_active);

    // Draws the cell placed by `cell` (pattern space to buffer pixels, and
    // `grid_cell` to the grid's), clipped to `clip` in pattern space.
    const auto draw_cell = [&](const Common::Matrix2D& cell, const Common::Matrix2D& grid_cell, int32_t x, int32_t y,
                               int32_t width, int32_t height, const Rect& clip) {
        nested->SetGrid(grid_cell, x, y, width, height);
        m_source->PatternBegin(gs, fill, true);
        ScopeExit end([&] { m_source->End(); });
        nested->m_matrix_stack.push_back(cell);
        ScopeExit pop([&] { nested->m_matrix_stack.pop_back(); });
        nested->Render(m_pattern_buffer.Data(), result.width, result.height, static_cast<int>(result.stride), bpp,
                       bpp, 0, 0, m_source, cell, clip, nullptr, m_cancel, nullptr, false);
    };
    // Sizes the buffer for `width` x `height` pixels; its bytes.
    const auto buffer_bytes = [&](int width, int height) {
        result.width = width;
        result.height = height;
        result.stride = (Common::CheckedMul(static_cast<int64_t>(width), static_cast<int64_t>(bpp)) + 3) & ~int64_t{3};
        const uint64_t size = Common::CheckedMul(static_cast<uint64_t>(result.stride), static_cast<uint64_t>(height));
        VQZ_CHECK(size <= UINT32_MAX, "A pattern tile of %d x %d pixels is too large", width, height);
        return size;
    };
    // Allocates and clears the buffer once its bytes are held in the budget.
    const auto clear_buffer = [&](uint64_t size) {
        m_pattern_buffer.Resize(static_cast<uint32_t>(size));
        std::memset(m_pattern_buffer.Data(), 0, static_cast<size_t>(size));
    };

    if (result.tile_mode) {
        // One period in whole pixels; the cell is drawn at scale (sx, sy)
        // and the rest of the pattern matrix is applied when sampling.
        const int w = static_cast<int>(tile_w);
        const int h = static_cast<int>(tile_h);
        const double sx = w / x_step;
        const double sy = h / y_step;
        // The tile is a grid of its own; it is sampled from the output's.
        result.tile_to_grid = to_grid.Multiply(Common::Matrix2D::Scale(1 / sx, 1 / sy));
        const double x1s = bbox.x1 * sx, x2s = bbox.x2 * sx;
        const double y1s = bbox.y1 * sy, y2s = bbox.y2 * sy;
        // Lattice positions k * w whose cell [k w + x1s, k w + x2s] meets the
        // tile [0, w], and likewise for rows.
        const double i0 = std::floor(-x2s / w), i1 = std::ceil((w - x1s) / w);
        const double j0 = std::floor(-y2s / h), j1 = std::ceil((h - y1s) / h);
        CheckCellCount(i1 - i0 + 1, j1 - j0 + 1);
        const uint64_t size = buffer_bytes(w, h);
        LayerReservation hold(*mp_budget, size);
        clear_buffer(size);
        const Rect tile(0, 0, w, h);
        const int64_t columns = static_cast<int64_t>(i1 - i0) + 1, rows = static_cast<int64_t>(j1 - j0) + 1;
        for (int64_t b = 0; b < rows && !IsCancelled(); ++b) {
            for (int64_t a = 0; a < columns && !IsCancelled(); ++a) {
                const double x = (i0 + static_cast<double>(a)) * w, y = (j0 + static_cast<double>(b)) * h;
                Rect r;
                if (!Rect::Intersect(r, Rect(x + x1s, y + y1s, x + x2s, y + y2s), tile))
                    continue;
                const Rect clip((r.x1 - x) / sx, (r.y1 - y) / sy, (r.x2 - x) / sx, (r.y2 - y) / sy);
                const Common::Matrix2D cell(sx, 0, 0, sy, x, y);
                draw_cell(cell, cell, 0, 0, w, h, clip);
            }
        }
        return true;
    }

    // Full size: the cells that reach what the element can cover, drawn
    // into a layer of its box in whole pixels (within the output and the
    // clip). Content of the cells (transparency groups, soft masks) then
    // works on buffers of that box too, however large the cell: a strip
    // draws the cells of its own rows alone.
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
    const int x0 = static_cast<int>(std::clamp(std::floor(device.x1), 0.0, static_cast<double>(out_w)));
    const int y0 = static_cast<int>(std::clamp(std::floor(device.y1), 0.0, static_cast<double>(out_h)));
    const int x1 = static_cast<int>(std::clamp(std::ceil(device.x2), 0.0, static_cast<double>(out_w)));
    const int y1 = static_cast<int>(std::clamp(std::ceil(device.y2), 0.0, static_cast<double>(out_h)));
    if (x1 <= x0 || y1 <= y0)
        return false;
    Rect r = Rect(x0, y0, x1, y1).Transform(to_device.Inverse());
    r.Normalize();
    if (!(r.x2 > r.x1) || !(r.y2 > r.y1) || !std::isfinite(r.x1) || !std::isfinite(r.x2) || !std::isfinite(r.y1) ||
        !std::isfinite(r.y2))
        return false;
    const double i0 = std::floor((r.x1 - bbox.x2) / x_step), i1 = std::ceil((r.x2 - bbox.x1) / x_step);
    const double j0 = std::floor((r.y1 - bbox.y2) / y_step), j1 = std::ceil((r.y2 - bbox.y1) / y_step);
    CheckCellCount(i1 - i0, j1 - j0);
    const uint64_t size = buffer_bytes(x1 - x0, y1 - y0);
    LayerReservation hold(*mp_budget, size);
    clear_buffer(size);
    result.x0 = x0;
    result.y0 = y0;
    const Common::Matrix2D to_layer = Common::Matrix2D::Translation(-x0, -y0).Multiply(to_device);
    const int64_t columns = static_cast<int64_t>(i1 - i0), rows = static_cast<int64_t>(j1 - j0);
    for (int64_t b = 0; b < rows && !IsCancelled(); ++b) {
        for (int64_t a = 0; a < columns && !IsCancelled(); ++a) {
            const double i = i0 + static_cast<double>(a), j = j0 + static_cast<double>(b);
            const Common::Matrix2D step = Common::Matrix2D::Translation(i * x_step, j * y_step);
            // The layer is the window of the grid at (x0, y0) of the output.
            draw_cell(to_layer.Multiply(step), to_grid.Multiply(step), m_grid.x + x0, m_grid.y + y0, m_grid.width,
                      m_grid.height, bbox);
        }
    }
    return true;
}

} // namespace PDF
} // namespace vqz
