#include "PDF/Render/PDFAGG/EnhancedPathHinter.h"

#include "PDF/Render/PDFAGG/ClipStack.h"

#include "Common/Exception.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace vqz {
namespace PDF {

namespace {

// Rectangles fill-snapped only when a side is longer than this (15 pixels).
constexpr int64_t kRectSnapUnits = 7680;
// Paths so large in both directions get their straight edges snapped even
// as fills. The box is compared in pixels, so only enormous paths qualify.
constexpr double kHugePathPixels = 7680;

constexpr int32_t kPixelMask = ~(EnhancedPathHinter::kUnitsPerPixel - 1);

bool FitsInt32(int64_t v)
{
    return v >= INT32_MIN && v <= INT32_MAX;
}

int64_t Cross(const EnhancedPathHinter::UnitPoint& a, const EnhancedPathHinter::UnitPoint& b,
              const EnhancedPathHinter::UnitPoint& c)
{
    return (int64_t(b.x) - a.x) * (int64_t(c.y) - b.y) - (int64_t(b.y) - a.y) * (int64_t(c.x) - b.x);
}

} // namespace

std::atomic<bool> EnhancedPathHinter::s_rectangle_shortcut{true};

EnhancedPathHinter::EnhancedPathHinter()
{
    m_clip_bounds.push_back(ClipEntry{});
    RecomputeDerivedBounds();
}

EnhancedPathHinter::~EnhancedPathHinter() = default;

bool EnhancedPathHinter::ToUnits(double v, int32_t& units)
{
    const double scaled = v * kUnitsPerPixel;
    if (!(scaled > -kUnitLimit && scaled < kUnitLimit))
        return false;
    // Rounds as nearbyint does in the default mode (to nearest, ties to
    // even), without the library call: below 2^51 in magnitude, adding and
    // taking away 1.5 * 2^52 leaves no fraction bits.
    constexpr double kRound = 6755399441055744.0;
    units = static_cast<int32_t>((scaled + kRound) - kRound);
    return true;
}

int32_t EnhancedPathHinter::RoundToPixel(int32_t m)
{
    // Halves round up on both sides of zero: a shape moved by whole pixels
    // (a page drawn in strips is moved up by each strip's first row) snaps to
    // the same pixels, moved by as much.
    const int64_t r = (int64_t{m} + 256) & ~int64_t(511);
    return static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN & kPixelMask, INT32_MAX & kPixelMask));
}

void EnhancedPathHinter::BeginPage(int32_t, int32_t)
{
    // Nothing of an earlier render may reach this one: its clip bounds were
    // in the device space of that render (another page, or another strip of
    // this one), and a page drawn twice, or in strips in any order, must snap
    // alike each time.
    for (auto& axis : m_maps) {
        axis[0].Clear();
        axis[1].Clear();
    }
    m_current[0] = m_current[1] = 0;
    m_clip_bounds.assign(1, ClipEntry{});
    m_clip_depth = 1;
    RecomputeDerivedBounds();
    m_offsets.clear();
    m_offset_x = m_offset_y = 0;
}

void EnhancedPathHinter::PushClipBounds()
{
    // The new level has the bounds of the one below until a clip narrows it.
    ++m_clip_bounds.back().count;
    ++m_clip_depth;
}

void EnhancedPathHinter::PopClipBounds()
{
    // The unbounded bottom level stays.
    if (m_clip_depth <= 1)
        return;
    --m_clip_depth;
    if (m_clip_bounds.back().count > 1) {
        --m_clip_bounds.back().count;
        return;
    }
    m_clip_bounds.pop_back();
    RecomputeDerivedBounds();
}

