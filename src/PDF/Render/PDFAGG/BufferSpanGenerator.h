// Span generators that read pixels from a buffer of the renderer's own
// layout (colour bytes premultiplied by alpha, then alpha).
//
// BufferSpanGenerator takes every device pixel from the same place of a
// buffer, moved by (dx, dy): transparency groups compose their result with
// it, and tiling patterns drawn straight at their device places paint from
// it. TileSpanGenerator samples one pattern tile repeated without end: each
// device pixel centre is mapped into tile pixels and read bilinearly,
// wrapping around at the tile's edges, so neighbouring copies of the tile
// join without seams. WindowSpanGenerator samples windows of the same tile
// pixels unwrapped (the pattern's cells drawn at their places in the
// lattice, not folded into one period) with the same arithmetic.
#pragma once

#include "Common/Matrix2D.h"
#include "PDF/Render/PDFAGG/DeviceColor.h"
#include "PDF/Render/PDFAGG/IntRect.h"
#include "PDF/Render/PDFAGG/TileSampling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <unordered_map>

namespace vqz {
namespace PDF {

// A pixel buffer: `colours` colour bytes and one alpha byte per pixel, rows
// `stride` bytes apart from `first_row` down.
struct BufferView {
    const uint8_t* first_row = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int64_t stride = 0;
    int32_t colours = 3;

    int32_t BytesPerPixel() const { return colours + 1; }
    const uint8_t* Pixel(int32_t x, int32_t y) const
    {
        return first_row + static_cast<int64_t>(y) * stride + static_cast<int64_t>(x) * BytesPerPixel();
    }
};

class BufferSpanGenerator {
public:
    // A pixel's colour is the same wherever a span asked for begins.
    static constexpr bool kPiecewise = true;

    // Device pixel (x, y) reads the buffer's pixel (x + dx, y + dy); pixels
    // outside the buffer are transparent.
    BufferSpanGenerator(const BufferView& view, int32_t dx, int32_t dy) : m_view(view), m_dx(dx), m_dy(dy) {}

    void prepare() {}

    void generate(DeviceColor* span, int x, int y, unsigned len)
    {
        const int32_t n = m_view.colours;
        const int64_t row = static_cast<int64_t>(y) + m_dy;
        for (unsigned i = 0; i < len; ++i) {
            const int64_t col = static_cast<int64_t>(x) + i + m_dx;
            uint8_t* out = span[i].Data();
            if (row < 0 || row >= m_view.height || col < 0 || col >= m_view.width) {
                std::memset(out, 0, static_cast<size_t>(n) + 1);
                continue;
            }
            std::memcpy(out, m_view.Pixel(static_cast<int32_t>(col), static_cast<int32_t>(row)),
                        static_cast<size_t>(n) + 1);
        }
    }

private:
    BufferView m_view;
    int32_t m_dx;
    int32_t m_dy;
};

class TileSpanGenerator {
public:
    // A pixel's colour is the same wherever a span asked for begins.
    static constexpr bool kPiecewise = true;

    // `to_tile` maps pixels of the page's grid into tile pixels; device
    // pixel (x, y) is grid pixel (x + grid_x, y + grid_y). The tile repeats
    // every view.width columns and view.height rows.
    TileSpanGenerator(const BufferView& view, const Common::Matrix2D& to_tile, int32_t grid_x = 0, int32_t grid_y = 0)
        : TileSpanGenerator(view, to_tile, grid_x, grid_y, view.height, 0)
    {
    }
    // A tile of `tile_rows` rows of which the view holds rows first_row,
    // first_row + 1, ... (going on from row 0 after the last), all those the
    // samples read: a row of the page that runs along the tile's rows
    // reads two rows of it.
    TileSpanGenerator(const BufferView& view, const Common::Matrix2D& to_tile, int32_t grid_x, int32_t grid_y,
                      int32_t tile_rows, int32_t first_row)
        : m_view(view), m_positions(to_tile, grid_x, grid_y), m_width(int64_t{view.width} << 32),
          m_height(int64_t{tile_rows} << 32), m_step_u(FixedStep(m_positions.StepU(), m_width)),
          m_step_v(FixedStep(m_positions.StepV(), m_height)), m_tile_rows(tile_rows), m_first_row(first_row)
    {
    }

    void prepare() {}

    // A turned tile is read in blocks of rows (see SpanRenderer).
    int BlockRows(int) const { return m_step_v == 0 ? 1 : kTurnedBlockRows; }

