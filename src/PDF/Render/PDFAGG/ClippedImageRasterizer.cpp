/*
 * Produces the coverage rows of one image slice by sweeping three rasterizers in step. The slice's
 * quadrilateral and the bands beside it are reduced to solid pixel runs, the bands are subtracted,
 * and the anti-aliased covers of the whole image's outline are copied where runs remain. The
 * outline lasts over many slices, while region and bands are rebuilt for each one. The region's
 * rows lead the sweep and the other two are navigated to the same y, so RewindScanlines must come
 * between SetSliceQuad and the first SweepScanline.
 */
#include "PDF/Render/PDFAGG/ClippedImageRasterizer.h"

#include "PDF/Render/PDFAGG/BandedRasterizer.h"
#include "PDF/Render/PDFAGG/GuardBand.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vqz {
namespace PDF {

namespace {

constexpr double kMinArea = 1.0 / 4294967296.0;  // 2^-32
// Edges closer to level or upright than this are made exact, which the equality tests in
// SetSliceQuad rely on.
constexpr double kSnap = 1.0 / 65536.0;          // 2^-16

// Measures the turn at p[1] alone: (0,0), (1,0), (1,1) gives 1, and the same points reversed give
// -1.
double Cross(const QuadPoint p[4])
{
    return (p[1].x - p[0].x) * (p[2].y - p[1].y) - (p[2].x - p[1].x) * (p[1].y - p[0].y);
}

double TriangleArea2(const QuadPoint& a, const QuadPoint& b, const QuadPoint& c)
{
    return std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}

bool IsFinite(const QuadPoint q[4])
{
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(q[i].x) || !std::isfinite(q[i].y))
            return false;
    return true;
}

// The unit vector from a to b; zero when they coincide.
QuadPoint Unit(const QuadPoint& a, const QuadPoint& b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 0))
        return {0, 0};
    return {dx / len, dy / len};
}

// After a sort: whether the rasterizer holds any cell.
template <class Ras>
bool HasCells(const Ras& ras)
{
    return ras.min_y() <= ras.max_y();
}

// The quadrilateral as a polygon. Wide lines and corners beyond the guard
// band are the rasterizer's to cut.
void AddPolygon(BandedRasterizer& ras, const QuadPoint p[4])
{
    ras.move_to_d(p[0].x, p[0].y);
    for (int i = 1; i < 4; ++i)
        ras.line_to_d(p[i].x, p[i].y);
    ras.close_polygon();
}

// The pixel runs of a row, every covered pixel counted (solid), touching
// runs merged.
void SolidRuns(const ScanlineAA& sl, std::vector<std::pair<int, int>>& out)
{
    out.clear();
    unsigned n = sl.num_spans();
    auto span = sl.begin();
    for (; n; --n, ++span) {
        const int x = span->x;
        // A solid span has a negative length, hence the absolute value: x 5 with length -3 covers
        // 5 to 7, and a span starting at 8 then extends that run.
        const int last = x + std::abs(static_cast<int>(span->len)) - 1;
        if (!out.empty() && out.back().second + 1 >= x)
            out.back().second = std::max(out.back().second, last);
        else
            out.emplace_back(x, last);
    }
}

// a minus b, both sorted and disjoint.
void Subtract(const std::vector<std::pair<int, int>>& a, const std::vector<std::pair<int, int>>& b,
              std::vector<std::pair<int, int>>& out)
{
    // [2,10] minus [4,5] and [8,12] gives [2,3] and [6,7]: a hole emits the piece before it and
    // moves start past its end.
    out.clear();
    size_t j = 0;
    for (const auto& run : a) {
        int start = run.first;
        const int end = run.second;
        while (j < b.size() && b[j].second < start)
            ++j;
        // k walks ahead of j because a hole may reach into the next run of a, which must meet it
        // again.
        size_t k = j;
        while (start <= end) {
            if (k >= b.size() || b[k].first > end) {
                out.emplace_back(start, end);
                break;
            }
            if (b[k].first > start)
                out.emplace_back(start, b[k].first - 1);
            start = std::max(start, b[k].second + 1);
            ++k;
        }
    }
}

} // namespace

ClippedImageRasterizer::ClippedImageRasterizer()
{
    ResetScanlines();
}

ClippedImageRasterizer::~ClippedImageRasterizer() = default;

void ClippedImageRasterizer::ResetScanlines()
{
    m_region_sl.reset(min_x(), max_x());
    m_outline_sl.reset(min_x(), max_x());
    m_exclusion_sl.reset(min_x(), max_x());
    m_region_runs.clear();
    m_exclusion_runs.clear();
    m_combined.clear();
}

void ClippedImageRasterizer::Reset()
{
    m_outline.reset();
    m_region.reset();
    m_exclusion.reset();
    m_region_open = false;
    ResetScanlines();
}

