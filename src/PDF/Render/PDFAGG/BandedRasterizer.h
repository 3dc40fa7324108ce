// The anti-aliasing rasterizer of the page renderer, made safe for shapes of
// any complexity.
//
// The library's rasterizer keeps every cell of a shape in memory at once and,
// past its cell limit (1024 blocks of 4096 cells), silently drops the rest:
// parts of a very complex path would vanish. This class has the library's
// interface, but a shape's vertices are only recorded as they are added (in
// the library's 24.8 fixed point). At the sweep the
// shape is handed to the library whole when an upper bound of the cells it
// makes (per segment: the cell columns and rows it crosses, plus the cells
// where it is cut by the clip box) fits the budget: the same vertices in the
// same order, so every shape within the budget renders exactly as the
// library renders it. A larger shape is swept in horizontal bands, each band
// re-added with the clip box cut to its rows and planned to hold a fraction
// of the budget. The consumer sees one sweep of rows in increasing y.
//
// A single pixel row can hold more cells than the budget: a flat shape as
// long as a page two million pixels wide puts two edges of that length
// into one row. Such a row is swept in pieces of columns side by side,
// each planned like a band and re-added with the library's clipper cut to
// its columns, and handed to the consumer as one row. What lies beside a
// piece the clipper folds onto its sides, which are whole pixels, so it
// adds its cover and no area to the piece's first column. A segment that
// crosses a side of a piece is handed over cut where the library's walk
// of it crosses that side, and within the piece cut at every column it
// crosses, where the walk crosses it: the library makes the same cells of
// each part as of that column of the whole segment (a part begun afresh
// at the side would be walked with a slope rounded otherwise). So the
// row's pixels are exactly those of one sweep with room for the whole
// row. A row whose segments alone, folded onto a piece's sides, would
// take half the budget cannot be cut into pieces that fit: it makes
// rewind_scanlines throw.
//
// A shape that lies wholly inside the clip box is handed over with the
// library's clipper switched off: a clipper whose box holds both ends of
// every segment passes each one on unchanged, so this only saves its tests.
//
// Any other shape is cut to the clip box's rows here, not by the library's
// clipper, which starts a cut segment afresh at the cut and so moves where
// it crosses the rows below by a rounding step. A segment that leaves the
// box is handed over row by row, each piece running between the points
// where the library's own walk of the whole segment crosses the row
// boundaries; the library makes exactly the same cells of each piece as of
// that row of the whole segment. So a row's coverage does not depend on
// where the box, or a band, begins or ends: a page drawn in strips, or a
// shape swept in bands, gives the rows of the whole. The library's clipper
// still folds what lies left and right of the box onto its sides, piece by
// piece.
//
// The library draws a line 16,384 pixels wide or wider twice. No line that
// wide is handed to it: every one goes over as pieces cut at points that
// depend only on its two ends, the same pieces in every path above, so the
// rows of a strip or a band stay those of the whole (ForEachSplitPoint in
// the .cpp file).
//
// When the shape is one axis-aligned rectangle (four corners, as `re` and
// most fills of tables and charts give), its rows are made directly: per
// row, the two cells of its vertical edges with exactly the cover and area
// the library would store for them, swept with the library's own arithmetic
// (alpha from its gamma table and filling rule). This skips the cell store,
// the sort and the general sweep; the rows are byte for byte the library's.
//
// Coordinates reach the library's fixed point through one conversion,
// Upscale, which never casts a value outside int's range. move_to_d and
// line_to_d first fold every segment that leaves the guard band onto it
// (FoldToGuardBand in GuardBand.h), closing lines included, so a shape
// reaching any distance fills exactly inside the band. A point that is not
// finite makes the whole shape empty until the next reset: no part of such
// a shape can be placed.
//
// Callers must use this type (not the library's base) for every call, since
// the methods below hide the base's non-virtual ones.
#pragma once

#include "PDF/Render/PDFAGG/GuardBand.h"

