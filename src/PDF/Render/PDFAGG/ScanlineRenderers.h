// Row renderers over the renderer's pixel format, for the shape loops of
// ScanlineBoolean.h: solid colour or span generator, anti-aliased (per-pixel
// coverage) or aliased (every covered pixel at full coverage).
//
// BaseRen is the library's renderer_base (one clip box) or renderer_mclip
// (several boxes) over PixFmt; both clip the spans to their boxes.
#pragma once

#include "PDF/Render/PDFAGG/DeviceColor.h"
#include "PDF/Render/PDFAGG/MallocatorVector.h"

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace vqz {
namespace PDF {

// Asks for the cache line holding p. The instruction is written out: the
// compiler counts its builtin as free of effects and drops it together with
// a function that holds nothing else.
inline void PrefetchLine(const void* p)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p, 1, 3);
#endif
}

// Asks for the cache lines of the pixels x1..x2 of row y of `ren` that lie
// within its clip box: the first and the last (ends_only), or every one.
template <class BaseRen>
inline void PrefetchRowPixels(BaseRen& ren, int x1, int x2, int y, bool ends_only)
{
    constexpr uintptr_t kLine = 64;
    x1 = std::max(x1, ren.xmin());
    x2 = std::min(x2, ren.xmax());
    if (x1 > x2 || y < ren.ymin() || y > ren.ymax())
        return;
    auto& pixels = ren.ren();
    const uint8_t* first = pixels.PixPtr(x1, y);
    const uint8_t* last = pixels.PixPtr(x2, y) + pixels.BytesPerPixel() - 1;
    PrefetchLine(first);
    if (!ends_only)
        for (const uint8_t* p = first + kLine; p < last; p += kLine)
            PrefetchLine(p);
    if ((reinterpret_cast<uintptr_t>(first) ^ reinterpret_cast<uintptr_t>(last)) >= kLine)
        PrefetchLine(last);
}

// Calls f(span, y) for every span of a row (a row holds at least one span).
template <class Scanline, class F>
inline void ForEachSpan(const Scanline& sl, F&& f)
{
    const int y = sl.y();
    unsigned n = sl.num_spans();
    auto span = sl.begin();
    for (;;) {
        f(*span, y);
        if (--n == 0)
            break;
        ++span;
    }
}

template <class BaseRen, bool AntiAliased>
class SolidRenderer {
public:
    SolidRenderer(BaseRen& ren, const DeviceColor& color) : m_ren(ren), m_color(color) {}

    void prepare() {}

    // Called with the shape's bounds before its rows: for a small shape the
    // cache lines of its pixels are requested at once, so that the misses of
    // many small fills scattered over a large page overlap instead of
    // stalling row after row. Only a hint; nothing is read or written.
    void PrefetchRows(int x1, int y1, int x2, int y2)
    {
        constexpr int kMaxRows = 64;
        y1 = std::max(y1, m_ren.ymin());
        y2 = std::min(y2, std::min(m_ren.ymax(), y1 + kMaxRows - 1));
        for (int y = y1; y <= y2; ++y)
            PrefetchRowPixels(m_ren, x1, x2, y, true);
    }

    // One run of a directly swept rectangle row: len 0 is one cell of cover
    // `alpha` at x, else len pixels from x.
    void RenderRun(int y, int x, unsigned len, unsigned alpha)
        requires AntiAliased
    {
        const uint8_t cover = static_cast<uint8_t>(alpha);
        if (len == 0)
            m_ren.blend_solid_hspan(x, y, 1, m_color, &cover);
        else
            m_ren.blend_hline(x, y, x + static_cast<int>(len) - 1, m_color, cover);
    }

    // A row of len covers from x, zeros among them.
    void RenderCovers(int y, int x, unsigned len, const uint8_t* covers)
        requires AntiAliased
    {
        m_ren.blend_solid_hspan(x, y, len, m_color, covers);
    }