EnhancedPathHinter::ClipBounds& EnhancedPathHinter::TopClipBoundsToNarrow()
{
    if (m_clip_bounds.back().count > 1) {
        --m_clip_bounds.back().count;
        m_clip_bounds.push_back(ClipEntry{m_clip_bounds.back().bounds, 1});
        if (m_clip_bounds.size() > ClipStack::kMaxEntries && m_clip_bounds.size() > 2) {
            m_clip_bounds[2].count += m_clip_bounds[1].count;
            m_clip_bounds.erase(m_clip_bounds.begin() + 1);
        }
    }
    return m_clip_bounds.back().bounds;
}

void EnhancedPathHinter::RecomputeDerivedBounds()
{
    const ClipBounds& b = m_clip_bounds.back().bounds;
    m_xmin_below = int64_t(b.xmin) - kUnitsPerPixel;
    m_xmax_below = int64_t(b.xmax) - kUnitsPerPixel;
    m_ymin_below = int64_t(b.ymin) - kUnitsPerPixel;
    m_ymax_below = int64_t(b.ymax) - kUnitsPerPixel;
}

void EnhancedPathHinter::PushOffset(int32_t x, int32_t y)
{
    m_offset_x += int64_t(x) * kUnitsPerPixel;
    m_offset_y += int64_t(y) * kUnitsPerPixel;
    m_offsets.push_back(UnitPoint{x, y});
}

void EnhancedPathHinter::PopOffset()
{
    if (m_offsets.empty())
        return;
    m_offset_x -= int64_t(m_offsets.back().x) * kUnitsPerPixel;
    m_offset_y -= int64_t(m_offsets.back().y) * kUnitsPerPixel;
    m_offsets.pop_back();
}

bool EnhancedPathHinter::StartOutput()
{
    SetHintedBBox(GetTransformedPath().BBox());
    m_points.clear();
    m_unhinted.clear();
    OutputOperators().clear();
    OutputPoints().clear();
    const auto points = GetTransformedPath().Points();
    if (m_mode == e_mode_stroke) {
        OutputPoints().reserve(static_cast<uint32_t>(points.size()));
        for (double v : points)
            OutputPoints().push_back(v);
    } else {
        m_points.reserve(static_cast<uint32_t>(points.size() / 2));
        m_unhinted.reserve(static_cast<uint32_t>(points.size() / 2));
        for (size_t i = 0; i + 1 < points.size(); i += 2) {
            UnitPoint p;
            if (!ToUnits(points[i], p.x) || !ToUnits(points[i + 1], p.y)) {
                m_points.clear();
                return false;
            }
            m_points.push_back(p);
            m_unhinted.push_back(p);
        }
    }
    const auto ops = GetTransformedPath().Operators();
    OutputOperators().reserve(static_cast<uint32_t>(ops.size()));
    for (uint8_t op : ops)
        OutputOperators().push_back(op);
    return true;
}

void EnhancedPathHinter::HintStroke(const PathView& path, const Common::Matrix2D& matrix,
                                    double device_width)
{
    BeginPath(path, matrix, true);
    m_mode = e_mode_stroke;
    SetHintedLineWidth(device_width);
    SetHasHintedPath(false);
    if (GetHintingFlags() & e_hinting_off)
        return;
    StartOutput();
    if (GetTransformedPath().Score() < TransformedPath::kComplexScore) {
        auto& points = OutputPoints();
        SetHasHintedPath(SnapStroke(GetHintedOperators(), {points.data(), points.size()}, device_width));
    }
}