#include <agg_rasterizer_scanline_aa.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vqz {
namespace PDF {

class BandedRasterizer : private agg::rasterizer_scanline_aa<> {
    using Base = agg::rasterizer_scanline_aa<>;

public:
    // Cells one sweep may hold: the library's block limit times its block
    // size, about 100 MB of cells and sort pointers.
    static constexpr unsigned kBlockLimit = 1024;
    static constexpr int64_t kCellBudget = int64_t{kBlockLimit} * 4096;
    // Cells a band is planned to hold: a quarter of the budget, so that the
    // cells of a band stay within the processor's caches while sorted.
    static constexpr int64_t kBandDivisor = 16;
    // The library draws a line this wide (24.8 fixed point) or wider twice:
    // no line handed to it is (see ForEachSplitPoint in the .cpp file).
    static constexpr int64_t kWideLine = int64_t{16384} << agg::poly_subpixel_shift;

    BandedRasterizer() : Base(kBlockLimit), m_budget(DefaultCellBudget()) {}

    // ---- the library's interface -----------------------------------------
    void reset();
    void reset_clipping();
    void clip_box(double x1, double y1, double x2, double y2);
    using Base::apply_gamma;
    void auto_close(bool on)
    {
        m_auto_close = on;
        Base::auto_close(on);
    }
    using Base::calculate_alpha;
    void filling_rule(agg::filling_rule_e rule)
    {
        m_rule = rule;
        Base::filling_rule(rule);
    }
    template <class GammaF>
    void gamma(const GammaF& gamma_function)
    {
        ++m_gamma_version;
        Base::gamma(gamma_function);
    }
    // Changes with every gamma table set (0: none set yet).
    uint64_t GammaVersion() const { return m_gamma_version; }

    void move_to_d(double x, double y)
    {
        if (m_sorted)
            reset();
        if (m_invalid)
            return;
        if (!std::isfinite(x) || !std::isfinite(y)) [[unlikely]] {
            Invalidate();
            return;
        }
        // The library closes the open polygon with a straight line between
        // the points as recorded: a closing line that leaves the band is
        // folded here instead.
        if (m_has_line && m_auto_close && !(m_in && m_start_in)) [[unlikely]]
            close_polygon();
        m_in = InBand(x, y);
        Push(kMove, Upscale(ClampToGuardBand(x)), Upscale(ClampToGuardBand(y)));
        m_start_x = m_path.back().x;
        m_start_y = m_path.back().y;
        m_cur_x = m_start_dx = x;
        m_cur_y = m_start_dy = y;
        m_start_in = m_in;
        m_has_line = false;
    }
    void line_to_d(double x, double y)
    {
        if (m_sorted) [[unlikely]]
            Regrow();
        if (m_invalid)
            return;
        if (!std::isfinite(x) || !std::isfinite(y)) [[unlikely]] {
            Invalidate();
            return;
        }
        const bool in = InBand(x, y);
        if (in && m_in)
            Push(kLine, Upscale(x), Upscale(y));
        else
            Fold(x, y);
        m_cur_x = x;
        m_cur_y = y;
        m_in = in;
        m_has_line = true;
    }
    void close_polygon()
    {
        if (!m_has_line)
            return;
        if (m_sorted) [[unlikely]]
            Regrow();
        if (!(m_in && m_start_in)) [[unlikely]]
            Fold(m_start_dx, m_start_dy);
        Push(kClose, m_start_x, m_start_y);
        m_cur_x = m_start_dx;
        m_cur_y = m_start_dy;
        m_in = m_start_in;
        m_has_line = false;
    }
    void add_vertex(double x, double y, unsigned cmd)
    {
        if (agg::is_move_to(cmd))
            move_to_d(x, y);
        else if (agg::is_vertex(cmd))
            line_to_d(x, y);
        else if (agg::is_close(cmd))
            close_polygon();
    }
    template <class VertexSource>
    void add_path(VertexSource& vs, unsigned path_id = 0)
    {
        double x;
        double y;
        unsigned cmd;
        vs.rewind(path_id);
        if (m_sorted)
            reset();
        while (!agg::is_stop(cmd = vs.vertex(&x, &y)))
            add_vertex(x, y, cmd);
    }

