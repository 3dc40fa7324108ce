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

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The pixels p00 (x0, y0), p10 (x1, y0), p01 (x0, y1) and p11 (x1, y1)
// blended by the fractions fx and fy (of 256) into `out`: `bytes` bytes a
// pixel, colours and alpha.
inline void Bilinear(const uint8_t* p00, const uint8_t* p10, const uint8_t* p01, const uint8_t* p11, uint32_t fx,
                     uint32_t fy, int32_t bytes, uint8_t* out)
{
    const uint32_t w00 = (256 - fx) * (256 - fy);
    const uint32_t w10 = fx * (256 - fy);
    const uint32_t w01 = (256 - fx) * fy;
    const uint32_t w11 = fx * fy;
#if defined(__SSE2__)
    if (bytes == 4) {
        // The four bytes at once in single floats, which hold every product
        // (at most 255 x 65536) and sum (at most that plus 32768) exactly:
        // the same bytes as the integer sums below.
        const __m128i zero = _mm_setzero_si128();
        const auto load = [&](const uint8_t* p, uint32_t w) {
            int32_t v;
            std::memcpy(&v, p, 4);
            const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero), zero);
            return _mm_mul_ps(_mm_cvtepi32_ps(wide), _mm_set1_ps(static_cast<float>(w)));
        };
        const __m128 sum = _mm_add_ps(_mm_add_ps(load(p00, w00), load(p10, w10)),
                                      _mm_add_ps(_mm_add_ps(load(p01, w01), load(p11, w11)), _mm_set1_ps(32768.0f)));
        __m128i r = _mm_srli_epi32(_mm_cvttps_epi32(sum), 16);
        r = _mm_packus_epi16(_mm_packs_epi32(r, r), zero);
        const int32_t v = _mm_cvtsi128_si32(r);
        std::memcpy(out, &v, 4);
        return;
    }
#endif
    for (int32_t k = 0; k < bytes; ++k)
        out[k] = static_cast<uint8_t>((p00[k] * w00 + p10[k] * w10 + p01[k] * w01 + p11[k] * w11 + 32768) >> 16);
}

class BufferSpanGenerator {
public:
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
    // `to_tile` maps pixels of the page's grid into tile pixels; device
    // pixel (x, y) is grid pixel (x + grid_x, y + grid_y). The tile repeats
    // every view.width columns and view.height rows.
    TileSpanGenerator(const BufferView& view, const Common::Matrix2D& to_tile, int32_t grid_x = 0, int32_t grid_y = 0)
        : m_view(view), m_to_tile(to_tile), m_grid_x(grid_x), m_grid_y(grid_y)
    {
    }

    void prepare() {}

    void generate(DeviceColor* span, int x, int y, unsigned len)
    {
        const Common::Matrix2D& m = m_to_tile;
        const double w = m_view.width;
        const double h = m_view.height;
        const int64_t gx = static_cast<int64_t>(x) + m_grid_x;
        const double dy = static_cast<double>(static_cast<int64_t>(y) + m_grid_y) + 0.5;
        for (unsigned i = 0; i < len; ++i) {
            const double dx = static_cast<double>(gx + i) + 0.5;
            // The sample's position relative to the centres of the pixels.
            const double u = Wrap(m.m_a * dx + m.m_c * dy + m.m_h - 0.5, w);
            const double v = Wrap(m.m_b * dx + m.m_d * dy + m.m_v - 0.5, h);
            int32_t x0 = static_cast<int32_t>(u);
            int32_t y0 = static_cast<int32_t>(v);
            const uint32_t fx = static_cast<uint32_t>((u - x0) * 256);
            const uint32_t fy = static_cast<uint32_t>((v - y0) * 256);
            x0 = x0 >= m_view.width ? 0 : x0;
            y0 = y0 >= m_view.height ? 0 : y0;
            const int32_t x1 = x0 + 1 == m_view.width ? 0 : x0 + 1;
            const int32_t y1 = y0 + 1 == m_view.height ? 0 : y0 + 1;
            Bilinear(m_view.Pixel(x0, y0), m_view.Pixel(x1, y0), m_view.Pixel(x0, y1), m_view.Pixel(x1, y1), fx, fy,
                     m_view.BytesPerPixel(), span[i].Data());
        }
    }

private:
    // v moved into [0, period); non-finite values become 0.
    static double Wrap(double v, double period)
    {
        if (!std::isfinite(v))
            return 0;
        double r = v - std::floor(v / period) * period;
        return r < 0 || r >= period ? 0 : r;
    }

    BufferView m_view;
    Common::Matrix2D m_to_tile;
    int32_t m_grid_x;
    int32_t m_grid_y;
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
        : m_to_tile(to_tile), m_grid_x(grid_x), m_grid_y(grid_y), m_area(area), m_piece_h(piece_h),
          m_first_column(first_column), m_slab_width(slab_width), m_draw(std::move(draw))
    {
    }