void EnhancedPathHinter::HintPath(const PathView& path, const Common::Matrix2D& matrix)
{
    if (!(GetHintingFlags() & e_hinting_off) && s_rectangle_shortcut.load(std::memory_order_relaxed) &&
        HintLoneRectangle(path, matrix))
        return;
    m_rectangles.clear();
    m_pending.clear();
    BeginPath(path, matrix, false);
    SetHintedLineWidth(0);
    SetHasHintedPath(false);
    if (GetHintingFlags() & e_hinting_off)
        return;

    m_mode = path.is_clipping_path ? e_mode_clip : e_mode_fill;
    SetHintKind(e_kind_curved);
    if (!StartOutput() || m_points.empty())
        return;

    const TransformedPath& transformed = GetTransformedPath();
    if (transformed.Score() >= TransformedPath::kComplexScore) {
        if (m_mode == e_mode_clip)
            UpdateClipBounds(GetHintedBBox());
        return;
    }

    SetHintKind(e_kind_straight);
    bool hinted = false;
    if (transformed.SubpathCount() < 2 || path.is_winding_fill)
        hinted = HintAllSubpaths();
    else
        SetHintKind(e_kind_curved);  // even-odd subpaths keep their positions
    hinted = ApplyCoordinateMaps() || hinted;

    if (hinted) {
        if (m_mode == e_mode_clip)
            UpdateClipBounds(GetHintedBBox());
        WriteOutputPoints();
        SetHasHintedPath(true);
    }
}

void EnhancedPathHinter::WriteOutputPoints()
{
    auto& out = OutputPoints();
    out.clear();
    out.reserve(m_points.size() * 2);
    for (const UnitPoint& p : m_points) {
        out.push_back(double(p.x) / kUnitsPerPixel);
        out.push_back(double(p.y) / kUnitsPerPixel);
    }
}

bool EnhancedPathHinter::HintLoneRectangle(const PathView& path, const Common::Matrix2D& matrix)
{
    // What the general walk does with such a path: the transformed path is
    // the four corners and a close; its score is about 1 (far below the
    // complex score) and it is one subpath, so HintRectangle takes it, snaps
    // it when a side is longer than 15 pixels, and the coordinate maps apply
    // to it as to one rectangle.
    if (path.is_clipping_path || path.operators.size() != 1 || path.operators[0] != e_rect ||
        path.points.size() < 4)
        return false;
    double corners[8];
    TransformedPath::RectangleCorners(path.points.first<4>(), matrix, corners, path.origin_x, path.origin_y);
    UnitPoint p[4];
    for (int k = 0; k < 4; ++k) {
        if (!ToUnits(corners[2 * k], p[k].x) || !ToUnits(corners[2 * k + 1], p[k].y))
            return false;
    }
    // Corners in order around an upright rectangle, starting on either side.
    const bool upright = p[0].x == p[3].x && p[1].x == p[2].x && p[0].y == p[1].y && p[2].y == p[3].y;
    const bool turned = p[0].x == p[1].x && p[2].x == p[3].x && p[1].y == p[2].y && p[3].y == p[0].y;
    if (!upright && !turned)
        return false;
    // Corners 0 and 2 are opposite.
    const int32_t x1 = std::min(p[0].x, p[2].x), x2 = std::max(p[0].x, p[2].x);
    const int32_t y1 = std::min(p[0].y, p[2].y), y2 = std::max(p[0].y, p[2].y);
    if (x1 == x2 || y1 == y2)
        return false;
    const double box_w = std::max({corners[0], corners[2], corners[4], corners[6]}) -
                         std::min({corners[0], corners[2], corners[4], corners[6]});
    const double box_h = std::max({corners[1], corners[3], corners[5], corners[7]}) -
                         std::min({corners[1], corners[3], corners[5], corners[7]});
    if (box_w > kHugePathPixels && box_h > kHugePathPixels)
        return false;

    BeginRectanglePath(path, matrix, corners);
    SetHintedLineWidth(0);
    m_mode = e_mode_fill;

    int32_t left = x1, right = x2, bottom = y1, top = y2;
    if (int64_t(right) - left > kRectSnapUnits || int64_t(top) - bottom > kRectSnapUnits)
        SnapRect(left, right, bottom, top);
    // The coordinate maps, as MapRectangle applies them; a fill is never on
    // a clip bound.
    const int32_t hinted[4] = {left, bottom, right, top};
    const int32_t unhinted[4] = {x1, y1, x2, y2};
    int64_t mapped[4];
    bool inserted = false;
    MapBox(hinted, unhinted, inserted, mapped);
    int32_t edge[4];
    for (int i = 0; i < 4; ++i)
        edge[i] = FitsInt32(mapped[i]) ? static_cast<int32_t>(mapped[i]) : hinted[i];

    static constexpr uint8_t kRectangleOps[5] = {e_moveto, e_lineto, e_lineto, e_lineto, e_closepath};
    auto& ops = OutputOperators();
    ops.clear();
    ops.reserve(5);
    for (uint8_t op : kRectangleOps)
        ops.push_back(op);
    auto& out = OutputPoints();
    out.clear();
    out.reserve(8);
    for (const UnitPoint& u : p) {
        out.push_back(double(u.x == x1 ? edge[0] : edge[2]) / kUnitsPerPixel);
        out.push_back(double(u.y == y1 ? edge[1] : edge[3]) / kUnitsPerPixel);
    }
    const double unit = 1.0 / kUnitsPerPixel;
    SetHintedBBox(Rect(std::min(edge[0], edge[2]) * unit, std::min(edge[1], edge[3]) * unit,
                       std::max(edge[0], edge[2]) * unit, std::max(edge[1], edge[3]) * unit));
    SetHintKind(e_kind_rectangle);
    SetHasHintedPath(true);
    return true;
}

