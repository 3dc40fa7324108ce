// The members of ShadingPatch that find whether a patch folds over itself
// and put the cells of a folding patch into painting order: where the patch
// overlaps itself, larger v covers smaller v, and for equal v larger u
// covers smaller u.
#include <algorithm>
#include <cmath>
#include <queue>
#include <utility>

#include "PDF/Shading/OverlapGrid.h"
#include "PDF/Shading/SegmentSweep.h"
#include "PDF/Shading/ShadingPatch.h"

namespace vqz {
namespace PDF {
namespace Shd {

namespace {

// Cell a is painted before cell b.
bool PaintedBefore(const PatchCell& a, const PatchCell& b) {
    return a.v < b.v || (a.v == b.v && a.u < b.u);
}

// Squares the cross product and divides by the squared length, so no root is taken: for the line
// (0,0)-(4,0) and the point (1,3), c is -12 and the result 144 / 16 = 9. If a and b coincide, the
// distance to that point is used.
double DistanceToLineSquared(double ax, double ay, double bx, double by, double px, double py) {
    const double dx = bx - ax, dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    if (length2 == 0)
        return (px - ax) * (px - ax) + (py - ay) * (py - ay);
    const double c = (ay - py) * dx - (ax - px) * dy;
    return c * c / length2;
}

// Inserts `count` midpoints of the longest intervals into `values`.
void AddMidpoints(std::set<double>& values, int count) {
    if (count <= 0 || values.size() < 2)
        return;
    using Interval = std::pair<double, double>;
    const auto shorter = [](const Interval& a, const Interval& b) {
        return a.second - a.first < b.second - b.first;
    };
    std::priority_queue<Interval, std::vector<Interval>, decltype(shorter)> queue(shorter);
    for (auto it = values.begin(); std::next(it) != values.end(); ++it)
        queue.emplace(*it, *std::next(it));
    const size_t target = values.size() + static_cast<size_t>(count);
    while (values.size() < target && !queue.empty()) {
        const auto [t0, t1] = queue.top();
        queue.pop();
        const double mid = (t0 + t1) * 0.5;
        // The midpoint rounded to an end of the interval, which is not queued again, so the loop
        // ends even if the target is out of reach.
        if (!values.insert(mid).second)
            continue;  // too short to halve
        queue.emplace(t0, mid);
        queue.emplace(mid, t1);
    }
}

} // namespace

// Samples eight curves of constant v, then eight of constant u, and takes the patch as folded once
// segments of a pass cross. A pass has at most 8 x 7 = 56 segments, each tagged with its curve's
// number j.
bool ShadingPatch::IsSelfOverlapping() const {
    static constexpr double kSamples[8] = {0, 0.15, 0.3, 0.45, 0.6, 0.75, 0.9, 1.0};
    std::vector<OverlapSegment> segments;
    PatchPoint p;
    for (int pass = 0; pass < 2; ++pass) {
        segments.clear();
        segments.reserve(64);
        double xmin = HUGE_VAL, xmax = -HUGE_VAL, ymin = HUGE_VAL, ymax = -HUGE_VAL;
        for (int j = 0; j < 8; ++j) {
            double px = 0, py = 0;
            for (int i = 0; i < 8; ++i) {
                // Pass 0: curves of constant v; pass 1: of constant u.
                const double u = pass == 0 ? kSamples[i] : kSamples[j];
                const double v = pass == 0 ? kSamples[j] : kSamples[i];
                Evaluate(p, u, v, m_nComps, false, true);
                if (i > 0 && std::hypot(p.x - px, p.y - py) > 1e-6)
                    segments.push_back({px, py, p.x, p.y, j});
                px = p.x, py = p.y;
                xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
                ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
            }
        }
        if (AnySegmentsCross(segments, xmax - xmin >= ymax - ymin))
            return true;
    }
    return false;
}

// Returns whether cells were split, not whether they were sorted. m_selfOverlap keeps the verdict,
// -1 while undecided, so the sampling is not repeated once it is known.
bool ShadingPatch::OrderSelfOverlap(double threshold) {
    if (m_selfOverlap == -1 && (m_vValues.size() > 2 || m_uValues.size() > 2))
        m_selfOverlap = IsSelfOverlapping() ? 1 : 0;
    if (m_selfOverlap != 1)
        return false;
    const size_t n = std::max(m_uValues.size(), m_vValues.size());
    if (m_uValues.size() < n || m_vValues.size() < n) {
        // With 5 u and 9 v values, n is 9 and u gains 4. The cells were cut at the old values, so
        // they are made again.
        EqualizeParamSets(static_cast<int>(n - m_uValues.size()),
                          static_cast<int>(n - m_vValues.size()));
        BuildCellGrid(false);
    }
    bool changed = false;
    try {
        // changed is passed by reference, so the cleanup below still runs when an exception ends
        // the splitting partway.
        SplitOverlappingCells(changed, threshold);
    } catch (...) {
        // The splits made so far stay.
    }
    if (changed) {
        m_spareCells.clear();
        for (const PatchCell& cell : m_cells)
            if (!cell.split)
                m_spareCells.push_back(cell);
        m_cells.swap(m_spareCells);
        m_spareCells.clear();
    }
    std::sort(m_cells.begin(), m_cells.end(), PaintedBefore);
    return changed;
}

void ShadingPatch::EqualizeParamSets(int du, int dv) {
    AddMidpoints(m_uValues, du);
    AddMidpoints(m_vValues, dv);
}

void ShadingPatch::CellCentre(const PatchCell& cell, double& x, double& y) const {
    double u = 0, v = 0;
    CellMiddle(cell, u, v);
    PatchPoint p;
    Evaluate(p, u, v, m_nComps, false, true);
    x = p.x;
    y = p.y;
}

// The first corner for an empty list restarts the box, so clearing the list is enough to begin a
// new round. The index is pushed last because that test needs the list still empty.
void ShadingPatch::AddCell(std::vector<int32_t>& list, Rect& box, int32_t index) const {
    for (int32_t corner : m_cells[index].corners) {
        const MeshVertex& p = m_vertices[corner];
        if (list.empty() && corner == m_cells[index].corners[0])
            box.Set(p.x, p.y, p.x, p.y);
        else
            box.Extend(p.x, p.y);
    }
    list.push_back(index);
}

// Works in rounds: marks the listed cells in the grid, collects the pairs that conflict with
// painting order, splits both cells of each pair and lists the pieces that are not small for the
// next round. The grid knows a cell by its position in the list, not by its index in m_cells.
void ShadingPatch::SplitOverlappingCells(bool& changed, double threshold) {
    // Cells whose outlines fill much of the grid (inside-out cells of a
    // badly folded patch) make every pair a candidate: past this much work
    // the splitting ends with the splits made so far.
    constexpr size_t kMaxWork = size_t{1} << 25;
    size_t work = 0;
    changed = false;
    std::vector<int32_t> list, next_list, pieces;
    Rect box, next_box;
    for (size_t i = 0; i < m_cells.size(); ++i)
        if (IsCellVisible(m_cells[i]))
            AddCell(list, box, static_cast<int32_t>(i));
    OverlapGrid grid;
    std::vector<bool> skip;
    std::set<int32_t> to_split;
    std::vector<int32_t> candidates;
    bool first = true;
    while (!list.empty()) {
        grid.Init(box.x1, box.x2, box.y1, box.y2, list.size());
        skip.assign(list.size(), false);
        for (size_t p = 0; p < list.size(); ++p) {
            const PatchCell& cell = m_cells[list[p]];
            // Only the first list can hold small cells, as pieces are filtered before they are
            // listed. They are neither marked nor queried.
            if (first && IsCellSmall(cell, threshold)) {
                skip[p] = true;
                continue;
            }
            double xs[4], ys[4], cx, cy;
            for (int k = 0; k < 4; ++k) {
                xs[k] = m_vertices[cell.corners[k]].x;
                ys[k] = m_vertices[cell.corners[k]].y;
            }
            CellCentre(cell, cx, cy);
            work += static_cast<size_t>(grid.AddQuad(xs, ys, cx, cy, static_cast<int32_t>(p)));
        }
        first = false;
        to_split.clear();
        for (size_t p = 0; p < list.size(); ++p) {
            if (skip[p])
                continue;
            const int32_t c = list[p];
            bool conflict = false;
            work += grid.FindCandidates(candidates, static_cast<int32_t>(p));
            if (work > kMaxWork)
                return;
            for (int32_t q : candidates) {
                const int32_t d = list[q];
                // A pair is judged only from its earlier cell, so once, though each can find the
                // other; the set keeps a cell with several conflicts from being split twice.
                if (d != c && PaintedBefore(m_cells[c], m_cells[d]) &&
                    !CellsSeparated(m_cells[c], m_cells[d])) {
                    to_split.insert(d);
                    conflict = true;
                }
            }
            if (conflict)
                to_split.insert(c);
        }
        next_list.clear();
        // With a budget of 256 a split still goes ahead at 252 cells but not at 253. Split cells
        // count too, until OrderSelfOverlap drops them.
        for (int32_t index : to_split) {
            // Past the patch's cell budget the cells stay as they are.
            if (m_cells.size() + 4 > m_cellBudget)
                break;
            SplitCell(pieces, index);
            changed = true;
            for (int32_t piece : pieces)
                if (!IsCellSmall(m_cells[piece], threshold))
                    AddCell(next_list, next_box, piece);
        }
        list.swap(next_list);
        box = next_box;
    }
}

// A separating axis test behind a shortcut on the parameters; a must be painted before b. Corner 2
// holds a's highest u and v, corner 0 b's lowest: when a ends at v 0.25 and b starts at v 0.5,
// painting whole cells in order is enough, even where they overlap.
bool ShadingPatch::CellsSeparated(const PatchCell& a, const PatchCell& b) const {
    const MeshVertex& last_of_a = m_vertices[a.corners[2]];
    const MeshVertex& first_of_b = m_vertices[b.corners[0]];
    // All of b follows all of a in painting order.
    if (first_of_b.v > last_of_a.v || (first_of_b.v == last_of_a.v && first_of_b.u > last_of_a.u))
        return true;
    const PatchCell* cells[2] = {&a, &b};
    for (const PatchCell* owner : cells) {
        for (int k = 0; k < 4; ++k) {
            const MeshVertex& p = m_vertices[owner->corners[k]];
            const MeshVertex& q = m_vertices[owner->corners[(k + 1) % 4]];
            double nx = q.y - p.y, ny = -(q.x - p.x);
            const double length = std::hypot(nx, ny);
            if (length > 0)
                nx /= length, ny /= length;
            double min[2] = {HUGE_VAL, HUGE_VAL}, max[2] = {-HUGE_VAL, -HUGE_VAL};
            for (int c = 0; c < 2; ++c) {
                for (int32_t corner : cells[c]->corners) {
                    const double d = m_vertices[corner].x * nx + m_vertices[corner].y * ny;
                    min[c] = std::min(min[c], d);
                    max[c] = std::max(max[c], d);
                }
            }
            // An overlap of up to 1/50 of the joint extent counts as touching, so neighbours are
            // not split over a shared side: spans 0..10 and 9.9..20 give 0.4, and 10 <= 10.3.
            const double tol = (std::max(max[0], max[1]) - std::min(min[0], min[1])) / 50;
            // The tolerance alone would pass a narrow span near the end of a wide one: for
            // 98.5..99 inside 0..100 it is 2, and 100 <= 100.5.
            const bool nested = (min[0] > min[1] && max[0] < max[1]) ||
                                (min[1] > min[0] && max[1] < max[0]);
            if (!nested && (max[0] <= min[1] + tol || max[1] <= min[0] + tol))
                return true;
        }
    }
    return false;
}

// Measured after m_matrix, with squared lengths against the squared threshold. A cell is small
// when two sides are short, or when it is thin.
bool ShadingPatch::IsCellSmall(const PatchCell& cell, double threshold) const {
    double xs[4], ys[4], lengths[4];
    for (int k = 0; k < 4; ++k) {
        xs[k] = m_vertices[cell.corners[k]].x;
        ys[k] = m_vertices[cell.corners[k]].y;
        m_matrix.Mult(xs[k], ys[k]);
    }
    const double limit = threshold * threshold;
    int short_sides = 0, longest = 0;
    for (int k = 0; k < 4; ++k) {
        const int n = (k + 1) % 4;
        lengths[k] = (xs[n] - xs[k]) * (xs[n] - xs[k]) + (ys[n] - ys[k]) * (ys[n] - ys[k]);
        if (lengths[k] < limit)
            ++short_sides;
        if (lengths[k] > lengths[longest])
            longest = k;
    }
    if (short_sides >= 2)
        return true;
    // The thin case: corners (0,0), (100,0), (70,0.9), (30,0.9) with threshold 1 have no short
    // side, yet both far corners lie 0.9 from the longest side's line, so the cell is small.
    const int a = longest, b = (longest + 1) % 4, p = (longest + 2) % 4, q = (longest + 3) % 4;
    return DistanceToLineSquared(xs[a], ys[a], xs[b], ys[b], xs[p], ys[p]) <= limit &&
           DistanceToLineSquared(xs[a], ys[a], xs[b], ys[b], xs[q], ys[q]) <= limit;
}

} // namespace Shd
} // namespace PDF
} // namespace vqz
