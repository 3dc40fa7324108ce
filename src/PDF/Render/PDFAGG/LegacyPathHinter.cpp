/*
 * Shifts path vertices that are already in device pixels onto whole or half pixel positions, so
 * that straight edges fall on pixel boundaries. A path is first transformed into m_path and then
 * copied to the output arrays, where snapping edits the copy in place and leaves the unhinted path
 * readable. Fills and clips are walked one subpath at a time, with thin bars and four-cornered
 * outlines handled as whole shapes and other outlines vertex by vertex; strokes are snapped
 * segment by segment, together with their width. BeginHinting resets the shared flags before
 * hinting starts, and m_has_hinted_path tells afterwards whether the output arrays hold a usable
 * result.
 */
#include "PDF/Render/PDFAGG/LegacyPathHinter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace vqz {
namespace PDF {

namespace {

// Paths whose box is at most this many pixels wide or high are left to the
// thin-bar rule (fills only).
constexpr double kSmallPath = 15.0;
// A thin bar is at most this thick (pixels).
constexpr double kBarLimit = 10.0;
// ... and longer than this.
constexpr double kBarMinLength = 3.0;
// Every vertex of a thin bar lies this close to a side of its box.
constexpr double kBarSideTolerance = 0.35;
// The bar's area fills at least this fraction of its box.
constexpr double kBarFill = 0.9;

// Replaces the whole content of the target. The source must not be a view of the target itself,
// because the target is cleared before the first element is read.
template <typename T>
void CopyInto(Common::AlignedArray<T>& target, std::span<const T> source)
{
    target.clear();
    target.reserve(static_cast<uint32_t>(source.size()));
    for (const T& v : source)
        target.push_back(v);
}

// Accepts a lean of about two degrees, and at most half a pixel sideways: dx = 0.5 needs a dy of
// at least 14.32. Testing dx == 0 first avoids the division, and makes a zero-length segment count
// as vertical.
bool IsNearlyVertical(double dx, double dy)
{
    return dx == 0 || (std::fabs(dx) <= 0.5 && std::fabs(dy) / std::fabs(dx) >= 28.64);
}

// The same two-degree limit seen from the other axis. A truly vertical segment divides by zero
// here, which gives infinity and so fails the test.
bool IsNearlyHorizontal(double dx, double dy)
{
    return dy == 0 || (std::fabs(dy) <= 0.5 && std::fabs(dy) / std::fabs(dx) <= 0.035);
}

// Box of a run of points (pairs of doubles).
Rect BoxOf(const double* points, uint32_t count)
{
    // Starts inside out so that the first point sets all four sides. With a count of zero the box
    // is returned in this inverted state.
    Rect box(DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX);
    for (uint32_t i = 0; i < count; ++i) {
        box.x1 = std::min(box.x1, points[2 * i]);
        box.y1 = std::min(box.y1, points[2 * i + 1]);
        box.x2 = std::max(box.x2, points[2 * i]);
        box.y2 = std::max(box.y2, points[2 * i + 1]);
    }
    return box;
}

// Measures the distance to the lines through the four sides. For a vertex within the box this
// rejects one that sits in the interior, such as the inner corner of a step, which the area test
// alone could let through.
bool NearSide(double x, double y, const Rect& box)
{
    return std::fabs(x - box.x1) <= kBarSideTolerance || std::fabs(x - box.x2) <= kBarSideTolerance ||
           std::fabs(y - box.y1) <= kBarSideTolerance || std::fabs(y - box.y2) <= kBarSideTolerance;
}

// The shape test of a thin bar, on its box and (signed, true) area.
bool IsThinBarShape(const Rect& box, double area, double bar_limit)
{
    // The positive extents guard the division below. A 2 x 40 box passes with an area of 76 (0.95
    // of the box) and fails with 70 (0.875). The sign of the area depends on the drawing
    // direction, hence fabs.
    const double w = box.x2 - box.x1;
    const double h = box.y2 - box.y1;
    return w > 0 && h > 0 && std::min(w, h) <= bar_limit && std::max(w, h) > kBarMinLength &&
           std::fabs(area) / (w * h) >= kBarFill;
}

// Snaps a thin bar's box: the thin extent to whole pixels at least one pixel
// apart (half a pixel outward for clips), the long extent to the nearest
// pixel boundaries.
Rect SnapBarBox(const Rect& box, bool clip)
{
    // For a fill from 10.8 to 12.2 the rounding gives 10 and 13, which is at least a whole pixel
    // more than the extent of 1.4, so the high side drops back to 12. For a clip, 10.3 to 12.4
    // becomes 9.8 to 12.9, with no rounding at all.
    auto thin = [clip](double& low, double& high) {
        const double extent = high - low;
        if (clip) {
            low -= 0.5;
            high += 0.5;
            return;
        }
        low = std::floor(low + 0.1);
        high = std::floor(high + 0.9);
        if (high - low >= extent + 1)
            high -= 1;
        // A sliver within one rounding step, such as 10.02 to 10.08, gets 10 for both sides;
        // widening it to 11 keeps the bar visible.
        if (high == low)
            high += 1;
    };
    Rect r = box;
    // The thin rule goes to the shorter extent, and to x when both are equal. The other extent can
    // use plain rounding without vanishing, because IsThinBarShape has required it to be longer
    // than three pixels.
    if (box.x2 - box.x1 > box.y2 - box.y1) {
        thin(r.y1, r.y2);
        r.x1 = std::floor(r.x1 + 0.5);
        r.x2 = std::floor(r.x2 + 0.5);
    } else {
        thin(r.x1, r.x2);
        r.y1 = std::floor(r.y1 + 0.5);
        r.y2 = std::floor(r.y2 + 0.5);
    }
    return r;
}

// One axis of SnapQuad (axis 0: x, 1: y). True when the axis was snapped.
bool SnapQuadAxis(double* q, int axis)
{
    // Corners are stored as x, y pairs, so the axis picks which half of each pair this pass reads
    // and writes.
    auto v = [q, axis](int corner) -> double& { return q[2 * corner + axis]; };
    const int a0 = 0, b0 = 2;
    int a1, b1;
    // Splits the corners into two opposite edges: corner 0 joins whichever neighbour is nearer on
    // this axis, and corner 2 takes the other one. For x on an upright rectangle this finds the
    // two vertical sides, whichever way round it is drawn.
    if (std::fabs(v(0) - v(3)) >= std::fabs(v(0) - v(1))) {
        a1 = 1;
        b1 = 3;
    } else {
        a1 = 3;
        b1 = 1;
    }
    // The two ends of an edge must agree to within half a pixel before they may share one
    // coordinate; otherwise this axis is left as it was.
    if (std::fabs(v(a0) - v(a1)) > 0.5)
        return false;
    const double first = v(0);
    const bool b_close = std::fabs(v(b0) - v(b1)) <= 0.5;
    // Edge a is the low side here: edges at 10.3 and 20.3 become 10 and 21. If edge b is too
    // slanted to snap, the result is false although edge a has already moved, so false does not
    // mean that the axis is unchanged.
    if (first <= v(b0) && first <= v(b1)) {
        const double a = std::floor(std::min(v(a0), v(a1)) + 0.1);
        v(a0) = v(a1) = a;
        if (!b_close)
            return false;
        double b = std::floor(std::max(v(b0), v(b1)) + 0.9);
        if (b == a)
            b += 1;
        v(b0) = v(b1) = b;
        return true;
    }
    // The mirror case, with edge a on the high side. If both edges round to the same pixel, a is
    // the one pushed outward, so the quad keeps a width of one pixel and its orientation.
    if (first >= v(b0) && first >= v(b1)) {
        double a = std::floor(std::max(v(a0), v(a1)) + 0.9);
        v(a0) = v(a1) = a;
        if (!b_close)
            return false;
        const double b = std::floor(std::min(v(b0), v(b1)) + 0.1);
        if (a == b) {
            a += 1;
            v(a0) = v(a1) = a;
        }
        v(b0) = v(b1) = b;
        return true;
    }
    return false;
}

// Exact comparison is enough, since snapping assigns one shared value to both ends of an edge.
bool SameCorner(const double* q, int i, int j)
{
    return q[2 * i] == q[2 * j] && q[2 * i + 1] == q[2 * j + 1];
}

} // namespace

LegacyPathHinter::LegacyPathHinter() = default;
LegacyPathHinter::~LegacyPathHinter() = default;

bool LegacyPathHinter::IsAxisParallel(double dx, double dy)
{
    return IsNearlyVertical(dx, dy) || IsNearlyHorizontal(dx, dy);
}

// Flags from an earlier scope are cleared first, so their options do not carry over. The scope
// receives the address of m_flags, the same field that HintPath and HintStroke test.
PathHinter::HintingScope LegacyPathHinter::BeginHinting()
{
    m_flags = 0;
    m_has_hinted_path = false;
    return HintingScope(&m_flags);
}

// The span counts doubles, two for each point, and looks straight into the output array, so the
// next StartOutput makes it stale.
std::span<const double> LegacyPathHinter::GetHintedPoints() const
{
    if (m_out_points.empty())
        return {};
    return {m_out_points.data(), m_out_points.size()};
}

std::span<const uint8_t> LegacyPathHinter::GetHintedOperators() const
{
    if (m_out_ops.empty())
        return {};
    return {m_out_ops.data(), m_out_ops.size()};
}

// Goes through GetTransformedPath rather than reading m_path directly, so that a rectangle still
// waiting to be built is built first.
std::span<const double> LegacyPathHinter::GetDevicePoints() const
{
    const auto points = GetTransformedPath().Points();
    return points.empty() ? std::span<const double>() : points;
}

std::span<const uint8_t> LegacyPathHinter::GetDeviceOperators() const
{
    const auto ops = GetTransformedPath().Operators();
    return ops.empty() ? std::span<const uint8_t>() : ops;
}

// Dropping the pending rectangle comes with building the new path: left set, it would overwrite
// m_path at the next GetTransformedPath call.
void LegacyPathHinter::BeginPath(const PathView& path, const Common::Matrix2D& matrix, bool stroke)
{
    m_rectangle.pending = false;
    m_path.Build(path.operators, path.points, matrix, stroke, path.origin_x, path.origin_y);
}

// Records the rectangle without building it, so m_path still describes the previous path until
// GetTransformedPath is called. The corners are copied and the caller's array need not outlive the
// call.
void LegacyPathHinter::BeginRectanglePath(const PathView& path, const Common::Matrix2D& matrix,
                                          const double corners[8])
{
    m_rectangle.pending = true;
    m_rectangle.operators = path.operators;
    m_rectangle.points = path.points;
    m_rectangle.matrix = matrix;
    std::copy(corners, corners + 8, m_rectangle.corners);
}

// Const for callers, but it changes state on the first call after BeginRectanglePath. Clearing the
// pending mark makes later calls return the built path without repeating the work.
const TransformedPath& LegacyPathHinter::GetTransformedPath() const
{
    if (m_rectangle.pending) {
        m_rectangle.pending = false;
        m_path.SetRectangle(m_rectangle.operators, m_rectangle.points, m_rectangle.matrix, m_rectangle.corners);
    }
    return m_path;
}

// Needs m_path to be built already. Snapping afterwards works on these copies, which is why the
// device points stay unhinted.
bool LegacyPathHinter::StartOutput()
{
    CopyInto(m_out_ops, m_path.Operators());
    CopyInto(m_out_points, m_path.Points());
    m_out_bbox = m_path.BBox();
    return true;
}

void LegacyPathHinter::HintPath(const PathView& path, const Common::Matrix2D& matrix)
{
    BeginPath(path, matrix, false);
    m_hinted_line_width = 0;
    m_has_hinted_path = false;
    // m_path has been built by now, so the device points are current even with hinting off. The
    // output arrays are not refilled on this route and can still hold an earlier path.
    if (m_flags & e_hinting_off)
        return;
    StartOutput();
    // The early returns below leave this most general kind in place.
    m_kind = e_kind_curved;
    const Mode mode = path.is_clipping_path ? e_mode_clip : e_mode_fill;
    if (!m_path.IsNonEmpty())
        return;

    const Rect& box = m_path.BBox();
    const bool thin = (m_flags & e_thin_lines) != 0;
    bool small = false;
    // One short extent is enough: a fill of 12 x 200 pixels counts as small. Clips are never
    // treated this way, so they are snapped at any size.
    if (mode == e_mode_fill && (box.x2 - box.x1 <= kSmallPath || box.y2 - box.y1 <= kSmallPath)) {
        if (!thin)
            return;
        small = true;
    }

    // Begins with the most specific kind and lets each subpath raise it through std::max, which
    // depends on the kinds being ordered rectangle, straight, curved. SnapSubpath moves both
    // indexes forward and consumes at least one operator per call, so the loop ends.
    m_kind = e_kind_rectangle;
    uint32_t op_index = 0, point_index = 0;
    uint32_t subpaths = 0, thin_bars = 0;
    double current_x = 0, current_y = 0;
    bool moved = false;
    while (op_index < m_out_ops.size()) {
        const SubpathResult r =
            SnapSubpath(op_index, point_index, mode, thin, kBarLimit, current_x, current_y);
        ++subpaths;
        thin_bars += r.thin_bar ? 1 : 0;
        moved |= r.moved;
        m_kind = std::max(m_kind, r.kind);
    }
    // Several rectangles together no longer form one rectangle, though their edges are all
    // straight.
    if (subpaths > 1 && m_kind == e_kind_rectangle)
        m_kind = e_kind_straight;
    // A small path is kept only when it is mostly thin bars; other small
    // shapes look better unhinted.
    if (small && thin_bars * 2 < subpaths)
        moved = false;
    // Snapping can push vertices beyond the transformed box, so the box is measured again over all
    // output points, including control points and dropped points. Where moved was cleared for a
    // small shape, the arrays keep the snapped values and m_has_hinted_path alone marks them as
    // not to be used.
    if (moved)
        m_out_bbox = BoxOf(m_out_points.data(), m_out_points.size() / 2);
    m_has_hinted_path = moved;
}

// Handles one subpath in place and leaves both indexes at the start of the next. The current
// position is passed along because a subpath that begins without a move-to continues from where
// the last one ended.
LegacyPathHinter::SubpathResult LegacyPathHinter::SnapSubpath(uint32_t& op_index,
                                                              uint32_t& point_index, Mode mode,
                                                              bool thin, double bar_limit,
                                                              double& current_x, double& current_y)
{
    // These pointers stay valid for the whole call, since points and operators are rewritten in
    // place and neither array is resized.
    const uint8_t* ops = m_out_ops.data();
    const uint32_t op_count = m_out_ops.size();
    double* pts = m_out_points.data();
    const uint32_t point_count = m_out_points.size() / 2;

    // A closed outline of exactly four corners skips the general walk. The current position is
    // read after snapping, because closing returns the pen to the first corner as moved.
    if (op_count - op_index > 4 && ops[op_index] == e_moveto && ops[op_index + 1] == e_lineto &&
        ops[op_index + 2] == e_lineto && ops[op_index + 3] == e_lineto &&
        ops[op_index + 4] == e_closepath && point_count - point_index >= 4) {
        SubpathResult r = SnapQuadSubpath(pts + 2 * point_index, mode, thin, bar_limit);
        current_x = pts[2 * point_index];
        current_y = pts[2 * point_index + 1];
        op_index += 5;
        point_index += 4;
        r.moved = true;
        return r;
    }

    const uint32_t first_op = op_index;
    const uint32_t first_point = point_index;
    m_marks.clear();

    uint32_t movetos = 0, lines = 0;
    bool rectilinear = true, curve = false, closed = false;
    // Each edge adds ax * by - bx * ay, so a positive sum means the order (x1, y1), (x2, y1), (x2,
    // y2), (x1, y2). A curve counts by its chord.
    double area2 = 0;  // twice the signed area
    Rect box(DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX);
    double start_x = current_x, start_y = current_y;
    // An index of -1 means that the position has no vertex in this subpath's data, so there is
    // nothing to round.
    int64_t start_index = -1, current_index = -1;
    bool any_marked = false;
    double rx_min = DBL_MAX, rx_max = -DBL_MAX, ry_min = DBL_MAX, ry_max = -DBL_MAX;

    auto extend = [&box](double x, double y) {
        box.x1 = std::min(box.x1, x);
        box.y1 = std::min(box.y1, y);
        box.x2 = std::max(box.x2, x);
        box.y2 = std::max(box.y2, y);
    };
    // A vertex shared by two straight edges is marked once. The rounded extremes gathered here
    // later show whether all marked vertices would land in a single pixel column or row.
    auto mark = [&](int64_t index) {
        if (index < first_point)
            return;  // the start point of an earlier subpath
        uint8_t& m = m_marks[index - first_point];
        if (m)
            return;
        m = 1;
        any_marked = true;
        const double rx = std::floor(pts[2 * index] + 0.5);
        const double ry = std::floor(pts[2 * index + 1] + 0.5);
        rx_min = std::min(rx_min, rx);
        rx_max = std::max(rx_max, rx);
        ry_min = std::min(ry_min, ry);
        ry_max = std::max(ry_max, ry);
    };
    // Vertices are marked, not moved, so every edge is judged by its original coordinates. Moving
    // them at once would change the slope of the next edge.
    auto segment = [&](double bx, double by, int64_t a_index, int64_t b_index, bool straight) {
        const double ax = current_x, ay = current_y;
        area2 += ax * by - bx * ay;
        if (straight && IsAxisParallel(bx - ax, by - ay)) {
            if (a_index >= 0)
                mark(a_index);
            if (b_index >= 0)
                mark(b_index);
        } else {
            rectilinear = false;
        }
        extend(bx, by);
    };

    uint32_t i = op_index;
    for (; i < op_count && !closed; ++i) {
        const uint8_t op = ops[i];
        uint32_t needed = 0;
        switch (op) {
        case e_moveto:
        case e_lineto:
        case e_dropped_point:
            needed = 1;
            break;
        case e_cubicto:
            needed = 3;
            break;
        case e_conicto:
            needed = 2;
            break;
        default:
            break;
        }
        // The move-to is left unconsumed, so that the next call starts on it.
        if (op == e_moveto && i > first_op)
            break;  // the next subpath
        // Jumping to the end also stops the loop in HintPath, which could not go on without the
        // missing points.
        if (point_count - point_index < needed) {
            i = op_count;  // truncated data: nothing more to walk
            break;
        }
        m_marks.resize(point_index + needed - first_point, 0);
        switch (op) {
        case e_moveto:
            ++movetos;
            current_x = start_x = pts[2 * point_index];
            current_y = start_y = pts[2 * point_index + 1];
            current_index = start_index = point_index;
            extend(current_x, current_y);
            break;
        case e_lineto: {
            ++lines;
            const double bx = pts[2 * point_index], by = pts[2 * point_index + 1];
            segment(bx, by, current_index, point_index, true);
            current_x = bx;
            current_y = by;
            current_index = point_index;
            break;
        }
        // Passing -1 leaves both ends unmarked by the curve itself; an end that also belongs to an
        // axis-parallel line can still be marked by that line. Control points keep their places.
        case e_cubicto:
        case e_conicto: {
            curve = true;
            const uint32_t end = point_index + needed - 1;
            const double bx = pts[2 * end], by = pts[2 * end + 1];
            segment(bx, by, -1, -1, false);
            current_x = bx;
            current_y = by;
            current_index = end;
            break;
        }
        case e_closepath:
            segment(start_x, start_y, current_index, start_index, true);
            current_x = start_x;
            current_y = start_y;
            current_index = start_index;
            closed = true;
            break;
        default:
            break;  // dropped points are skipped with their point
        }
        point_index += needed;
    }
    op_index = i;
    // An open subpath has no closing edge yet in the sum; adding it gives the area of the shape as
    // it would be filled.
    if (!closed)
        area2 += current_x * start_y - start_x * current_y;
    const double area = area2 / 2;
    const uint32_t subpath_points = point_index - first_point;

    SubpathResult result;
    // More than two lines after a single move-to give the bar at least four vertices to carry its
    // corners. Any curve or slanted edge has cleared rectilinear.
    if (thin && rectilinear && movetos == 1 && lines > 2 && IsThinBarShape(box, area, bar_limit)) {
        bool near_sides = true;
        for (uint32_t k = first_point; k < point_index && near_sides; ++k)
            near_sides = NearSide(pts[2 * k], pts[2 * k + 1], box);
        if (near_sides) {
            const Rect r = SnapBarBox(box, mode == e_mode_clip);
            double corners[8];
            // The corners follow the original drawing direction. Reversing it would alter the
            // winding number, and with it how this bar combines with overlapping subpaths.
            if (area > 0) {
                const double ccw[8] = {r.x1, r.y1, r.x2, r.y1, r.x2, r.y2, r.x1, r.y2};
                std::copy(ccw, ccw + 8, corners);
            } else {
                const double cw[8] = {r.x1, r.y1, r.x1, r.y2, r.x2, r.y2, r.x2, r.y1};
                std::copy(cw, cw + 8, corners);
            }
            // The move-to takes the first corner, the first three lines the
            // others; further lines become dropped points on the last corner.
            uint32_t p = first_point, corner = 0;
            for (uint32_t k = first_op; k < op_index; ++k) {
                if (m_out_ops[k] == e_closepath)
                    continue;
                if (corner > 3)
                    m_out_ops[k] = e_dropped_point;
                const uint32_t c = std::min(corner, 3u);
                pts[2 * p] = corners[2 * c];
                pts[2 * p + 1] = corners[2 * c + 1];
                ++p;
                ++corner;
            }
            current_x = start_x = corners[0];
            current_y = start_y = corners[1];
            result.kind = e_kind_rectangle;
            result.moved = true;
            result.thin_bar = true;
            return result;
        }
    }

    // Rounding can flatten an outline: sides at x = 10.1 and 10.4 both go to 10. The copy is made
    // only when the marked vertices share a rounded column or row, since two distinct values on
    // each axis already rule out a flat result.
    const bool save = any_marked && (rx_min == rx_max || ry_min == ry_max);
    if (save)
        CopyInto(m_work_points, std::span<const double>(pts + 2 * first_point, 2 * subpath_points));
    for (uint32_t k = 0; k < subpath_points; ++k) {
        if (!m_marks[k])
            continue;
        double* p = pts + 2 * (first_point + k);
        p[0] = std::floor(p[0] + 0.5);
        p[1] = std::floor(p[1] + 0.5);
    }
    result.kind = curve ? e_kind_curved : e_kind_straight;
    result.moved = any_marked;
    // Vertices that were not marked may still give the outline some width, so the real box
    // decides. If it is flat, the saved points return and the subpath counts as unmoved.
    if (save) {
        const Rect after = BoxOf(pts + 2 * first_point, subpath_points);
        if (after.x2 - after.x1 == 0 || after.y2 - after.y1 == 0) {
            std::copy(m_work_points.begin(), m_work_points.end(), pts + 2 * first_point);
            result.moved = false;
        }
    }
    // The start vertex may just have been rounded, so the position is read again from the array.
    if (closed && start_index >= 0) {
        current_x = pts[2 * start_index];
        current_y = pts[2 * start_index + 1];
    }
    return result;
}

// Tries the thin-bar rule when it is enabled and otherwise falls back on SnapQuad. The bar's
// corners are moved one by one, which keeps their order and direction without the area sign that
// SnapSubpath needs.
LegacyPathHinter::SubpathResult LegacyPathHinter::SnapQuadSubpath(double* quad, Mode mode,
                                                                  bool thin, double bar_limit)
{
    SubpathResult result;
    result.kind = e_kind_straight;
    if (thin) {
        bool edges_straight = true;
        double area2 = 0;
        for (int k = 0; k < 4; ++k) {
            const int n = (k + 1) % 4;
            const double dx = quad[2 * n] - quad[2 * k], dy = quad[2 * n + 1] - quad[2 * k + 1];
            edges_straight = edges_straight && IsAxisParallel(dx, dy);
            area2 += quad[2 * k] * quad[2 * n + 1] - quad[2 * n] * quad[2 * k + 1];
        }
        const Rect box = BoxOf(quad, 4);
        const double area = area2 / 2;
        bool near_sides = edges_straight && IsThinBarShape(box, area, bar_limit);
        for (int k = 0; k < 4 && near_sides; ++k)
            near_sides = NearSide(quad[2 * k], quad[2 * k + 1], box);
        if (near_sides) {
            const Rect r = SnapBarBox(box, mode == e_mode_clip);
            // Each corner goes to the snapped side that matches its nearer original side: with
            // sides at 10.2 and 12.1, a corner at 12.0 takes r.x2. The comparison uses the
            // unsnapped box, because the snapped sides may have shifted by most of a pixel.
            for (int k = 0; k < 4; ++k) {
                double& x = quad[2 * k];
                double& y = quad[2 * k + 1];
                x = std::fabs(x - box.x1) <= std::fabs(x - box.x2) ? r.x1 : r.x2;
                y = std::fabs(y - box.y1) <= std::fabs(y - box.y2) ? r.y1 : r.y2;
            }
            result.kind = e_kind_rectangle;
            result.thin_bar = true;
            return result;
        }
    }
    result.kind = SnapQuad(std::span<double, 8>(quad, 8)) ? e_kind_rectangle : e_kind_straight;
    return result;
}

// Expects the corners in order around the outline. The result is true only when both axes snapped,
// but a quad that returns false may still have been moved on one of them. Non-finite input is left
// untouched.
bool LegacyPathHinter::SnapQuad(std::span<double, 8> quad)
{
    for (double v : quad) {
        if (!std::isfinite(v))
            return false;
    }
    double saved[8];
    std::copy(quad.begin(), quad.end(), saved);
    double* q = quad.data();
    const bool x_snapped = SnapQuadAxis(q, 0);
    const bool y_snapped = SnapQuadAxis(q, 1);
    // A slanted sliver can lose its thickness: (0, 0), (0.3, -0.3), (20.3, 19.7), (20, 20) snaps
    // to (0, -1) twice and (21, 20) twice. The saved corners are then put back.
    const bool collapsed = (SameCorner(q, 0, 1) && SameCorner(q, 2, 3)) ||
                           (SameCorner(q, 0, 3) && SameCorner(q, 1, 2));
    if (collapsed) {
        std::copy(saved, saved + 8, q);
        return false;
    }
    return x_snapped && y_snapped;
}

// The width starts as the caller's value and is replaced by SnapStroke only if a vertex moves.
void LegacyPathHinter::HintStroke(const PathView& path, const Common::Matrix2D& matrix,
                                  double device_width)
{
    BeginPath(path, matrix, true);
    m_hinted_line_width = device_width;
    m_has_hinted_path = false;
    if (m_flags & e_hinting_off)
        return;
    StartOutput();
    m_has_hinted_path =
        SnapStroke(GetHintedOperators(), {m_out_points.data(), m_out_points.size()}, device_width);
}

bool LegacyPathHinter::SnapStroke(std::span<const uint8_t> operators, std::span<double> points,
                                  double width)
{
    if (operators.empty() || operators[0] != e_moveto)
        return false;
    if (!std::isfinite(width) || width < 0)
        return false;
    // Rounds up from a fraction of 0.25, with a minimum of one: 1.2 gives 1, 1.25 gives 2 and 0.1
    // gives 1.
    double iw = std::floor(width + 0.75);
    if (iw == 0)
        iw = 1;
    // Parity decides the grid: a width of 3 centred on 10.5 covers 9 to 12, and a width of 2
    // centred on 10 covers 9 to 11. The wrong one would leave both edges halfway through a pixel.
    const bool odd = std::fmod(iw, 2.0) == 1.0;
    const uint32_t point_count = static_cast<uint32_t>(points.size() / 2);
    const bool one_line = point_count == 2;

    // A single line snaps its position and width together.
    double line_width = iw;
    bool line_at_centre = false, line_shift = false;
    if (one_line) {
        // Half the width tells which grid fits. Width 1.2 has half 0.6, close to 0.5, so it takes
        // a pixel centre and width 1; width 2 has half 1.0 and takes a pixel boundary and width 2.
        // Width 0.4 would come out as 0, so it becomes 1 and is shifted by half a pixel.
        const double half = width / 2;
        const double frac = std::fabs(half) - std::floor(std::fabs(half));
        if (std::fabs(frac - 0.5) < 0.25) {
            line_at_centre = true;
            line_width = 2 * std::floor(half + 0.2) + 1;
        } else {
            line_width = 2 * std::floor(half + 0.7);
            if (line_width == 0) {
                line_width = 1;
                line_shift = true;
            }
        }
    }
    auto snap = [&](double c) {
        if (one_line) {
            if (line_at_centre)
                return std::floor(c) + 0.5;
            return std::floor(c + 0.5) + (line_shift ? 0.5 : 0.0);
        }
        return odd ? std::floor(c) + 0.5 : std::floor(c + 0.5);
    };

    // Decisions use the points as they came in, so that the order in which
    // edges are visited does not matter.
    CopyInto(m_work_points, std::span<const double>(points.data(), points.size()));
    const double* orig = m_work_points.data();
    bool moved = false;
    // Writing a value that is already there does not count as a move. If two segments set the same
    // axis of a shared vertex, the later one decides.
    auto set = [&](int64_t index, int axis, double value) {
        double& v = points[2 * index + axis];
        if (v != value) {
            v = value;
            moved = true;
        }
    };
    // Both ends take the snapped midpoint, which also straightens a slight lean: with width 1, x
    // values of 10.2 and 10.4 both become 10.5. A zero-length segment has no direction and is
    // skipped.
    auto segment = [&](int64_t a, int64_t b) {
        if (a < 0 || b < 0)
            return;
        const double dx = orig[2 * b] - orig[2 * a];
        const double dy = orig[2 * b + 1] - orig[2 * a + 1];
        if (dx == 0 && dy == 0)
            return;
        if (IsNearlyVertical(dx, dy)) {
            const double c = snap((orig[2 * a] + orig[2 * b]) / 2);
            set(a, 0, c);
            set(b, 0, c);
        } else if (IsNearlyHorizontal(dx, dy)) {
            const double c = snap((orig[2 * a + 1] + orig[2 * b + 1]) / 2);
            set(a, 1, c);
            set(b, 1, c);
        }
    };

    uint32_t pi = 0;
    int64_t current = -1, start = -1;
    uint32_t segments = 0;
    for (uint8_t op : operators) {
        uint32_t needed = 0;
        switch (op) {
        case e_moveto:
        case e_lineto:
        case e_dropped_point:
            needed = 1;
            break;
        case e_cubicto:
            needed = 3;
            break;
        case e_conicto:
            needed = 2;
            break;
        case e_closepath:
            break;
        default:
            // Asking for more points than exist makes the check below end the walk; without a
            // known point count, the points that follow could not be matched to their operators.
            needed = point_count + 1;  // unknown: stop
            break;
        }
        if (point_count - pi < needed)
            break;
        switch (op) {
        case e_moveto:
            current = start = pi;
            segments = 0;
            break;
        case e_lineto:
            segment(current, pi);
            current = pi;
            ++segments;
            break;
        case e_cubicto:
        case e_conicto:
            current = pi + needed - 1;
            ++segments;
            break;
        case e_closepath:
            // After a single line the closing edge would only retrace it, so it is snapped from
            // two segments upward.
            if (segments >= 2)
                segment(current, start);
            current = start;
            segments = 0;
            break;
        default:
            break;
        }
        pi += needed;
    }
    // A stroke whose vertices were all on the grid already keeps the device width set by
    // HintStroke.
    if (moved)
        m_hinted_line_width = one_line ? line_width : iw;
    return moved;
}

// Works on the caller's corners alone, without the flags or the stored path. The result is
// dropped, so the caller is not told whether both axes snapped.
void LegacyPathHinter::HintQuad(std::span<double, 8> quad)
{
    SnapQuad(quad);
}

} // namespace PDF
} // namespace vqz