bool EnhancedPathHinter::HintAllSubpaths()
{
    const Rect& box = GetTransformedPath().BBox();
    const bool huge = box.x2 - box.x1 > kHugePathPixels && box.y2 - box.y1 > kHugePathPixels;
    SnapFlags snap;
    snap.x = snap.y = m_mode == e_mode_clip || huge;

    const std::span<const uint8_t> ops = GetHintedOperators();
    int32_t combined = e_kind_rectangle;
    bool moved = false;
    uint32_t op_index = 0, point_index = 0;
    while (op_index < ops.size()) {
        moved = HintPathEnhanced(ops, op_index, point_index, snap) || moved;
        combined |= GetHintKind();
    }
    if (combined == e_kind_rectangle)
        SetHintKind(ops.size() > 5 ? e_kind_straight : e_kind_rectangle);
    else
        SetHintKind(combined);
    return moved;
}

bool EnhancedPathHinter::HintPathEnhanced(std::span<const uint8_t> ops, uint32_t& op_index,
                                          uint32_t& point_index, SnapFlags snap)
{
    const uint32_t op_count = static_cast<uint32_t>(ops.size());
    const uint32_t point_count = m_points.size();

    if (op_count - op_index >= 5 && ops[op_index] == e_moveto && ops[op_index + 1] == e_lineto &&
        ops[op_index + 2] == e_lineto && ops[op_index + 3] == e_lineto &&
        ops[op_index + 4] == e_closepath && point_count - point_index >= 4) {
        if (HintRectangle(point_index)) {
            op_index += 5;
            point_index += 4;
            SetHintKind(e_kind_rectangle);
            return true;
        }
        SetHintKind(e_kind_straight);
    }

    if (ops[op_index] != e_moveto) {
        throw Common::Exception("oprs() == Element::e_moveto", 633, "EnhancedPathHinter",
                                "vqz::PDF::EnhancedPathHinter::HintPathEnhanced",
                                "Path is badly formed", 0);
    }
    // Of a run of move-tos only the last one starts the subpath.
    uint32_t start = point_index;
    while (op_index < op_count && ops[op_index] == e_moveto) {
        if (point_index >= point_count) {
            op_index = op_count;
            return false;
        }
        start = point_index++;
        ++op_index;
    }

    bool moved = false;
    int32_t kind = GetHintKind();
    // Decisions read the unhinted coordinates, so a point snapped by one
    // edge of this subpath does not change the test of the next.
    auto segment = [&](uint32_t a, uint32_t b) {
        const UnitPoint& ua = m_unhinted[a];
        const UnitPoint& ub = m_unhinted[b];
        if (ua.x == ub.x) {
            if (snap.x) {
                m_points[a].x = m_points[b].x = RoundToPixel((ua.x + ub.x) >> 1);
                moved = true;
            }
            if (ua.y == ub.y && snap.y) {
                m_points[a].y = m_points[b].y = RoundToPixel((ua.y + ub.y) >> 1);
                moved = true;
            }
        } else if (ua.y == ub.y) {
            if (snap.y) {
                m_points[a].y = m_points[b].y = RoundToPixel((ua.y + ub.y) >> 1);
                moved = true;
            }
        } else {
            kind |= e_kind_straight;
        }
    };

    uint32_t current = start;
    while (op_index < op_count) {
        const uint8_t op = ops[op_index];
        if (op == e_moveto)
            break;  // the next subpath
        uint32_t needed = 0;
        if (op == e_lineto || op == e_dropped_point)
            needed = 1;
        else if (op == e_cubicto)
            needed = 3;
        else if (op == e_conicto)
            needed = 2;
        if (point_count - point_index < needed) {
            op_index = op_count;  // truncated data
            break;
        }
        ++op_index;
        if (op == e_lineto) {
            segment(current, point_index);
            current = point_index;
        } else if (op == e_cubicto || op == e_conicto) {
            kind |= e_kind_curved;
            current = point_index + needed - 1;
        } else if (op == e_closepath) {
            segment(current, start);
            break;
        }
        point_index += needed;
    }
    SetHintKind(kind);
    return moved;
}

