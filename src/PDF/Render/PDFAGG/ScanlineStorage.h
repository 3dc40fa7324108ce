// Stored anti-aliased scanline shape: rows of spans with 8-bit coverage.
//
// It has the renderer and sweep interface of the anti-aliasing library's
// scanline storage (prepare/render to fill it, rewind_scanlines /
// sweep_scanline to read it back into any scanline), its memory comes from
// the SDK's default allocator, and it adds SeekScanline, which lets an
// intersection jump to a row instead of sweeping every row above it.
//
// Its memory follows a shape's edges, not its area. A span of one cover
// for all its pixels (negative length) keeps one cover, as in the library.
// A span of one cover per pixel keeps its covers, except that a run of at
// least kMinFullRun full covers (255) inside it is kept as a piece that
// holds no covers: the intersection of two shapes (made through an unpacked
// scanline) gives such spans, full inside the shape and partial only along
// its edges. A sweep hands the scanline exactly what was stored: each span
// of covers by one add_cells of its pixels' covers, or, when it was kept in
// pieces, by add_cells of the pieces in order (full runs from a constant
// block of full covers), which the scanline joins into the same span with
// the same covers (the renderer's scanlines keep lengths in 32 bits, so a
// span as wide as any row joins whole: WideScanlines.h). It never turns covers into a span of one
// cover: the library's boolean operations compute differently with the two
// (a full span of one cover passes the other operand's covers through).
#pragma once

#include "PDF/Render/PDFAGG/MallocatorVector.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace vqz {
namespace PDF {

class ScanlineStorage {
public:
    using cover_type = uint8_t;
    // The shortest run of full covers that is kept without its covers.
    static constexpr int kMinFullRun = 16;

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
        row.start_span = static_cast<uint32_t>(m_spans.size());
        if (row.y < m_min_y)
            m_min_y = row.y;
        if (row.y > m_max_y)
            m_max_y = row.y;
        auto it = sl.begin();
        for (unsigned n = sl.num_spans(); n > 0; --n, ++it) {
            const int x = it->x;
            const int len = it->len;
            if (len < 0)
                AddPiece(x, len, Covers(it->covers, 1), false);
            else
                AddCells(x, len, it->covers);
            const int width = std::abs(len);
            if (x < m_min_x)
                m_min_x = x;
            if (x + width - 1 > m_max_x)
                m_max_x = x + width - 1;
        }
        row.num_spans = static_cast<uint32_t>(m_spans.size()) - row.start_span;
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
    // (A copy holds no room beyond what the shape holds.)
    void Swap(ScanlineStorage& other) noexcept
    {
        m_covers.swap(other.m_covers);
        m_spans.swap(other.m_spans);
        m_rows.swap(other.m_rows);
        std::swap(m_min_x, other.m_min_x);
        std::swap(m_min_y, other.m_min_y);
        std::swap(m_max_x, other.m_max_x);
        std::swap(m_max_y, other.m_max_y);
        std::swap(m_cur, other.m_cur);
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
            const Span* sp = m_spans.data() + row.start_span;
            const Span* end = sp + row.num_spans;
            while (sp < end) {
                if (sp->len < 0) {
                    sl.add_span(sp->x, static_cast<unsigned>(-sp->len), m_covers[sp->cover_index]);
                    ++sp;
                    continue;
                }
                // A span of covers and the pieces that go on with it.
                const Span* last = sp + 1;
                while (last < end && last->joins)
                    ++last;
                if (last == sp + 1 && !sp->full)
                    sl.add_cells(sp->x, static_cast<unsigned>(sp->len), m_covers.data() + sp->cover_index);
                else
                    AddPieces(sl, sp, last);
                sp = last;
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
    // A span, or a piece of one: x and length as the scanline gave them
    // (negative: one cover for all pixels), where its covers start, whether
    // it is a run of full covers (none stored) and whether it goes on with
    // the piece before it (the same span of the scanline).
    struct Span {
        int32_t x;
        int32_t len;
        uint32_t cover_index : 30;
        uint32_t full : 1;
        uint32_t joins : 1;
    };
    struct Row {
        int32_t y;
        uint32_t num_spans;
        uint32_t start_span;
    };
    static constexpr size_t kFullBlock = 256;
    static constexpr std::array<uint8_t, kFullBlock> kFullCovers = [] {
        std::array<uint8_t, kFullBlock> a{};
        a.fill(255);
        return a;
    }();
    static constexpr size_t kMaxCovers = (size_t{1} << 30) - 1;

    // Appends covers; their index.
    uint32_t Covers(const uint8_t* covers, size_t n)
    {
        if (m_covers.size() + n > kMaxCovers)
            throw std::length_error("Stored shape too large");
        const auto at = static_cast<uint32_t>(m_covers.size());
        m_covers.insert(m_covers.end(), covers, covers + n);
        return at;
    }
    void AddPiece(int x, int len, uint32_t cover_index, bool full, bool joins = false)
    {
        Span sp;
        sp.x = x;
        sp.len = len;
        sp.cover_index = cover_index;
        sp.full = full ? 1 : 0;
        sp.joins = joins ? 1 : 0;
        m_spans.push_back(sp);
    }
    // A span of one cover per pixel, its long runs of full covers as pieces
    // without covers.
    void AddCells(int x, int len, const uint8_t* covers)
    {
        if (len < kMinFullRun) {
            AddPiece(x, len, Covers(covers, static_cast<size_t>(len)), false);
            return;
        }
        int start = 0;  // the first pixel not yet stored
        int i = 0;
        while (i < len) {
            const void* full = std::memchr(covers + i, 255, static_cast<size_t>(len - i));
            if (full == nullptr)
                break;
            i = static_cast<int>(static_cast<const uint8_t*>(full) - covers);
            int j = i + 1;
            for (uint64_t word; j + 8 <= len; j += 8) {
                std::memcpy(&word, covers + j, 8);
                if (word != ~uint64_t{0})
                    break;
            }
            while (j < len && covers[j] == 255)
                ++j;
            if (j - i >= kMinFullRun) {
                if (i > start)
                    AddPiece(x + start, i - start, Covers(covers + start, static_cast<size_t>(i - start)), false,
                             start > 0);
                AddPiece(x + i, j - i, 0, true, i > 0);
                start = j;
            }
            i = j;
        }
        if (len > start || len == 0)
            AddPiece(x + start, len - start, Covers(covers + start, static_cast<size_t>(len - start)), false,
                     start > 0);
    }
    // The pieces [sp, last) of one span, in order: the scanline joins them.
    template <class Scanline>
    void AddPieces(Scanline& sl, const Span* sp, const Span* last) const
    {
        for (; sp < last; ++sp) {
            if (!sp->full) {
                sl.add_cells(sp->x, static_cast<unsigned>(sp->len), m_covers.data() + sp->cover_index);
                continue;
            }
            int x = sp->x;
            for (size_t left = static_cast<size_t>(sp->len); left > 0;) {
                const size_t n = std::min(left, kFullBlock);
                sl.add_cells(x, static_cast<unsigned>(n), kFullCovers.data());
                x += static_cast<int>(n);
                left -= n;
            }
        }
    }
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
