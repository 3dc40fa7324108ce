// Scanline containers whose spans keep x and length in 32 bits.
//
// They take the rows of the anti-aliasing library's rasterizers, of our
// stored shapes and of the library's boolean operations through the
// library's container interface (reset, add_cell, add_cells, add_span,
// finalize, reset_spans, y, num_spans, begin) and hand them out through
// pointer iterators, as the library's boolean operations and renderers read
// them. The library's own packed, unpacked and bi-level containers keep a
// span's x and length in 16 bits, so that on a row wider than 32,767 pixels
// a long span or one that starts beyond that column wraps around; its 32-bit
// containers hand out iterators that its boolean operations cannot take.
//
// The spans and covers are those the library's containers give whenever
// those fit in 16 bits: neighbouring cells and runs of cells join into one
// span of covers, neighbouring solid runs of one cover join into one solid
// span (packed form), and the unpacked form keeps every pixel's cover.
//
// reset(min_x, max_x) makes room for any row whose pixels lie in
// [min_x, max_x]; the room is kept for later rows and only grows.
#pragma once

#include "PDF/Render/PDFAGG/MallocatorVector.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vqz {
namespace PDF {

namespace WideScanlineDetail {

// Room for a row of the pixels [min_x, max_x] and `extra` more entries.
inline size_t Room(int min_x, int max_x, int extra)
{
    return static_cast<size_t>(std::max<int64_t>(int64_t{max_x} - min_x + extra, extra));
}

// No x is next to this one (x + 1 cannot overflow).
constexpr int kNoLastX = 0x7FFFFFF0;

} // namespace WideScanlineDetail

// Packed row: a span of positive length holds one cover per pixel, a span of
// negative length one cover for all its pixels.
class PackedScanline {
public:
    using cover_type = uint8_t;
    using coord_type = int32_t;
    struct span {
        coord_type x;
        coord_type len;
        const cover_type* covers;
    };
    using iterator = span*;
    using const_iterator = const span*;

    PackedScanline() = default;
    PackedScanline(const PackedScanline&) = delete;
    PackedScanline& operator=(const PackedScanline&) = delete;

    void reset(int min_x, int max_x)
    {
        const size_t room = WideScanlineDetail::Room(min_x, max_x, 3);
        if (room > m_spans.size()) {
            m_spans.resize(room);
            m_covers.resize(room);
        }
        reset_spans();
    }

    void add_cell(int x, unsigned cover)
    {
        *m_cover_ptr = static_cast<cover_type>(cover);
        if (x == m_last_x + 1 && m_cur->len > 0) {
            ++m_cur->len;
        } else {
            ++m_cur;
            m_cur->covers = m_cover_ptr;
            m_cur->x = x;
            m_cur->len = 1;
        }
        m_last_x = x;
        ++m_cover_ptr;
    }

    void add_cells(int x, unsigned len, const cover_type* covers)
    {
        std::memcpy(m_cover_ptr, covers, len);
        if (x == m_last_x + 1 && m_cur->len > 0) {
            m_cur->len += static_cast<coord_type>(len);
        } else {
            ++m_cur;
            m_cur->covers = m_cover_ptr;
            m_cur->x = x;
            m_cur->len = static_cast<coord_type>(len);
        }
        m_cover_ptr += len;
        m_last_x = x + static_cast<int>(len) - 1;
    }

    void add_span(int x, unsigned len, unsigned cover)
    {
        if (x == m_last_x + 1 && m_cur->len < 0 && cover == *m_cur->covers) {
            m_cur->len -= static_cast<coord_type>(len);
        } else {
            *m_cover_ptr = static_cast<cover_type>(cover);
            ++m_cur;
            m_cur->covers = m_cover_ptr++;
            m_cur->x = x;
            m_cur->len = -static_cast<coord_type>(len);
        }
        m_last_x = x + static_cast<int>(len) - 1;
    }

    void finalize(int y) { m_y = y; }

    void reset_spans()
    {
        m_last_x = WideScanlineDetail::kNoLastX;
        m_cover_ptr = m_covers.data();
        m_cur = m_spans.data();
        if (m_cur != nullptr)
            m_cur->len = 0;
    }