bool EnhancedPathHinter::HintRectangle(uint32_t first)
{
    UnitPoint p[4];
    for (int k = 0; k < 4; ++k)
        p[k] = m_points[first + k];

    // Convex: no two turns in opposite directions.
    bool left_turn = false, right_turn = false;
    for (int k = 0; k < 4; ++k) {
        const int64_t c = Cross(p[k], p[(k + 1) % 4], p[(k + 2) % 4]);
        left_turn = left_turn || c > 0;
        right_turn = right_turn || c < 0;
    }
    if (left_turn && right_turn)
        return false;

    // order[j] is the incoming index of the j-th vertex in counter-clockwise
    // order (positive turns) starting at the lowest, then leftmost, vertex.
    int order[4] = {0, 1, 2, 3};
    if (right_turn)
        std::swap(order[1], order[3]);
    int lowest = 0;
    for (int j = 1; j < 4; ++j) {
        const UnitPoint& a = p[order[j]];
        const UnitPoint& b = p[order[lowest]];
        if (a.y < b.y || (a.y == b.y && a.x < b.x))
            lowest = j;
    }
    std::rotate(order, order + lowest, order + 4);
    const UnitPoint& q0 = p[order[0]];
    const UnitPoint& q1 = p[order[1]];
    const UnitPoint& q2 = p[order[2]];
    const UnitPoint& q3 = p[order[3]];
    if (!(q0.x == q3.x && q1.x == q2.x && q0.y == q1.y && q2.y == q3.y))
        return false;

    m_rectangles.push_back(first);
    int32_t left = q0.x, right = q1.x, bottom = q0.y, top = q2.y;
    const int64_t w = int64_t(right) - left;
    const int64_t h = int64_t(top) - bottom;
    const bool clip = m_mode == e_mode_clip;
    if (clip || w > kRectSnapUnits || h > kRectSnapUnits)
        SnapRect(left, right, bottom, top);
    if (clip)
        AlignRectToClipBounds(left, right, bottom, top);

    const UnitPoint corners[4] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
    for (int j = 0; j < 4; ++j)
        m_points[first + order[j]] = corners[j];
    return true;
}

