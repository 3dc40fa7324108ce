// Stored anti-aliased scanline shape: rows of spans with 8-bit coverage.
//
// It has the renderer and sweep interface of the anti-aliasing library's
// scanline storage (prepare/render to fill it, rewind_scanlines /
// sweep_scanline to read it back into any scanline), its memory comes from
// the SDK's default allocator, and it adds SeekScanline, which lets an
// intersection jump to a row instead of sweeping every row above it.
#pragma once

#include "PDF/Render/PDFAGG/MallocatorVector.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

namespace vqz {
namespace PDF {

class ScanlineStorage {
public:
    using cover_type = uint8_t;

    ScanlineStorage() = default;

    // Empties the shape; the bounding box goes back to "no rows".
    void prepare()
    {
        m_covers.clear();
        m_spans.clear();
        m_rows.clear();
        m_min_x = INT_MAX;
        m_min_y = INT_MAX;
        m_max_x = -INT_MAX;
        m_max_y = -INT_MAX;
        m_cur = 0;
    }

    // Appends one row (rows must come with increasing y).
    template <class Scanline>
    void render(const Scanline& sl)
    {
        Row row;
        row.y = sl.y();
        row.num_spans = sl.num_spans();
        row.start_span = static_cast<uint32_t>(m_spans.size());
        if (row.y < m_min_y)
            m_min_y = row.y;
        if (row.y > m_max_y)
            m_max_y = row.y;
        auto it = sl.begin();
        for (unsigned n = row.num_spans; n > 0; --n, ++it) {
            Span sp;
            sp.x = it->x;
            sp.len = it->len;
            const int len = std::abs(static_cast<int>(sp.len));
            sp.cover_index = static_cast<uint32_t>(m_covers.size());
            const int ncov = sp.len < 0 ? 1 : len;
            m_covers.insert(m_covers.end(), it->covers, it->covers + ncov);
            m_spans.push_back(sp);
            if (sp.x < m_min_x)
                m_min_x = sp.x;
            if (sp.x + len - 1 > m_max_x)
                m_max_x = sp.x + len - 1;
        }
        m_rows.push_back(row);
    }

    int min_x() const { return m_min_x; }
    int min_y() const { return m_min_y; }
    int max_x() const { return m_max_x; }
    int max_y() const { return m_max_y; }
    size_t RowCount() const { return m_rows.size(); }
    // The memory the shape holds.
    size_t Bytes() const
    {
        return m_covers.capacity() + m_spans.capacity() * sizeof(Span) + m_rows.capacity() * sizeof(Row);
    }
    size_t SweepIndex() const { return m_cur; }
    bool IsEmpty() const { return m_rows.empty(); }

    bool rewind_scanlines()
    {
        m_cur = 0;
        return !m_rows.empty();
    }

    // The next stored row with spans into sl; false when the rows run out.
    template <class Scanline>
    bool sweep_scanline(Scanline& sl)
    {
        sl.reset_spans();
        for (;;) {
            if (m_cur >= m_rows.size())
                return false;
            const Row& row = m_rows[m_cur++];
            for (uint32_t i = 0; i < row.num_spans; ++i) {
                const Span& sp = m_spans[row.start_span + i];
                const uint8_t* covers = m_covers.data() + sp.cover_index;
                if (sp.len < 0)
                    sl.add_span(sp.x, static_cast<unsigned>(-sp.len), *covers);
                else
                    sl.add_cells(sp.x, static_cast<unsigned>(sp.len), covers);
            }
            if (sl.num_spans()) {
                sl.finalize(row.y);
                return true;
            }
        }
    }

    // Moves the sweep position forward to the last stored row at or above y
    // (never backward). Rows have strictly increasing y, so the row for y has
    // an index of at most y - min_y.
    void SeekScanline(int y)
    {
        if (m_rows.empty())
            return;
        const int64_t n = static_cast<int64_t>(m_rows.size());
        int64_t i = static_cast<int64_t>(y) - m_min_y;
        if (i < 0)
            i = 0;
        if (i > n - 1)
            i = n - 1;
        while (i > 0 && m_rows[static_cast<size_t>(i)].y > y)
            --i;
        if (static_cast<size_t>(i) > m_cur)
            m_cur = static_cast<size_t>(i);
    }

private:
    struct Span {
        int32_t x;
        int32_t len;  // negative: one cover for all pixels
        uint32_t cover_index;
    };
    struct Row {
        int32_t y;
        uint32_t num_spans;
        uint32_t start_span;
    };

    MVector<uint8_t> m_covers;
    MVector<Span> m_spans;
    MVector<Row> m_rows;
    int m_min_x = INT_MAX;
    int m_min_y = INT_MAX;
    int m_max_x = -INT_MAX;
    int m_max_y = -INT_MAX;
    size_t m_cur = 0;
};

} // namespace PDF
} // namespace vqz