    void generate(DeviceColor* span, int x, int y, unsigned len)
    {
        // The first sample's position, moved into the tile.
        __int128 u_at, v_at;
        m_positions.At(x, y, u_at, v_at);
        int64_t u = FixedModulo(u_at, m_width);
        int64_t v = FixedModulo(v_at, m_height);
        const int32_t bpp = m_view.BytesPerPixel();
        // Samples of columns before the last read their right neighbours
        // as they lie; the last column's is the first.
        const int64_t last = m_view.width - 1;
        for (int64_t i = 0; i < len;) {
            const uint32_t fy = static_cast<uint32_t>(v) >> 24;
            const int32_t row = static_cast<int32_t>(v >> 32);
            const int32_t y0 = HeldRow(row);
            const int32_t y1 = HeldRow(row + 1 == m_tile_rows ? 0 : row + 1);
            int64_t n = 1;
            if ((u >> 32) < last) {
                n = SamplesWithin(u, m_step_u, 0, last << 32, len - i);
                if (m_step_v == 0) {
                    SampleLevelRun(m_view.Pixel(0, y0), m_view.Pixel(0, y1), bpp, fy, u, m_step_u, n, span + i);
                } else {
                    // (A turned tile is held whole.)
                    n = SamplesWithin(v, m_step_v, 0, m_height, n);
                    SampleTurnedRun(m_view.first_row, m_view.stride, m_view.height, bpp, u, v, m_step_u, m_step_v, n,
                                    span + i);
                }
            } else {
                Bilinear(m_view.Pixel(static_cast<int32_t>(last), y0), m_view.Pixel(0, y0),
                         m_view.Pixel(static_cast<int32_t>(last), y1), m_view.Pixel(0, y1),
                         static_cast<uint32_t>(u) >> 24, fy, bpp, span[i].Data());
            }
            i += n;
            // Within half a period of the tile: moved back into it at once.
            u += n * m_step_u;
            u += u < 0 ? m_width : u >= m_width ? -m_width : 0;
            v += n * m_step_v;
            v += v < 0 ? m_height : v >= m_height ? -m_height : 0;
        }
    }

private:
    // Where row y of the tile is held in the view.
    int32_t HeldRow(int32_t y) const { return y >= m_first_row ? y - m_first_row : y - m_first_row + m_tile_rows; }

    BufferView m_view;
    TileSamplePositions m_positions;
    // The tile's size and the steps from one column to the next, in fixed
    // point, the steps the shortest way round the tile.
    int64_t m_width;
    int64_t m_height;
    int64_t m_step_u;
    int64_t m_step_v;
    // The tile's rows, and the first of those the view holds.
    int32_t m_tile_rows;
    int32_t m_first_row;
};

// Samples a tile of which some rows at a time are held, for a row of the
// page that runs along the tile's rows (the samples' rows do not move
// along it). The rows of the area painted are cut into pieces of piece_h
// rows from its top; the tile rows that a piece's samples read are drawn
// (by `draw`) when a sample of the piece is first asked for, and kept
// until the sweep reaches the next piece. Each sample reads what
// TileSpanGenerator reads from the whole tile.
class TileRowsSpanGenerator {
public:
    // A pixel's colour is the same wherever a span asked for begins.
    static constexpr bool kPiecewise = true;

    // Rows first, first + 1, ... of the tile (going on from row 0 after
    // its last), view.height of them.
    struct Rows {
        BufferView view;
        int32_t first = 0;
    };
    // Draws the rows of piece `piece`; they stay valid while it is painted.
    using DrawRows = std::function<Rows(int64_t piece)>;

    // `to_tile` and the grid's origin as for TileSpanGenerator, the tile
    // `tile_rows` rows high; `area` (its last column and row left out) holds
    // every pixel painted, others are left transparent.
    TileRowsSpanGenerator(const Common::Matrix2D& to_tile, int32_t grid_x, int32_t grid_y, int32_t tile_rows,
                          const IntRect& area, int64_t piece_h, DrawRows draw)
        : m_to_tile(to_tile), m_grid_x(grid_x), m_grid_y(grid_y), m_tile_rows(tile_rows), m_area(area),
          m_piece_h(piece_h), m_draw(std::move(draw))
    {
    }

    void prepare() {}

    int BlockRows(int) const { return 1; }