void ClippedImageRasterizer::ClipBox(double x1, double y1, double x2, double y2)
{
    Reset();
    m_x1 = GuardedPixel(x1);
    m_y1 = GuardedPixel(y1);
    m_x2 = GuardedPixel(x2, true);
    m_y2 = GuardedPixel(y2, true);
    m_outline.clip_box(x1, y1, x2, y2);
    m_region.clip_box(x1, y1, x2, y2);
    m_exclusion.clip_box(x1, y1, x2, y2);
    // Reset sized the row buffers from the old clip box, so they are sized again from the new one.
    ResetScanlines();
}

void ClippedImageRasterizer::SetImageQuad(const QuadPoint quad[4])
{
    m_outline.reset();
    if (!IsFinite(quad))
        return;
    QuadPoint p[4] = {quad[0], quad[1], quad[2], quad[3]};
    if (Cross(p) < 0)
        std::swap(p[0], p[1]), std::swap(p[2], p[3]);
    AddPolygon(m_outline, p);
    m_outline.sort();
}

void ClippedImageRasterizer::SetSliceQuad(const QuadPoint quad[4], const int32_t edges[4])
{
    m_region.reset();
    m_exclusion.reset();
    // Ends an unfinished sweep of the previous slice; SweepScanline returns false until the next
    // rewind.
    m_region_open = false;

    QuadPoint p[4] = {quad[0], quad[1], quad[2], quad[3]};
    int32_t code[4] = {edges[0], edges[1], edges[2], edges[3]};
    // Two triangles split along the diagonal from p[0] to p[2]; the negated comparison below also
    // rejects a NaN area.
    const double area = 0.5 * (TriangleArea2(p[0], p[1], p[2]) + TriangleArea2(p[0], p[2], p[3]));
    if (!IsFinite(p) || !(area > kMinArea)) {
        Reset();
        return;
    }
    // One orientation: reversing the points swaps the codes of edges 1 and 3.
    if (Cross(p) < 0) {
        // The points now run 1, 0, 3, 2: edges 0 and 2 only change direction, while old edge 3
        // becomes edge 1.
        std::swap(p[0], p[1]);
        std::swap(p[2], p[3]);
        std::swap(code[1], code[3]);
    }
    // Point 0 at the top.
    for (int turn = 0; turn < 3; ++turn) {
        // Three turns are enough: if none of the first three points is topmost, the last rotation
        // brings up the fourth. The codes turn too, so code[i] stays with edge i.
        if (p[0].y <= p[1].y && p[0].y <= p[2].y && p[0].y <= p[3].y)
            break;
        std::rotate(p, p + 1, p + 4);
        std::rotate(code, code + 1, code + 4);
    }
    // Nearly level or upright edges become exact.
    if (std::fabs(p[0].y - p[3].y) < kSnap && p[0].x > p[3].x) {
        // Here the level top edge is edge 3, and numbering from p[3] makes it edge 0: (10,0),
        // (10,5), (0,5), (0,0) becomes (0,0), (10,0), (10,5), (0,5). The codes move one place on
        // with it.
        const QuadPoint q[4] = {p[3], {p[0].x, p[3].y}, {p[1].x, p[2].y}, p[2]};
        std::copy(q, q + 4, p);
        std::rotate(code, code + 3, code + 4);
    } else if (std::fabs(p[0].y - p[1].y) < kSnap) {
        p[0].y = p[1].y;
        p[2].y = p[3].y;
    }
    if (std::fabs(p[0].x - p[3].x) < kSnap) {
        p[2].x = p[1].x;
        p[0].x = p[3].x;
    } else if (std::fabs(p[0].x - p[1].x) < kSnap) {
        p[2].x = p[3].x;
        p[0].x = p[1].x;
    }
    // An axis-aligned slice reaches the clip box across the image's border.
    if (p[0].x == p[3].x && p[1].x == p[2].x && p[0].y == p[1].y && p[2].y == p[3].y) {
        // Edges 0 to 3 are now top, right, bottom and left, matching the clip box sides used here.
        if (code[0] == e_edge_image)
            p[0].y = p[1].y = m_y1;
        if (code[2] == e_edge_image)
            p[2].y = p[3].y = m_y2;
        if (code[1] == e_edge_image)
            p[1].x = p[2].x = m_x2;
        if (code[3] == e_edge_image)
            p[0].x = p[3].x = m_x1;
    }
    AddPolygon(m_region, p);
    // One-pixel bands beyond the edges whose boundary the neighbour draws.
    for (int i = 0; i < 4; ++i) {
        if (code[i] != e_edge_leave)
            continue;
        const QuadPoint& a = p[i];
        const QuadPoint& b = p[(i + 1) % 4];
        // u and w continue the two side edges outward by one pixel. For corners (0,0), (10,0),
        // (10,5), (0,5) edge 0 gets the band from y -1 to 0.
        const QuadPoint u = Unit(p[(i + 3) % 4], a);
        const QuadPoint w = Unit(p[(i + 2) % 4], b);
        // A top edge at y 3.5 makes the region touch row 3; the band from 2.5 to 3.5 touches rows
        // 2 and 3, so row 3 goes to the neighbour. With the edge at y 3 the band holds row 2 alone
        // and the slice loses nothing.
        const QuadPoint band[4] = {{b.x + w.x, b.y + w.y}, b, a, {a.x + u.x, a.y + u.y}};
        AddPolygon(m_exclusion, band);
    }
    m_region.sort();
    m_exclusion.sort();
}

