// Span generators that read pixels from a buffer of the renderer's own
// layout (colour bytes premultiplied by alpha, then alpha).
//
// BufferSpanGenerator takes every device pixel from the same place of a
// buffer, moved by (dx, dy): transparency groups compose their result with
// it, and tiling patterns drawn at full size paint from it. TileSpanGenerator
// samples one pattern tile repeated without end: each device pixel centre is
// mapped into tile pixels and read bilinearly, wrapping around at the tile's
// edges, so neighbouring copies of the tile join without seams.
#pragma once

#include "Common/Matrix2D.h"
#include "PDF/Render/PDFAGG/DeviceColor.h"

#include <cmath>
#include <cstdint>
#include <cstring>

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
        const int32_t n = m_view.colours;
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
            const uint8_t* p00 = m_view.Pixel(x0, y0);
            const uint8_t* p10 = m_view.Pixel(x1, y0);
            const uint8_t* p01 = m_view.Pixel(x0, y1);
            const uint8_t* p11 = m_view.Pixel(x1, y1);
            const uint32_t w00 = (256 - fx) * (256 - fy);
            const uint32_t w10 = fx * (256 - fy);
            const uint32_t w01 = (256 - fx) * fy;
            const uint32_t w11 = fx * fy;
            uint8_t* out = span[i].Data();
            for (int32_t k = 0; k <= n; ++k)
                out[k] = static_cast<uint8_t>((p00[k] * w00 + p10[k] * w10 + p01[k] * w01 + p11[k] * w11 + 32768) >> 16);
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

} // namespace PDF
} // namespace vqz