    template <class Scanline>
    void render(const Scanline& sl)
    {
        ForEachSpan(sl, [this](const auto& span, int y) {
            const int x = span.x;
            if constexpr (AntiAliased) {
                if (span.len > 0)
                    m_ren.blend_solid_hspan(x, y, static_cast<unsigned>(span.len), m_color, span.covers);
                else
                    m_ren.blend_hline(x, y, static_cast<unsigned>(x - span.len - 1), m_color, *(span.covers));
            } else {
                const int len = std::abs(static_cast<int>(span.len));
                m_ren.blend_hline(x, y, static_cast<unsigned>(x + len - 1), m_color, 255);
            }
        });
    }

private:
    BaseRen& m_ren;
    DeviceColor m_color;
};

// A span generator whose colour of a pixel does not depend on where the
// span asked for begins says so with `static constexpr bool kPiecewise =
// true`.
template <class SpanGen>
concept PiecewiseSpans = requires { requires SpanGen::kPiecewise; };

// A piecewise generator that reads its source across its rows (a turned
// tile) says how many rows from row y may be drawn together with
// `int BlockRows(int y) const`; 1 draws row by row.
template <class SpanGen>
concept BlockedSpans = PiecewiseSpans<SpanGen> && requires(const SpanGen& gen) {
    { gen.BlockRows(0) } -> std::convertible_to<int>;
};

// SpanGen: prepare() and generate(DeviceColor* span, int x, int y, unsigned len).
// Spans of a PiecewiseSpans generator are generated and blended
// kSpanPiece pixels at a time, so that the colours (33 bytes each) are
// still in the cache when they are blended and do not push out of it what
// the generator reads; other generators are asked for whole spans.
//
// The rows of a BlockedSpans generator are held, up to the rows it allows,
// and drawn in blocks of kBlockColumns columns, every held row of one
// block before the next: the samples of a row of a turned tile lie along
// a line across the tile's rows, so that row by row each sample reads
// memory no other sample of its row reads, while going down a block each
// row reads nearly what the row above read, still in the cache (and a
// window of the tile drawn when a block first reaches it is read while it
// is). Every pixel gets the colour and blend it would row by row.
// Finish() draws what is held, and is called once the shape's rows are all
// given.
template <class BaseRen, class SpanGen, bool AntiAliased>
class SpanRenderer {
public:
    SpanRenderer(BaseRen& ren, SpanGen& gen) : m_ren(ren), m_gen(gen) {}

    void prepare() { m_gen.prepare(); }

    template <class Scanline>
    void render(const Scanline& sl)
    {
        if constexpr (BlockedSpans<SpanGen>) {
            const int y = sl.y();
            if (!m_rows.empty() && (y <= m_rows.back().y || y >= m_block_end))
                Finish();
            if (m_rows.empty()) {
                const int rows = m_gen.BlockRows(y);
                if (rows <= 1) {
                    RenderRow(sl);
                    return;
                }
                m_block_end = y + rows;
            }
            Hold(sl);
            if (y + 1 >= m_block_end || m_covers.size() >= kMostHeldCovers || m_spans.size() >= kMostHeldSpans)
                Finish();
        } else {
            RenderRow(sl);
        }
    }