    void prepare() {}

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
        for (int64_t col = from; col < stop;) {
            if (m_bytes == 4)
                col = Sample<4>(span - x, col, stop - 1, y);
            else if (m_bytes == 5)
                col = Sample<5>(span - x, col, stop - 1, y);
            else
                col = Sample<0>(span - x, col, stop - 1, y);
        }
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
        m_bytes = found->second.view.colours + 1;
        return found->second;
    }

    // Columns first..last of row y (of `out`, whose element x is column x)
    // while their samples fall in one slab, `kBytes` bytes a pixel (0: the
    // window's); the column after the last one done.
    template <int kBytes>
    int64_t Sample(DeviceColor* out, int64_t first, int64_t last, int y)
    {
        // In locals: the writes to `out` could otherwise change them.
        const double a = m_to_tile.m_a, b = m_to_tile.m_b, c = m_to_tile.m_c, d = m_to_tile.m_d;
        const double h = m_to_tile.m_h, k = m_to_tile.m_v;
        const int64_t gx = m_grid_x;
        const double dy = static_cast<double>(static_cast<int64_t>(y) + m_grid_y) + 0.5;
        // As TileSpanGenerator finds the sample, unwrapped: the same
        // fractions, whole tile pixels counted from the window's origin.
        const auto u_at = [&](int64_t col) { return a * (static_cast<double>(col + gx) + 0.5) + c * dy + h - 0.5; };
        int64_t slab = 0;
        const Window& window = WindowOf(static_cast<int64_t>(std::floor(u_at(first))), slab);
        if (kBytes > 0 && m_bytes != kBytes)
            return first;  // taken again at the window's own size
        const uint8_t* const pixels = window.view.first_row;
        const int64_t stride = window.view.stride;
        const int32_t bpp = kBytes > 0 ? kBytes : m_bytes;
        const double u0 = static_cast<double>(window.u0), v0 = static_cast<double>(window.v0);
        const double last_x = window.view.width - 2.0, last_y = window.view.height - 2.0;
        // The slab's columns in the window (which may hold fewer of them,
        // those samples of the area read).
        const double lo = static_cast<double>(slab - window.u0), hi = lo + static_cast<double>(m_slab_width);
        // A row of the page is a row of the window when the lattice is not
        // turned: the same v at every pixel (b dx is 0).
        const bool level = b == 0;
        uint32_t fy = 0;
        int32_t y0 = 0;
        const auto place_row = [&](double v) {
            const double fv = std::floor(v);
            fy = static_cast<uint32_t>((v - fv) * 256);
            y0 = Inside(fv - v0, last_y);
        };
        if (level)
            place_row(b * 0.5 + d * dy + k - 0.5);
        if (level && fy == 0 && a == 1 && c == 0 && h == std::floor(h) && std::fabs(h) < kExact) {
            // Every sample of the row is on a pixel's centre: u is a whole
            // number, one more at each pixel, as worked out below (every
            // step exact). The run is copied as the samples would be.
            const double start = static_cast<double>(first + gx) + h - u0;
            const double count_limit = std::min(hi, last_x + 2) - start;
            if (start >= lo && start >= 0 && count_limit >= 1) {
                const int64_t count = std::min<int64_t>(last - first + 1, static_cast<int64_t>(count_limit));
                const uint8_t* p = pixels + y0 * stride + static_cast<int64_t>(start) * bpp;
                for (int64_t col = first; col < first + count; ++col, p += bpp)
                    std::memcpy(out[col].Data(), p, static_cast<size_t>(bpp));
                return first + count;
            }
        }
        for (int64_t col = first; col <= last; ++col) {
            const double u = u_at(col);
            const double fu = std::floor(u);
            const double x0 = fu - u0;
            // The first column's sample is in the slab (its window was taken
            // for it): every call does at least one.
            if (col > first && !(x0 >= lo && x0 < hi))
                return col;
            if (!level)
                place_row(b * (static_cast<double>(col + gx) + 0.5) + d * dy + k - 0.5);
            const uint32_t fx = static_cast<uint32_t>((u - fu) * 256);
            const uint8_t* p00 = pixels + y0 * stride + static_cast<int64_t>(Inside(x0, last_x)) * bpp;
            // A sample on a pixel's centre (a period of whole device
            // pixels along the page's axes) is that pixel, as blended.
            if ((fx | fy) == 0)
                std::memcpy(out[col].Data(), p00, static_cast<size_t>(bpp));
            else
                Bilinear(p00, p00 + bpp, p00 + stride, p00 + stride + bpp, fx, fy, bpp, out[col].Data());
        }
        return last + 1;
    }

    // p, a whole number, kept within [0, last] (the first pixel of a pair
    // of the window, which holds every pixel a sample of its piece reads
    // with room to spare): whatever rounding, nothing is read beyond it. A
    // sample that is no number reads the first.
    static int32_t Inside(double p, double last) { return p >= 0 ? static_cast<int32_t>(std::min(p, last)) : 0; }
    // Whole numbers below this add and subtract halves exactly.
    static constexpr double kExact = 1125899906842624.0;  // 2^50

    Common::Matrix2D m_to_tile;
    int32_t m_grid_x;
    int32_t m_grid_y;
    IntRect m_area;
    int64_t m_piece_h;
    int64_t m_first_column;
    int64_t m_slab_width;
    DrawWindow m_draw;
    // The row of pieces being painted and its windows drawn so far, by slab.
    int64_t m_row = -1;
    std::unordered_map<int64_t, Window> m_windows;
    // Bytes a pixel of the windows (known once one is drawn).
    int32_t m_bytes = 0;
};

} // namespace PDF
} // namespace vqz