    int min_x() const { return m_banded || m_rect ? m_bounds_x1 : Base::min_x(); }
    int min_y() const { return m_banded || m_rect ? m_bounds_y1 : Base::min_y(); }
    int max_x() const { return m_banded || m_rect ? m_bounds_x2 : Base::max_x(); }
    int max_y() const { return m_banded || m_rect ? m_bounds_y2 : Base::max_y(); }

    void sort();
    bool rewind_scanlines();
    // Sorts the shape and makes row y the next row a sweep may yield (the
    // sweep then goes on from y); false when the shape holds nothing at or
    // around y.
    bool navigate_scanline(int y);
    template <class Scanline>
    bool sweep_scanline(Scanline& sl)
    {
        if (m_rect)
            return SweepRectangle(sl);
        if (!m_banded)
            return Base::sweep_scanline(sl);
        for (;;) {
            if (m_band_live) {
                if (m_band_piece) [[unlikely]] {
                    if (SweepRowPieces(sl))
                        return true;
                } else if (Base::sweep_scanline(sl)) {
                    return true;
                }
            }
            if (!NextBand())
                return false;
        }
    }

    // ---- additions ------------------------------------------------------------
    struct Vertex {
        int32_t x;  // 24.8 fixed point, as the library keeps it
        int32_t y;
        uint32_t cmd;  // kMove, kLine or kClose
        bool operator==(const Vertex&) const = default;
    };
    // What decides the coverage a sweep yields: the recorded shape, the clip
    // box as given (its fixed point follows from it), the filling rule,
    // whether open polygons close, and the gamma table in force (by its
    // version in this rasterizer; GetGammaTable gives the table itself).
    struct ShapeKey {
        std::vector<Vertex> path;
        double clip[4] = {0, 0, 0, 0};
        uint64_t gamma_version = 0;
        agg::filling_rule_e rule = agg::fill_non_zero;
        bool clipping = false;
        bool auto_close = true;
    };
    // Copies the key of the current shape into `key` (its storage reused).
    void CopyShapeKey(ShapeKey& key) const;
    // The vertices of the current shape: the length of its key's path.
    size_t GetPathSize() const { return m_path.size(); }
    // True when the current shape would sweep exactly as the one of `key`.
    bool HasShapeKey(const ShapeKey& key) const;
    // Makes the shape of `key` the current one, with its clip box, filling
    // rule and closing of polygons, as if it had just been added here: with
    // the same gamma table (SetGammaTable) it sweeps exactly as the
    // rasterizer it was copied from. A stored clip is made again this way.
    void LoadShapeKey(const ShapeKey& key);
    // The gamma table: the alpha of each coverage 0..255.
    using GammaTable = std::array<unsigned, 256>;
    void GetGammaTable(GammaTable& table) const;
    // Sets the gamma table entry by entry (a new gamma version).
    void SetGammaTable(const GammaTable& table);

    // True when a clip box is set and the device box (x1, y1)-(x2, y2) lies
    // wholly outside it: nothing added within that box can cover a pixel.
    bool OutsideClipBox(double x1, double y1, double x2, double y2) const
    {
        constexpr double kUnit = 1.0 / 256;  // the 24.8 fixed point of the clip box
        return m_clipping && (x2 < m_clip_x1 * kUnit || x1 > m_clip_x2 * kUnit || y2 < m_clip_y1 * kUnit ||
                              y1 > m_clip_y2 * kUnit);
    }

    // The clip box in the library's 24.8 fixed point, normalised (x1, y1,
    // x2, y2); false when none is set.
    bool GetFixedClipBox(int32_t box[4]) const
    {
        box[0] = m_clip_x1;
        box[1] = m_clip_y1;
        box[2] = m_clip_x2;
        box[3] = m_clip_y2;
        return m_clipping;
    }