    int y() const { return m_y; }
    unsigned num_spans() const { return static_cast<unsigned>(m_cur - m_spans.data()); }
    const_iterator begin() const { return m_spans.data() + 1; }

private:
    int m_last_x = WideScanlineDetail::kNoLastX;
    int m_y = 0;
    MVector<cover_type> m_covers;
    cover_type* m_cover_ptr = nullptr;
    MVector<span> m_spans;
    span* m_cur = nullptr;
};

// Unpacked row: every span holds one cover per pixel, in one array indexed
// by x - min_x.
class UnpackedScanline {
public:
    using cover_type = uint8_t;
    using coord_type = int32_t;
    struct span {
        coord_type x;
        coord_type len;
        cover_type* covers;
    };
    using iterator = span*;
    using const_iterator = const span*;

    UnpackedScanline() = default;
    UnpackedScanline(const UnpackedScanline&) = delete;
    UnpackedScanline& operator=(const UnpackedScanline&) = delete;

    void reset(int min_x, int max_x)
    {
        const size_t room = WideScanlineDetail::Room(min_x, max_x, 2);
        if (room > m_spans.size()) {
            m_spans.resize(room);
            m_covers.resize(room);
        }
        m_min_x = min_x;
        reset_spans();
    }

    void add_cell(int x, unsigned cover)
    {
        x -= m_min_x;
        m_covers[static_cast<size_t>(x)] = static_cast<cover_type>(cover);
        if (x == m_last_x + 1) {
            ++m_cur->len;
        } else {
            Start(x, 1);
        }
        m_last_x = x;
    }

    void add_cells(int x, unsigned len, const cover_type* covers)
    {
        x -= m_min_x;
        std::memcpy(&m_covers[static_cast<size_t>(x)], covers, len);
        Extend(x, len);
    }

    void add_span(int x, unsigned len, unsigned cover)
    {
        x -= m_min_x;
        std::memset(&m_covers[static_cast<size_t>(x)], static_cast<int>(cover), len);
        Extend(x, len);
    }

    void finalize(int y) { m_y = y; }

    void reset_spans()
    {
        m_last_x = WideScanlineDetail::kNoLastX;
        m_cur = m_spans.data();
    }

    int y() const { return m_y; }
    unsigned num_spans() const { return static_cast<unsigned>(m_cur - m_spans.data()); }
    const_iterator begin() const { return m_spans.data() + 1; }
    iterator begin() { return m_spans.data() + 1; }

private:
    // x relative to min_x.
    void Start(int x, unsigned len)
    {
        ++m_cur;
        m_cur->x = x + m_min_x;
        m_cur->len = static_cast<coord_type>(len);
        m_cur->covers = &m_covers[static_cast<size_t>(x)];
    }
    void Extend(int x, unsigned len)
    {
        if (x == m_last_x + 1)
            m_cur->len += static_cast<coord_type>(len);
        else
            Start(x, len);
        m_last_x = x + static_cast<int>(len) - 1;
    }

    int m_min_x = 0;
    int m_last_x = WideScanlineDetail::kNoLastX;
    int m_y = 0;
    MVector<cover_type> m_covers;
    MVector<span> m_spans;
    span* m_cur = nullptr;
};

// Bi-level row: spans of covered pixels, without covers.
class BinaryScanline {
public:
    using coord_type = int32_t;
    struct span {
        coord_type x;
        coord_type len;
    };
    using const_iterator = const span*;

    BinaryScanline() = default;
    BinaryScanline(const BinaryScanline&) = delete;
    BinaryScanline& operator=(const BinaryScanline&) = delete;

    void reset(int min_x, int max_x)
    {
        const size_t room = WideScanlineDetail::Room(min_x, max_x, 3);
        if (room > m_spans.size())
            m_spans.resize(room);
        reset_spans();
    }

    void add_cell(int x, unsigned) { add_span(x, 1, 0); }

    void add_span(int x, unsigned len, unsigned)
    {
        if (x == m_last_x + 1) {
            m_cur->len += static_cast<coord_type>(len);
        } else {
            ++m_cur;
            m_cur->x = x;
            m_cur->len = static_cast<coord_type>(len);
        }
        m_last_x = x + static_cast<int>(len) - 1;
    }

    void add_cells(int x, unsigned len, const void*) { add_span(x, len, 0); }

    void finalize(int y) { m_y = y; }

    void reset_spans()
    {
        m_last_x = WideScanlineDetail::kNoLastX;
        m_cur = m_spans.data();
    }

    int y() const { return m_y; }
    unsigned num_spans() const { return static_cast<unsigned>(m_cur - m_spans.data()); }
    const_iterator begin() const { return m_spans.data() + 1; }

private:
    int m_last_x = WideScanlineDetail::kNoLastX;
    int m_y = 0;
    MVector<span> m_spans;
    span* m_cur = nullptr;
};

} // namespace PDF
} // namespace vqz
