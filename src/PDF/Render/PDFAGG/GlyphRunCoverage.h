// The coverage of one text run made of glyph masks (GlyphMask.h), swept like
// the rasterizer's shape, so that the page's fill paints it through the clip,
// the render state and the pixel format exactly as it paints a path.
//
// Masks are placed at device pixels and summed where glyphs share a pixel,
// up to full coverage: what the rasterizer gives when the glyphs of a run are
// one path filled with the non-zero rule (their cells add up). The
// rasterizer's gamma table is applied to the sums, as it is applied to a
// path's coverage. Coverage outside the pixel box given to Begin is dropped.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "PDF/Render/PDFAGG/GlyphMask.h"

namespace vqz {
namespace PDF {

class GlyphRunCoverage {
public:
    // Forgets every mask; coverage is kept to columns [x1, x2) and rows
    // [y1, y2).
    void Begin(int x1, int y1, int x2, int y2);
    // `gamma` maps 256 linear covers to the painted ones (none at first);
    // `version` names the table, so that callers set it only when it
    // changes (HasGamma).
    void SetGamma(const uint8_t gamma[256], uint64_t version);
    bool HasGamma(uint64_t version) const { return m_has_gamma && m_gamma_version == version; }
    // Forgets the placed masks; the box and the gamma table stay.
    void Clear();
    // Places `mask` with its top-left pixel at (x, y). The mask is read when
    // the coverage is swept: it must stay unchanged until then.
    void Add(const GlyphMask& mask, int x, int y);
    // A mask that the coverage keeps until the next Begin, for a glyph made
    // in place (not cached).
    GlyphMask& MakeOwnedMask();

    bool IsEmpty() const { return m_places.empty(); }

    // After rewind_scanlines, in place of sweeping: f(y, x, len, covers) for
    // each row that has coverage, its covers (with the gamma applied) from
    // column x, zeros among them; f returns false to stop.
    template <class F>
    void ForEachCoverRow(F&& f)
    {
        int y = 0, from = 0, to = 0;
        uint8_t* row = nullptr;
        while (NextRow(y, from, to, row))
            if (!f(y, from, static_cast<unsigned>(to - from), row + from))
                return;
    }

    // ---- the rasterizer's sweep interface --------------------------------
    bool rewind_scanlines();
    int min_x() const { return m_x1; }
    int min_y() const { return m_y1; }
    int max_x() const { return m_x2; }
    int max_y() const { return m_y2; }
    template <class Scanline>
    bool sweep_scanline(Scanline& sl)
    {
        int y = 0, from = 0, to = 0;
        uint8_t* row = nullptr;
        while (NextRow(y, from, to, row)) {
            sl.reset_spans();
            AddRow(sl, row, from, to);
            if (sl.num_spans() == 0)
                continue;
            sl.finalize(y);
            return true;
        }
        return false;
    }

private:
    struct Place {
        const uint8_t* covers;  // the first placed cover
        int32_t stride;         // of the mask
        int32_t x, y, width, height;  // device pixels, within the clip box
        // The first rows from which whole 16-byte blocks of covers can be
        // read without leaving the mask.
        int32_t block_rows;
    };

    // Pointer such that [x] is the cover of device column x on row y.
    uint8_t* RowPointer(int y)
    {
        return m_buffer.get() + static_cast<int64_t>(y - m_y1) * m_width - m_x1;
    }

    // The next row with coverage: its number, its columns [from, to) and its
    // RowPointer, the gamma applied; false past the last one.
    bool NextRow(int& y, int& from, int& to, uint8_t*& row)
    {
        while (m_row <= m_y2) {
            y = m_row++;
            const size_t r = static_cast<size_t>(y - m_y1);
            from = m_row_x1[r];
            to = m_row_x2[r];
            if (from >= to)
                continue;
            row = RowPointer(y);
            if (!m_linear)
                for (int x = from; x < to; ++x)
                    row[x] = m_gamma[row[x]];
            return true;
        }
        return false;
    }

    // Runs of full coverage this long become one solid span; shorter ones
    // and partial coverage go in cell by cell.
    static constexpr int kSolidRun = 4;
    template <class Scanline>
    static void AddCells(Scanline& sl, const uint8_t* row, int from, int to)
    {
        sl.add_cells(from, static_cast<unsigned>(to - from), row + from);
    }
    template <class Scanline>
    static void AddSolid(Scanline& sl, int from, int to)
    {
        sl.add_span(from, static_cast<unsigned>(to - from), 255);
    }

    // The covered pixels of row [from, to) into the scanline.
    template <class Scanline>
    static void AddRow(Scanline& sl, const uint8_t* row, int from, int to)
    {
        int x = from;
        while (x < to) {
            while (x < to && row[x] == 0)
                ++x;
            int start = x;
            while (x < to && row[x] != 0) {
                if (row[x] != 255) {
                    ++x;
                    continue;
                }
                int end = x;
                while (end < to && row[end] == 255)
                    ++end;
                if (end - x >= kSolidRun) {
                    AddCells(sl, row, start, x);
                    AddSolid(sl, x, end);
                    start = end;
                }
                x = end;
            }
            AddCells(sl, row, start, x);
        }
    }

    std::vector<Place> m_places;
    std::deque<GlyphMask> m_owned;
    size_t m_owned_used = 0;
    int m_clip_x1 = 0, m_clip_y1 = 0, m_clip_x2 = 0, m_clip_y2 = 0;
    // Box of the placed masks (inclusive).
    int m_x1 = INT_MAX, m_y1 = INT_MAX, m_x2 = INT_MIN, m_y2 = INT_MIN;
    // The summed covers over the box, and per row the columns written.
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_capacity = 0;
    int64_t m_width = 0;
    std::vector<int> m_row_x1;
    std::vector<int> m_row_x2;
    int m_row = 0;
    uint8_t m_gamma[256] = {};
    bool m_linear = true;
    bool m_has_gamma = false;
    uint64_t m_gamma_version = 0;
};

} // namespace PDF
} // namespace vqz
