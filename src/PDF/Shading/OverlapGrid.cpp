/*
 * Files segments and quads, each known by a position number, under the grid squares they cover, so
 * that those sharing a square are found without comparing every pair. Init comes first: it sets
 * the box and sizes the per-position lists, so positions must stay below its `count`. AddSegment
 * and AddQuad record squares through Mark, and FindCandidates reads them back. Sharing a square
 * does not prove that two shapes touch.
 */
#include "PDF/Shading/OverlapGrid.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace vqz {
namespace PDF {
namespace Shd {

namespace {

// The column (or row) of coordinate `x` in a grid from `min` to `max` with
// squares `size` wide, or -1 outside (and for NaN).
int Slot(double x, double min, double max, double size) {
    // The far border would otherwise give slot kSize, one too many. In a box of no width this also
    // returns before 0 / 0.
    if (x == max)
        return OverlapGrid::kSize - 1;
    const double slot = std::floor((x - min) / size);
    return slot >= 0 && slot < OverlapGrid::kSize ? static_cast<int>(slot) : -1;
}

} // namespace

void OverlapGrid::Init(double x0, double x1, double y0, double y1, size_t count) {
    m_xmin = std::min(x0, x1);
    m_xmax = std::max(x0, x1);
    m_ymin = std::min(y0, y1);
    m_ymax = std::max(y0, y1);
    m_width = (m_xmax - m_xmin) / kSize;
    m_height = (m_ymax - m_ymin) / kSize;
    m_squares.assign(kSize * kSize, {});
    m_positions.assign(count, {});
    m_seen.assign(count, 0);
    m_query = 0;
}

void OverlapGrid::Mark(int square, int32_t position) {
    m_squares[square].push_back(position);
    // Both directions are kept in step: FindCandidates goes from position to squares, then from
    // square to positions.
    m_positions[position].push_back(square);
}

int OverlapGrid::AddSegment(double x0, double y0, double x1, double y1, int32_t position) {
    int column = Slot(x0, m_xmin, m_xmax, m_width);
    int row = Slot(y0, m_ymin, m_ymax, m_height);
    if (column < 0 || row < 0)
        return 0;
    const double dx = x1 - x0, dy = y1 - y0;
    int marked = 0;
    const auto mark = [&] {
        const int square = row * kSize + column;
        if (!Holds(square, position))
            Mark(square, position);
        // Counts squares walked, including those the position already held.
        ++marked;
    };
    if (dx == 0 && dy == 0) {
        mark();
        return marked;
    }
    // Walk the squares along the segment (every step moves one square, so
    // the walk ends at the grid's border at the latest).
    const int step_x = dx > 0 ? 1 : dx < 0 ? -1 : 0;
    const int step_y = dy > 0 ? 1 : dy < 0 ? -1 : 0;
    const double t_delta_x = dx != 0 ? std::fabs(m_width / dx) : 0;
    const double t_delta_y = dy != 0 ? std::fabs(m_height / dy) : 0;
    // The t values run from 0 at the segment's start to 1 at its end; this is where it first
    // crosses a column border. With squares 10 wide from 0, x0 = 3 and dx = 20, crossings come at
    // 0.35, 0.85 and 1.35, so columns 0, 1 and 2 are marked. An axis without movement gets 2.0,
    // past the end.
    double t_max_x =
        dx != 0 ? std::fabs(((step_x > 0 ? column + 1 : column) * m_width + m_xmin - x0) / dx)
                : 2.0;
    double t_max_y =
        dy != 0 ? std::fabs(((step_y > 0 ? row + 1 : row) * m_height + m_ymin - y0) / dy)
                : 2.0;
    for (int guard = 0; guard < 4 * kSize; ++guard) {
        mark();
        if (t_max_y > t_max_x) {
            column += step_x;
            if (column < 0 || column >= kSize || t_max_x > 1)
                break;
            t_max_x += t_delta_x;
        } else {
            row += step_y;
            if (row < 0 || row >= kSize || t_max_y > 1)
                break;
            t_max_y += t_delta_y;
        }
    }
    return marked;
}

int OverlapGrid::AddQuad(const double (&xs)[4], const double (&ys)[4], double cx, double cy,
                         int32_t position) {
    int marked = 0;
    for (int k = 0; k < 4; ++k)
        marked += AddSegment(xs[k], ys[k], xs[(k + 1) % 4], ys[(k + 1) % 4], position);
    // Looser than Slot: truncation also takes a centre less than one square outside the box into
    // the border square.
    const auto slot = [](double x, double min, double size) {
        const double s = std::trunc((x - min) / size);
        if (s == kSize)
            return kSize - 1;
        return s >= 0 && s < kSize ? static_cast<int>(s) : -1;
    };
    const int column = slot(cx, m_xmin, m_width);
    const int row = slot(cy, m_ymin, m_height);
    if (column < 0 || row < 0 || Holds(row * kSize + column, position))
        return marked;  // the centre lies on the outline or outside
    std::deque<int> queue{row * kSize + column};
    while (!queue.empty()) {
        const int square = queue.front();
        queue.pop_front();
        // Neighbours may queue a square several times; this skips the repeats and stops the fill
        // at the outline.
        if (Holds(square, position))
            continue;
        Mark(square, position);
        ++marked;
        const int c = square % kSize, r = square / kSize;
        if (c > 0)
            queue.push_back(square - 1);
        if (c + 1 < kSize)
            queue.push_back(square + 1);
        if (r > 0)
            queue.push_back(square - kSize);
        if (r + 1 < kSize)
            queue.push_back(square + kSize);
    }
    return marked;
}

size_t OverlapGrid::FindCandidates(std::vector<int32_t>& out, int32_t position) {
    out.clear();
    // A new stamp makes all older marks in m_seen stale without clearing it.
    ++m_query;
    // Stamped first so that the position is not its own candidate.
    m_seen[position] = m_query;
    size_t looked = 0;
    for (int square : m_positions[position]) {
        looked += m_squares[square].size();
        for (int32_t other : m_squares[square]) {
            if (m_seen[other] != m_query) {
                m_seen[other] = m_query;
                out.push_back(other);
            }
        }
    }
    std::sort(out.begin(), out.end());
    // The entries scanned, repeats and the position itself included: squares holding 2, 4 and 1
    // give 7.
    return looked;
}

} // namespace Shd
} // namespace PDF
} // namespace vqz