void EnhancedPathHinter::SnapRect(int32_t& left, int32_t& right, int32_t& bottom, int32_t& top) const
{
    if (left == right && bottom == top)
        return;
    // Whole pixels after taking off a quarter pixel; never less than one.
    // A filled rectangle of no width or no height covers nothing: widened
    // to a pixel it became a solid line (`x y w 0 re f` grids), so such a
    // side is left as it is, and the fill paints nothing there.
    const bool fill = m_mode != e_mode_clip;
    auto axis = [fill](int32_t& low, int32_t& high) {
        const int64_t size = int64_t(high) - low;
        if (size == 0 && fill)
            return;
        const int64_t snapped = size <= 256 ? kUnitsPerPixel : (size + 383) & ~int64_t(511);
        const int64_t centre = (int64_t(low) + high) >> 1;
        low = RoundToPixel(static_cast<int32_t>(centre - (snapped >> 1)));
        high = static_cast<int32_t>(std::min<int64_t>(int64_t(low) + snapped, INT32_MAX));
    };
    axis(left, right);
    axis(bottom, top);
}

void EnhancedPathHinter::AlignRectToClipBounds(int32_t& left, int32_t& right, int32_t& bottom,
                                               int32_t& top) const
{
    // The bounds are in the units of the outermost target; the edges in
    // those of the current one, which lies at the offset (whole pixels).
    const ClipBounds& b = m_clip_bounds.back().bounds;
    auto align = [](int32_t& edge, int32_t bound, int64_t below, int64_t offset) {
        const int64_t pixel = (edge & kPixelMask) + offset;
        if ((pixel == below || pixel == bound) && FitsInt32(bound - offset))
            edge = static_cast<int32_t>(bound - offset);
    };
    align(left, b.xmin, m_xmin_below, m_offset_x);
    align(right, b.xmax, m_xmax_below, m_offset_x);
    align(bottom, b.ymin, m_ymin_below, m_offset_y);
    align(top, b.ymax, m_ymax_below, m_offset_y);
}

void EnhancedPathHinter::UpdateClipBounds(const Rect& box)
{
    if (m_mode != e_mode_clip)
        return;
    // Kept in the units of the outermost target (the current one lies at
    // the offset), so that the bounds mean the same pixels inside a group's
    // or a mask's layer, wherever the layer begins.
    auto units = [](double v, int64_t offset, int64_t& out) {
        if (!std::isfinite(v))
            return false;
        const double r = std::floor(v + 0.5) * kUnitsPerPixel + static_cast<double>(offset);
        if (!(r >= INT32_MIN && r <= INT32_MAX))
            return false;
        out = static_cast<int64_t>(r);
        return true;
    };
    ClipBounds& b = TopClipBoundsToNarrow();
    int64_t v;
    if (units(box.y1, m_offset_y, v))
        b.ymin = static_cast<int32_t>(std::max<int64_t>(b.ymin, v));
    if (units(box.y2, m_offset_y, v))
        b.ymax = static_cast<int32_t>(std::min<int64_t>(b.ymax, v));
    if (units(box.x1, m_offset_x, v))
        b.xmin = static_cast<int32_t>(std::max<int64_t>(b.xmin, v));
    if (units(box.x2, m_offset_x, v))
        b.xmax = static_cast<int32_t>(std::min<int64_t>(b.xmax, v));
    RecomputeDerivedBounds();
}

void EnhancedPathHinter::InsertMapping(int axis, int32_t key, int32_t value)
{
    CoordinateMap& current = m_maps[axis][m_current[axis]];
    CoordinateMap& next = m_maps[axis][1 - m_current[axis]];
    current.Insert(key, value);
    next.Insert(key, value);
    if (next.Size() >= kGenerationSize) {
        // The next generation takes over lookups; the older one starts again.
        m_current[axis] = 1 - m_current[axis];
        current.Clear();
    }
}