int ClippedImageRasterizer::min_x() const
{
    return HasCells(m_outline) ? m_outline.min_x() - 1 : m_x1 - 1;
}

int ClippedImageRasterizer::max_x() const
{
    return HasCells(m_outline) ? m_outline.max_x() + 1 : m_x2 + 1;
}

int ClippedImageRasterizer::min_y() const
{
    return std::max(m_region.min_y(), m_outline.min_y());
}

int ClippedImageRasterizer::max_y() const
{
    return std::min(m_region.max_y(), m_outline.max_y());
}

bool ClippedImageRasterizer::RewindScanlines()
{
    // All three are rewound before the results are combined, since a short-circuit could skip one.
    // An empty exclusion is normal and does not stop the sweep.
    const bool exclusion = m_exclusion.rewind_scanlines();
    const bool outline = m_outline.rewind_scanlines();
    const bool region = m_region.rewind_scanlines();
    m_region_open = outline && region;
    // Every row buffer holds the widest row its rasterizer can sweep.
    if (outline)
        m_outline_sl.reset(m_outline.min_x(), m_outline.max_x());
    if (region)
        m_region_sl.reset(m_region.min_x(), m_region.max_x());
    if (exclusion)
        m_exclusion_sl.reset(m_exclusion.min_x(), m_exclusion.max_x());
    return m_region_open;
}

void ClippedImageRasterizer::ExclusionRow(int y, Intervals& out)
{
    out.clear();
    if (!HasCells(m_exclusion) || y < m_exclusion.min_y() || y > m_exclusion.max_y())
        return;
    if (!m_exclusion.navigate_scanline(y))
        return;
    if (m_exclusion.sweep_scanline(m_exclusion_sl) && m_exclusion_sl.y() == y)
        SolidRuns(m_exclusion_sl, out);
}

bool ClippedImageRasterizer::SweepScanline(ScanlineAA& sl)
{
    if (!m_region_open)
        return false;
    for (;;) {
        if (!m_region.sweep_scanline(m_region_sl)) {
            m_region_open = false;
            return false;
        }
        const int y = m_region_sl.y();
        // Region rows come in rising order, so past the outline's last row no later one can match.
        if (!HasCells(m_outline) || y > m_outline.max_y()) {
            m_region_open = false;
            return false;
        }
        // Region rows above the image outline (a border edge pushed out to
        // the clip box) hold no coverage.
        if (y < m_outline.min_y())
            continue;
        if (!m_outline.navigate_scanline(y) || !m_outline.sweep_scanline(m_outline_sl) || m_outline_sl.y() != y)
            continue;
        SolidRuns(m_region_sl, m_region_runs);
        ExclusionRow(y, m_exclusion_runs);
        Subtract(m_region_runs, m_exclusion_runs, m_combined);
        if (m_combined.empty())
            continue;

        // The outline's covers where the combined row covers.
        sl.reset_spans();
        unsigned n = m_outline_sl.num_spans();
        auto span = m_outline_sl.begin();
        size_t k = 0;
        for (; n; --n, ++span) {
            const int sx = span->x;
            // A negative length marks a span with one shared cover; a positive one has a cover for
            // each pixel.
            const bool solid = span->len < 0;
            const int slen = std::abs(static_cast<int>(span->len));
            const int last = sx + slen - 1;
            // Runs that end before this span are finished with; c starts from k because one run
            // can reach over several spans.
            while (k < m_combined.size() && m_combined[k].second < sx)
                ++k;
            for (size_t c = k; c < m_combined.size() && m_combined[c].first <= last; ++c) {
                // Span 10 to 15 against run 12 to 13 copies two covers, starting at index 12 - 10
                // = 2.
                const int from = std::max(sx, m_combined[c].first);
                const int to = std::min(last, m_combined[c].second);
                if (from > to)
                    continue;
                const unsigned len = static_cast<unsigned>(to - from + 1);
                if (solid)
                    sl.add_span(from, len, *span->covers);
                else
                    sl.add_cells(from, len, span->covers + (from - sx));
            }
        }
        // A row where runs and outline spans never meet is passed over, so true means at least one
        // span.
        if (sl.num_spans()) {
            sl.finalize(y);
            return true;
        }
    }
}

} // namespace PDF
} // namespace vqz