    // Draws the rows held.
    void Finish()
    {
        if constexpr (BlockedSpans<SpanGen>) {
            if (m_spans.empty()) {
                m_rows.clear();
                return;
            }
            int x_min = m_spans[0].x, x_end = x_min;
            for (const HeldSpan& s : m_spans) {
                x_min = std::min(x_min, s.x);
                x_end = std::max(x_end, s.x + static_cast<int>(s.len));
            }
            for (int from = x_min; from < x_end;) {
                const int to = from + std::min(kBlockColumns, x_end - from);
                for (size_t r = 0; r < m_rows.size(); ++r) {
                    HeldRow& row = m_rows[r];
                    // The rows of a block lie far apart, each a stream of
                    // its own, which the processor does not foresee.
                    if (r + 1 < m_rows.size())
                        PrefetchRowPixels(m_ren, from, to - 1, m_rows[r + 1].y, false);
                    // The row's spans lie in order: those before the block
                    // are done, a span across its end goes on in the next.
                    for (; row.next < row.end; ++row.next) {
                        const HeldSpan& s = m_spans[row.next];
                        if (s.x >= to)
                            break;
                        const int lo = std::max(s.x, from);
                        const int hi = std::min(s.x + static_cast<int>(s.len), to);
                        const uint8_t* covers = s.solid ? nullptr : m_covers.data() + s.covers + (lo - s.x);
                        RenderPiece(lo, row.y, static_cast<unsigned>(hi - lo), covers, m_covers[s.covers]);
                        if (s.x + static_cast<int>(s.len) > to)
                            break;
                    }
                }
                from = to;
            }
            m_rows.clear();
            m_spans.clear();
            m_covers.clear();
        }
    }

private:
    static constexpr unsigned kSpanPiece = 512;
    static constexpr int kBlockColumns = 512;
    // Covers and spans held at most (rows of a large shape's edges hold a
    // cover a pixel, the runs of its inside one a run): a few MiB.
    static constexpr size_t kMostHeldCovers = size_t{4} << 20;
    static constexpr size_t kMostHeldSpans = size_t{1} << 16;

    template <class Scanline>
    void RenderRow(const Scanline& sl)
    {
        ForEachSpan(sl, [this](const auto& span, int y) {
            const int x = span.x;
            const unsigned total = static_cast<unsigned>(std::abs(static_cast<int>(span.len)));
            const unsigned most = PiecewiseSpans<SpanGen> ? kSpanPiece : total;
            for (unsigned at = 0; at < total;) {
                const unsigned len = std::min(most, total - at);
                if constexpr (AntiAliased)
                    RenderPiece(x + static_cast<int>(at), y, len, span.len < 0 ? nullptr : span.covers + at,
                                *(span.covers));
                else
                    RenderPiece(x + static_cast<int>(at), y, len, nullptr, 255);
                at += len;
            }
        });
    }

    // len pixels from (x, y): with `covers` (one a pixel), or all at
    // `cover` where it is null.
    void RenderPiece(int x, int y, unsigned len, const uint8_t* covers, uint8_t cover)
    {
        if (m_colors.size() < len)  // grows in steps of 256 records, reused across rows
            m_colors.resize((static_cast<size_t>(len) + 255) & ~static_cast<size_t>(255));
        m_gen.generate(m_colors.data(), x, y, len);
        if constexpr (AntiAliased)
            m_ren.blend_color_hspan(x, y, len, m_colors.data(), covers, cover);
        else
            m_ren.blend_color_hspan(x, y, len, m_colors.data(), nullptr, 255);
    }

    // A row held for a block: its spans [first, end) in m_spans, `next`
    // the first one not yet drawn whole.
    struct HeldRow {
        int y;
        size_t next;
        size_t end;
    };
    // A span held: its covers from m_covers[covers] (one for all of a
    // solid span).
    struct HeldSpan {
        int x;
        unsigned len;
        bool solid;
        size_t covers;
    };

    template <class Scanline>
    void Hold(const Scanline& sl)
    {
        m_rows.push_back(HeldRow{sl.y(), m_spans.size(), m_spans.size()});
        ForEachSpan(sl, [this](const auto& span, int) {
            const unsigned len = static_cast<unsigned>(std::abs(static_cast<int>(span.len)));
            if constexpr (AntiAliased) {
                const bool solid = span.len < 0;
                m_spans.push_back(HeldSpan{span.x, len, solid, m_covers.size()});
                m_covers.insert(m_covers.end(), span.covers, span.covers + (solid ? 1 : len));
            } else {
                m_spans.push_back(HeldSpan{span.x, len, true, m_covers.size()});
                m_covers.push_back(255);
            }
        });
        m_rows.back().end = m_spans.size();
    }

    BaseRen& m_ren;
    SpanGen& m_gen;
    MVector<DeviceColor> m_colors;
    // The rows held, and the row past the last one their block may take.
    std::vector<HeldRow> m_rows;
    std::vector<HeldSpan> m_spans;
    std::vector<uint8_t> m_covers;
    int m_block_end = 0;
};

} // namespace PDF
} // namespace vqz