bool EnhancedPathHinter::MapAxis(int axis, int64_t key, bool moved, int64_t hinted, int64_t& value,
                                 bool& inserted)
{
    if (!FitsInt32(key) || key == CoordinateMap::kEmptyKey)
        return false;
    int32_t found;
    if (m_maps[axis][m_current[axis]].Find(static_cast<int32_t>(key), found)) {
        value = found;
        return true;
    }
    if (!moved || !FitsInt32(hinted))
        return false;
    InsertMapping(axis, static_cast<int32_t>(key), static_cast<int32_t>(hinted));
    inserted = true;
    value = hinted;
    return true;
}

bool EnhancedPathHinter::IsOnClipBound(int32_t coordinate, int axis) const
{
    if (m_mode != e_mode_clip)
        return false;
    const ClipBounds& b = m_clip_bounds.back().bounds;
    const int64_t c = int64_t{coordinate} + (axis == 0 ? m_offset_x : m_offset_y);
    return axis == 0 ? (c == b.xmin || c == b.xmax) : (c == b.ymin || c == b.ymax);
}

bool EnhancedPathHinter::WriteMapped(int32_t& coordinate, int64_t local_value, int axis)
{
    // A clip edge aligned to the enclosing clip stays exactly on it.
    if (IsOnClipBound(coordinate, axis) || !FitsInt32(local_value) || coordinate == local_value)
        return false;
    coordinate = static_cast<int32_t>(local_value);
    return true;
}

void EnhancedPathHinter::MapBox(const int32_t hinted[4], const int32_t unhinted[4], bool& inserted,
                                int64_t mapped[4])
{
    // Maps one edge coordinate; unmapped edges keep their hinted value.
    auto map = [&](int axis, int32_t u, int32_t h) -> int64_t {
        // Nothing to find in an empty map, and nothing to insert for an
        // edge that did not move.
        if (u == h && m_maps[axis][m_current[axis]].Size() == 0)
            return h;
        const int64_t offset = axis == 0 ? m_offset_x : m_offset_y;
        int64_t value;
        if (MapAxis(axis, int64_t(u) + offset, h != u, int64_t(h) + offset, value, inserted))
            return value - offset;
        return h;
    };
    for (int i = 0; i < 4; ++i)
        mapped[i] = map(i & 1, unhinted[i], hinted[i]);
    // Mappings made for other paths must not turn the rectangle over.
    for (int axis = 0; axis < 2; ++axis) {
        if (mapped[axis + 2] - mapped[axis] <= 0) {
            mapped[axis] = hinted[axis];
            mapped[axis + 2] = hinted[axis + 2];
        }
    }
}