    void generate(DeviceColor* span, int x, int y, unsigned len)
    {
        if (y < m_area.y1 || y >= m_area.y2) {
            std::memset(static_cast<void*>(span), 0, sizeof(DeviceColor) * len);
            return;
        }
        const int64_t piece = (int64_t{y} - m_area.y1) / m_piece_h;
        if (piece != m_piece) {
            m_piece = piece;
            const Rows rows = m_draw(piece);
            m_tile.emplace(rows.view, m_to_tile, m_grid_x, m_grid_y, m_tile_rows, rows.first);
        }
        m_tile->generate(span, x, y, len);
    }

private:
    Common::Matrix2D m_to_tile;
    int32_t m_grid_x;
    int32_t m_grid_y;
    int32_t m_tile_rows;
    IntRect m_area;
    int64_t m_piece_h;
    DrawRows m_draw;
    // The piece being painted, and the generator over its rows.
    int64_t m_piece = -1;
    std::optional<TileSpanGenerator> m_tile;
};

// Samples the tile space of a pattern through windows of it. The tile
// columns are cut into slabs of slab_width columns from `first_column`, and
// the rows of the area painted into rows of pieces of piece_h rows from its
// top; a window holds a slab's columns (with a margin) and the tile rows that
// the samples of a row of pieces read in that slab. Every sample is read
// from the window of the slab of its pixel column, so that what it reads
// does not depend on which rows of the page are painted. A window is drawn
// (by `draw`) when a sample of it is first asked for, so that slabs the
// shape does not reach are never drawn; the windows of a row of pieces are
// kept until the sweep reaches the next row of pieces.
class WindowSpanGenerator {
public:
    // A pixel's colour is the same wherever a span asked for begins.
    static constexpr bool kPiecewise = true;

    // A window: its pixels, and the tile pixel of its pixel (0, 0).
    struct Window {
        BufferView view;
        int64_t u0 = 0;
        int64_t v0 = 0;
    };
    // Draws the window of slab `slab` for the row of pieces `row`; it stays
    // valid while that row of pieces is painted.
    using DrawWindow = std::function<Window(int64_t slab, int64_t row)>;

    // `to_tile` and the grid's origin as for TileSpanGenerator; `area` (its
    // last column and row left out) holds every pixel painted, others are
    // left transparent.
    WindowSpanGenerator(const Common::Matrix2D& to_tile, int32_t grid_x, int32_t grid_y, const IntRect& area,
                        int64_t piece_h, int64_t first_column, int64_t slab_width, DrawWindow draw)
        : m_positions(to_tile, grid_x, grid_y), m_area(area), m_piece_h(piece_h), m_first_column(first_column),
          m_slab_width(slab_width), m_draw(std::move(draw))
    {
    }

    void prepare() {}

    // Turned windows are read in blocks of rows (see SpanRenderer), within
    // a row of pieces: its windows go when the next one begins.
    int BlockRows(int y) const
    {
        if (m_step_v == 0 || y < m_area.y1 || y >= m_area.y2)
            return 1;
        const int64_t pieces_end = m_area.y1 + ((int64_t{y} - m_area.y1) / m_piece_h + 1) * m_piece_h;
        return static_cast<int>(std::min<int64_t>(kTurnedBlockRows, std::min<int64_t>(pieces_end, m_area.y2) - y));
    }

    void generate(DeviceColor* span, int x, int y, unsigned len)
    {
        const int64_t end = int64_t{x} + len;
        // What lies outside the area (no pixel of the shape does) is left
        // transparent.
        const bool rows = y >= m_area.y1 && y < m_area.y2;
        const int64_t from = rows ? std::clamp<int64_t>(m_area.x1, x, end) : end;
        const int64_t stop = rows ? std::clamp<int64_t>(m_area.x2, from, end) : end;
        for (int64_t i = x; i < from; ++i)
            std::memset(span[i - x].Data(), 0, sizeof(DeviceColor));
        for (int64_t i = stop; i < end; ++i)
            std::memset(span[i - x].Data(), 0, sizeof(DeviceColor));
        if (!rows)
            return;
        const int64_t row = (int64_t{y} - m_area.y1) / m_piece_h;
        if (row != m_row) {
            m_row = row;
            m_windows.clear();
        }
        // Each call goes on until a sample falls in another slab.
        for (int64_t col = from; col < stop;)
            col = Sample(span - x, col, stop - 1, y);
    }

private:
    // The window of the slab of tile column `u`, drawn when it is not yet;
    // `lo` takes the slab's first column.
    const Window& WindowOf(int64_t u, int64_t& lo)
    {
        const int64_t offset = u - m_first_column;
        const int64_t slab = offset >= 0 ? offset / m_slab_width : -((-offset + m_slab_width - 1) / m_slab_width);
        lo = m_first_column + slab * m_slab_width;
        auto found = m_windows.find(slab);
        if (found == m_windows.end())
            found = m_windows.emplace(slab, m_draw(slab, m_row)).first;
        return found->second;
    }