    // The pixel columns the recorded shape spans, cut to the clip box's
    // columns (first and last; false for a shape with no points). They
    // depend on the shape and the clip box's sides, not on which rows the
    // clip box holds: a page drawn in strips gets the columns of the whole
    // page in every strip, where the cells of a sweep (min_x, max_x) only
    // reach as far as the shape does within the strip's rows. For a shape
    // inside the clip box they are the library's min_x and max_x.
    bool PathColumns(int& x1, int& x2) const;

    // True while the current shape is too large for one sweep.
    bool IsBanded() const { return m_banded || CellEstimate() > m_budget; }
    // The upper bound of the cells of the current shape.
    int64_t CellEstimate() const;
    // Lowers the budget (tests); 0 restores kCellBudget. Bands are planned to
    // hold a quarter of it.
    void SetCellBudgetForTesting(int64_t cells) { m_budget = cells > 0 ? cells : kCellBudget; }
    // Lowers the budget of the rasterizers made from then on, in every
    // thread (tests and fuzzing, which reach bands and row pieces through
    // whole pages); 0 restores kCellBudget.
    static void SetDefaultCellBudgetForTesting(int64_t cells);
    // True when a sweep of the current shape has begun and some row of it
    // is swept in pieces of columns.
    bool HasRowPieces() const
    {
        return m_banded && std::any_of(m_bands.begin(), m_bands.end(), [](const Band& b) { return b.piece; });
    }
    // True when the current shape was handed to the library with its clipper
    // switched off (it lies inside the clip box).
    bool IsUnclipped() const { return m_base_unclipped && m_fed; }
    // True while the current shape is swept as a rectangle, not by the library.
    bool IsDirectRectangle() const { return m_rect; }
    // One run of a rectangle row: len 0 is one cell at x, else len pixels
    // from x; alpha is the cover.
    struct RowRun {
        int x;
        unsigned len;
        unsigned alpha;
    };
    // The rows of a direct rectangle, after rewind_scanlines answered true,
    // without a scanline: f(y, runs, count) for every row that covers
    // anything, in increasing y, until f answers false. The runs are what
    // sweep_scanline would put into the scanline for that row.
    template <class F>
    void ForEachRectangleRow(F&& f)
    {
        int y;
        while (m_rect && NextRectangleRow(y))
            if (!f(y, static_cast<const RowRun*>(m_row), m_row_count))
                return;
    }
    // Turns the direct rectangle rows on or off for rasterizers reset from
    // then on, in every thread (tests compare both; on by default).
    static void SetDirectRectangles(bool on) { s_direct_rectangles.store(on, std::memory_order_relaxed); }

    // To 24.8 fixed point, halves rounded up: unlike the library's rounding
    // (halves away from zero), a shape moved by whole pixels lands on the
    // same subpixels, moved by as much, on both sides of zero. The one
    // conversion of a coordinate to the fixed point: a value beyond
    // kFixedReach pixels gives that reach (shapes are folded onto the guard
    // band, half as far, before they get here), one that is not a number
    // gives 0.
    static constexpr double kFixedReach = 2 * kGuardBand;
    static int32_t Upscale(double v)
    {
        constexpr double kScale = agg::poly_subpixel_scale;
        constexpr double kLimit = kFixedReach * kScale;  // 2^30: differences stay within 32 bits
        const double s = std::floor(v * kScale + 0.5);
        if (s >= -kLimit && s <= kLimit) [[likely]]
            return static_cast<int32_t>(s);
        if (std::isnan(s))
            return 0;
        return static_cast<int32_t>(s < 0 ? -kLimit : kLimit);
    }

private:
    struct Band {
        int32_t y1;  // first row
        int32_t y2;  // one past the last row
        // A piece of a row too complex for one sweep: the pixel columns
        // [x1, x2). The pieces of a row follow each other from left to
        // right and are swept together as that row.
        bool piece = false;
        int32_t x1 = 0;
        int32_t x2 = 0;
    };
    // Takes the rows of the pieces of one row as one row: the spans of
    // each piece are added to the consumer's scanline, which is finalized
    // once, after the last piece.
    template <class Scanline>
    struct PieceRow {
        Scanline& sl;
        unsigned spans = 0;  // of the piece being swept
        bool any = false;
        void reset_spans() { spans = 0; }
        void add_cell(int x, unsigned cover)
        {
            sl.add_cell(x, cover);
            ++spans;
            any = true;
        }
        void add_span(int x, unsigned len, unsigned cover)
        {
            sl.add_span(x, len, cover);
            ++spans;
            any = true;
        }
        unsigned num_spans() const { return spans; }
        void finalize(int) {}
    };
    static constexpr uint32_t kMove = 1;
    static constexpr uint32_t kLine = 2;
    static constexpr uint32_t kClose = 3;
    static std::atomic<bool> s_direct_rectangles;