bool EnhancedPathHinter::MapRectangle(uint32_t first, bool& inserted)
{
    int32_t hinted[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    int32_t unhinted[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    auto extend = [](int32_t box[4], const UnitPoint& p) {
        box[0] = std::min(box[0], p.x);
        box[1] = std::min(box[1], p.y);
        box[2] = std::max(box[2], p.x);
        box[3] = std::max(box[3], p.y);
    };
    for (uint32_t k = first; k < first + 4; ++k) {
        extend(hinted, m_points[k]);
        extend(unhinted, m_unhinted[k]);
    }
    int64_t mapped[4];
    MapBox(hinted, unhinted, inserted, mapped);
    bool changed = false;
    for (uint32_t k = first; k < first + 4; ++k) {
        UnitPoint& p = m_points[k];
        changed = WriteMapped(p.x, p.x == hinted[0] ? mapped[0] : mapped[2], 0) || changed;
        changed = WriteMapped(p.y, p.y == hinted[1] ? mapped[1] : mapped[3], 1) || changed;
    }
    return changed;
}

bool EnhancedPathHinter::ApplyCoordinateMaps()
{
    m_pending.clear();
    bool changed = false, inserted = false;
    const uint32_t count = m_points.size();
    size_t next_rect = 0;
    for (uint32_t i = 0; i < count;) {
        while (next_rect < m_rectangles.size() && m_rectangles[next_rect] < i)
            ++next_rect;
        if (next_rect < m_rectangles.size() && m_rectangles[next_rect] == i && count - i >= 4) {
            changed = MapRectangle(i, inserted) || changed;
            i += 4;
            continue;
        }
        UnitPoint& p = m_points[i];
        const UnitPoint& u = m_unhinted[i];
        int64_t vx, vy;
        const bool mapped_x = MapAxis(0, int64_t(u.x) + m_offset_x, p.x != u.x,
                                      int64_t(p.x) + m_offset_x, vx, inserted);
        const bool mapped_y = MapAxis(1, int64_t(u.y) + m_offset_y, p.y != u.y,
                                      int64_t(p.y) + m_offset_y, vy, inserted);
        if (mapped_x)
            changed = WriteMapped(p.x, vx - m_offset_x, 0) || changed;
        if (mapped_y)
            changed = WriteMapped(p.y, vy - m_offset_y, 1) || changed;
        if (!mapped_x || !mapped_y)
            m_pending.push_back(i);
        ++i;
    }

    // Coordinates mapped later in this same path apply to earlier points too.
    if (inserted) {
        for (uint32_t i : m_pending) {
            UnitPoint& p = m_points[i];
            const UnitPoint& u = m_unhinted[i];
            int64_t v;
            bool unused = false;
            if (MapAxis(0, int64_t(u.x) + m_offset_x, false, 0, v, unused))
                changed = WriteMapped(p.x, v - m_offset_x, 0) || changed;
            if (MapAxis(1, int64_t(u.y) + m_offset_y, false, 0, v, unused))
                changed = WriteMapped(p.y, v - m_offset_y, 1) || changed;
        }
    }
    SetHintedBBox(UnitBox());
    return changed;
}

Rect EnhancedPathHinter::UnitBox() const
{
    if (m_points.empty())
        return GetTransformedPath().BBox();
    int32_t x1 = INT32_MAX, y1 = INT32_MAX, x2 = INT32_MIN, y2 = INT32_MIN;
    for (const UnitPoint& p : m_points) {
        x1 = std::min(x1, p.x);
        y1 = std::min(y1, p.y);
        x2 = std::max(x2, p.x);
        y2 = std::max(y2, p.y);
    }
    const double s = 1.0 / kUnitsPerPixel;
    return Rect(x1 * s, y1 * s, x2 * s, y2 * s);
}

void EnhancedPathHinter::HintQuad(std::span<double, 8> quad)
{
    Rect box(DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX);
    UnitPoint units[4];
    bool convertible = true;
    for (int k = 0; k < 4; ++k) {
        const double x = quad[2 * k], y = quad[2 * k + 1];
        box.x1 = std::min(box.x1, x);
        box.y1 = std::min(box.y1, y);
        box.x2 = std::max(box.x2, x);
        box.y2 = std::max(box.y2, y);
        convertible = convertible && ToUnits(x, units[k].x) && ToUnits(y, units[k].y);
    }
    SetHintedBBox(box);
    if (!convertible)
        return;

    m_mode = e_mode_clip;
    m_rectangles.clear();
    m_pending.clear();
    m_points.clear();
    m_unhinted.clear();
    for (const UnitPoint& p : units) {
        m_points.push_back(p);
        m_unhinted.push_back(p);
    }
    static constexpr uint8_t kQuadOps[5] = {e_moveto, e_lineto, e_lineto, e_lineto, e_closepath};
    uint32_t op_index = 0, point_index = 0;
    SnapFlags snap;
    snap.x = snap.y = true;
    HintPathEnhanced(kQuadOps, op_index, point_index, snap);
    ApplyCoordinateMaps();
    UpdateClipBounds(GetHintedBBox());
    for (int k = 0; k < 4; ++k) {
        quad[2 * k] = double(m_points[k].x) / kUnitsPerPixel;
        quad[2 * k + 1] = double(m_points[k].y) / kUnitsPerPixel;
    }
}

} // namespace PDF
} // namespace vqz