    // Columns first..last of row y (of `out`, whose element x is column x)
    // while their samples fall in one slab; the column after the last one
    // done.
    int64_t Sample(DeviceColor* out, int64_t first, int64_t last, int y)
    {
        __int128 u_at, v_at;
        m_positions.At(first, y, u_at, v_at);
        int64_t slab = 0;
        const Window& window = WindowOf(static_cast<int64_t>(u_at >> 32), slab);
        const BufferView& view = window.view;
        const int32_t bpp = view.BytesPerPixel();
        // Positions from the window's pixel (0, 0): the first sample's is
        // within the slab, and every sample of the call within one more
        // slab's width of it.
        int64_t u = static_cast<int64_t>(u_at - (static_cast<__int128>(window.u0) << 32));
        int64_t v = static_cast<int64_t>(v_at - (static_cast<__int128>(window.v0) << 32));
        const int64_t step_u = m_step_u, step_v = m_step_v;
        // The slab's columns in the window (which may hold fewer of them,
        // those samples of the area read).
        const int64_t lo = slab - window.u0, hi = lo + m_slab_width;
        // The first pixels of the pairs a sample may read: samples beyond
        // them (at the window's edge, where it holds no more) read the
        // nearest.
        const int64_t last_x = view.width - 2, last_y = view.height - 2;
        // Positions whose pairs lie in the window, within the slab.
        const int64_t from_u = std::max<int64_t>(lo, 0) << 32, to_u = std::min(hi, last_x + 1) << 32;
        const int64_t to_v = (last_y + 1) << 32;
        // A row of the page is a row of the window when the lattice is not
        // turned.
        const bool level = step_v == 0;
        for (int64_t col = first; col <= last;) {
            const int64_t x0 = u >> 32;
            // The first column's sample is in the slab (its window was taken
            // for it): every call does at least one.
            if (col > first && !(x0 >= lo && x0 < hi))
                return col;
            if (last_x < 0 || last_y < 0) {
                // A window of no pair of pixels (none of the area's samples
                // was found in it) gives transparent samples.
                std::memset(out[col].Data(), 0, sizeof(DeviceColor));
            } else if (u >= from_u && u < to_u && (level || (v >= 0 && v < to_v))) {
                int64_t n = SamplesWithin(u, step_u, from_u, to_u, last - col + 1);
                if (level) {
                    const uint8_t* row = view.first_row + std::clamp<int64_t>(v >> 32, 0, last_y) * view.stride;
                    SampleLevelRun(row, row + view.stride, bpp, static_cast<uint32_t>(v) >> 24, u, step_u, n,
                                   out + col);
                } else {
                    n = SamplesWithin(v, step_v, 0, to_v, n);
                    SampleTurnedRun(view.first_row, view.stride, view.height, bpp, u, v, step_u, step_v, n, out + col);
                }
                col += n;
                u += n * step_u;
                v += n * step_v;
                continue;
            } else {
                const uint8_t* p00 = view.Pixel(static_cast<int32_t>(std::clamp<int64_t>(x0, 0, last_x)),
                                                static_cast<int32_t>(std::clamp<int64_t>(v >> 32, 0, last_y)));
                Bilinear(p00, p00 + bpp, p00 + view.stride, p00 + view.stride + bpp, static_cast<uint32_t>(u) >> 24,
                         static_cast<uint32_t>(v) >> 24, bpp, out[col].Data());
            }
            ++col;
            u += step_u;
            v += step_v;
        }
        return last + 1;
    }

    TileSamplePositions m_positions;
    // What a sample's position moves by from one column to the next.
    int64_t m_step_u = static_cast<int64_t>(m_positions.StepU());
    int64_t m_step_v = static_cast<int64_t>(m_positions.StepV());
    IntRect m_area;
    int64_t m_piece_h;
    int64_t m_first_column;
    int64_t m_slab_width;
    DrawWindow m_draw;
    // The row of pieces being painted and its windows drawn so far, by slab.
    int64_t m_row = -1;
    std::unordered_map<int64_t, Window> m_windows;
};

} // namespace PDF
} // namespace vqz