    void Push(uint32_t cmd, int32_t x, int32_t y) { m_path.push_back(Vertex{x, y, cmd}); }
    static bool InBand(double x, double y) { return std::fabs(x) <= kGuardBand && std::fabs(y) <= kGuardBand; }
    // Lines from the current point to (x, y), folded onto the guard band; a
    // piece that adds no length is left out.
    void Fold(double x, double y);
    // A point that is not finite: the shape is emptied and takes no more
    // points until the next reset.
    void Invalidate();
    struct Box {
        int32_t x1, y1, x2, y2;
    };
    // The bounding box of the recorded vertices (not empty), worked out once
    // per shape.
    const Box& PathBox() const;
    // The polygons of the recorded shape: each from a move (the first also
    // from lines before any move) to the next, with the rows its vertices
    // span (24.8 fixed point, the start of lines before a move included).
    struct Polygon {
        size_t first;
        size_t end;
        int32_t y1;
        int32_t y2;
    };
    // Worked out once per shape, when it is swept in bands.
    const std::vector<Polygon>& Polygons() const;
    // Calls f(x1, y1, x2, y2) for the segments, in order, that the library
    // makes of the recorded shape with polygons closed as it closes them,
    // but those of polygons wholly above or below the rows lo..hi (24.8,
    // inclusive): every segment that meets those rows, and so all that a
    // sweep of them takes. A band of a shape of many small polygons (the
    // dashes of a stroke) visits those near it, not every vertex.
    template <class F>
    void ForEachSegmentNear(int64_t lo, int64_t hi, F&& f) const;
    // The shape grows after a sort: it is settled again at the next one.
    void Regrow();
    // Adds one segment's upper bound of cells to `sum`.
    void AddSegment(int64_t& sum, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void StartBanding();
    // At the sweep: rows straight from a rectangle, the whole shape to the
    // library, or bands.
    void Settle();
    // The recorded shape into the library (its clipper off), wide lines as
    // their pieces.
    void Replay();
    // The recorded shape into the emptied library, cut to the rows y1..y2
    // (24.8 fixed point, inclusive) and, by the library's clipper, to the
    // clip box's columns (see the file comment), or with `piece` to those
    // of the clip box within its pixel columns [piece->x1, piece->x2).
    void ReplayWindow(int32_t y1, int32_t y2, const Band* piece = nullptr);
    // One segment of ReplayWindow (a piece of a wide line being a segment
    // of its own): whole when it stays inside the window, else as the pieces
    // of its rows inside it.
    void WindowSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // A line to the library, moving there first unless it goes on from the
    // end of the last one; while a piece of a row is re-added, a line that
    // crosses a side of the piece goes as EmitAcrossPiece.
    void EmitLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        if (m_cutting && y1 != y2 && CrossesPieceSide(x1, x2)) [[unlikely]]
            EmitAcrossPiece(x1, y1, x2, y2);
        else
            EmitRaw(x1, y1, x2, y2);
    }
    void EmitRaw(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        if (!m_pen_set || m_pen_x != x1 || m_pen_y != y1)
            Base::move_to(x1, y1);
        Base::line_to(x2, y2);
        m_pen_set = true;
        m_pen_x = x2;
        m_pen_y = y2;
    }
    bool CrossesPieceSide(int32_t x1, int32_t x2) const
    {
        const int32_t lo = std::min(x1, x2);
        const int32_t hi = std::max(x1, x2);
        return (lo < m_cut_x1 && hi > m_cut_x1) || (lo < m_cut_x2 && hi > m_cut_x2);
    }
    // A line within one pixel row that crosses a side of the piece (see
    // the file comment): cut where the clip box's sides cut it, as the
    // library's clipper cuts it; its part within the clip box cut at the
    // piece's sides and, within the piece, at every column, where the
    // library's walk of that part crosses them.
    void EmitAcrossPiece(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // The whole recorded shape into the emptied library, its clipper off when
    // the shape lies inside the clip box.
    void Feed();
    // Upper bound of the cells of the recorded shape within rows [y1, y2).
    int64_t EstimateRows(int32_t y1, int32_t y2) const;
    void PlanBands(int32_t y1, int32_t y2);
    // The pieces of row y within the columns [x1, x2) (pixels), whose
    // cells are at most `est`: as few as hold `limit` cells each.
    void PlanRowPieces(int32_t y, int32_t x1, int32_t x2, int64_t est, int64_t limit);
    // Upper bound of the cells of the recorded shape within row y and the
    // columns [x1, x2) (pixels, cut to the clip box): with x1 = x2, what
    // every piece of the row costs whatever its columns.
    int64_t EstimatePiece(int32_t y, int32_t x1, int32_t x2) const;
    // Builds band m_band (re-adding the recorded shape); false when empty.
    // A piece of a row is built as the row is swept (SweepRowPieces).
    bool BuildBand();
    // Re-adds the recorded shape cut to the piece m_band; false when empty.
    bool BuildPiece();
    // Re-adds the recorded shape cut to the rows of band `b` (and to its
    // columns when it is a piece of a row).
    void ReplayBand(const Band& b);
    // Sweeps the pieces of the row from m_band on into `sl` as one row,
    // leaving m_band on its last piece; false when the row covers nothing.
    template <class Scanline>
    [[gnu::noinline]] bool SweepRowPieces(Scanline& sl)
    {
        PieceRow<Scanline> row{sl};
        sl.reset_spans();
        const int32_t y = m_bands[m_band].y1;
        for (;;) {
            if (BuildPiece())
                Base::sweep_scanline(row);
            if (m_band + 1 >= m_bands.size() || !m_bands[m_band + 1].piece || m_bands[m_band + 1].y1 != y)
                break;
            ++m_band;
        }
        m_band_live = false;
        if (!row.any)
            return false;
        sl.finalize(y);
        return true;
    }
    bool NextBand();
    void RestoreClip();
    // Sets up the rectangle rows when the recorded shape is a rectangle.
    bool StartRectangle();

    // The rectangle's row that is covered `h` subpixel rows high: the cells
    // of its two vertical edges (merged when they share a column) through
    // the library's sweep arithmetic, as at most three runs.
    void PlanRectangleRow(int h);

    // The next row of the rectangle that covers anything, planned in m_row.
    bool NextRectangleRow(int& y)
    {
        constexpr int kShift = agg::poly_subpixel_shift;
        while (m_rect_row <= m_bounds_y2) {
            y = m_rect_row++;
            const int64_t top = std::max<int64_t>(m_rect_y1, int64_t{y} << kShift);
            const int64_t bottom = std::min<int64_t>(m_rect_y2, (int64_t{y} + 1) << kShift);
            if (bottom <= top)
                continue;
            const int h = static_cast<int>(bottom - top);
            if (h != m_row_h)  // every inner row is the same: planned once
                PlanRectangleRow(h);
            if (m_row_count == 0)
                continue;
            return true;
        }
        return false;
    }

    template <class Scanline>
    bool SweepRectangle(Scanline& sl)
    {
        int y;
        if (!NextRectangleRow(y))
            return false;
        sl.reset_spans();
        for (int i = 0; i < m_row_count; ++i) {
            const RowRun& r = m_row[i];
            if (r.len == 0)
                sl.add_cell(r.x, r.alpha);
            else
                sl.add_span(r.x, r.len, r.alpha);
        }
        sl.finalize(y);
        return true;
    }

    std::vector<Vertex> m_path;
    agg::filling_rule_e m_rule = agg::fill_non_zero;
    uint64_t m_gamma_version = 0;
    // CellEstimate's answer and PathBox, and the number of recorded vertices
    // they were worked out for (a shape only grows until it is reset).
    static constexpr size_t kUnknown = SIZE_MAX;
    mutable int64_t m_estimate = 0;
    mutable size_t m_estimate_at = kUnknown;
    mutable Box m_box{0, 0, 0, 0};
    mutable size_t m_box_at = kUnknown;
    mutable std::vector<Polygon> m_polygons;
    mutable size_t m_polygons_at = kUnknown;
    // kCellBudget, unless lowered for tests.
    static int64_t DefaultCellBudget();
    int64_t m_budget;
    bool m_sorted = false;
    bool m_banded = false;
    bool m_fed = false;  // the library holds the whole shape
    bool m_band_live = false;
    bool m_band_piece = false;  // band m_band is a piece of a row
    bool m_clip_altered = false;
    bool m_auto_close = true;  // as set on the library
    // ReplayWindow's window (24.8 fixed point, inclusive) and the end of the
    // last line it handed over.
    int32_t m_window_x1 = 0, m_window_y1 = 0, m_window_x2 = 0, m_window_y2 = 0;
    bool m_pen_set = false;
    int32_t m_pen_x = 0, m_pen_y = 0;
    // While a piece of a row is re-added: the clip box's columns as the
    // library's clipper holds them, and the sides of the piece inside
    // them (24.8 fixed point; INT32_MIN and INT32_MAX for a side that is
    // the clip box's own).
    bool m_cutting = false;
    int32_t m_columns_x1 = 0, m_columns_x2 = 0;
    int32_t m_cut_x1 = INT32_MIN, m_cut_x2 = INT32_MAX;
    // The library's clipper is off although a clip box is set.
    bool m_base_unclipped = false;
    // Rectangles are swept directly (see SetDirectRectangles).
    bool m_try_rectangle = s_direct_rectangles.load(std::memory_order_relaxed);

    // The rectangle being swept: its vertical edges' x (cut to the clip box;
    // the cover of the first edge has the sign m_rect_sign), its rows
    // [m_rect_y1, m_rect_y2) in 24.8 fixed point, and the next pixel row.
    bool m_rect = false;
    int32_t m_rect_x[2] = {0, 0};
    int m_rect_sign = 1;
    int32_t m_rect_y1 = 0, m_rect_y2 = 0;
    int m_rect_row = 0;
    RowRun m_row[3];
    int m_row_count = 0;
    int m_row_h = -1;

    // The clip box as given and in 24.8 fixed point.
    bool m_clipping = false;
    double m_clip_d[4] = {0, 0, 0, 0};
    int32_t m_clip_x1 = 0, m_clip_y1 = 0, m_clip_x2 = 0, m_clip_y2 = 0;

    // The start of the open polygon, and whether it has a line yet.
    bool m_has_line = false;
    int32_t m_start_x = 0, m_start_y = 0;
    // The start and the current point as given, and whether each lies
    // within the guard band; a point that was not finite.
    double m_start_dx = 0, m_start_dy = 0;
    double m_cur_x = 0, m_cur_y = 0;
    bool m_start_in = true;
    bool m_in = true;
    bool m_invalid = false;

    // Banding: planned bands and the one being swept; cell bounds in pixels.
    std::vector<Band> m_bands;
    size_t m_band = 0;
    int m_bounds_x1 = 0, m_bounds_y1 = 0, m_bounds_x2 = 0, m_bounds_y2 = 0;
};

} // namespace PDF
} // namespace vqz
