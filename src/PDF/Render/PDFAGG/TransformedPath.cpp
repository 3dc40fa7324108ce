/*
 * Turns a path's operators and points into mapped output arrays and, in the same pass, gathers the
 * lengths and bounds that give the path one score. Build clears the old state, walks the operators
 * and sends what it keeps to Emit and EmitPoint for output and to CountPoint for the figures. Its
 * decisions look back at the operators already written, not at the input, so the order of writing
 * and counting matters. SetRectangle takes the short way for corners that are already mapped.
 * ComputeScore runs last in both, as it reads the finished totals.
 */
#include "PDF/Render/PDFAGG/TransformedPath.h"

#include "PDF/Render/PDFAGG/PathHinter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace vqz {
namespace PDF {

namespace {

using Op = PathHinter::Operator;

// Segments shorter than this (in |dx| + |dy| pixels) do not count as edges.
constexpr double kMinSegment = 1.0 / 1024;
// Segment length at which a segment stops counting as "short".
constexpr double kShortSegment = 15.0;

// As the last operator written, one of these means that the subpath is still open; after a
// close-path or a bare move-to there is no such segment to count or close.
bool IsSegment(uint8_t op)
{
    return op == Op::e_lineto || op == Op::e_cubicto || op == Op::e_conicto;
}

// Initial capacity for an output array: the input's size, kept modest so
// that a huge count does not reserve memory the path never fills.
uint32_t InitialCapacity(size_t input_size)
{
    // 10 entries give 18, and 5,000,000 give 1,048,576; the cap also keeps the cast to 32 bits
    // lossless. This is a starting size, not a bound: one rectangle operator is written as five.
    constexpr size_t kMaxReserve = size_t(1) << 20;
    return static_cast<uint32_t>(std::min(input_size + 8, kMaxReserve));
}

} // namespace

TransformedPath::TransformedPath()
{
    Clear();
}

void TransformedPath::Clear()
{
    m_in_ops = {};
    m_in_points = {};
    m_matrix = Common::Matrix2D();
    m_stroke = false;
    m_ops.clear();
    m_points.clear();
    // An inside-out box: its extent is negative, so ComputeScore gives 0 if no point is counted.
    m_bbox = Rect(DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX);
    m_counted = 0;
    m_last_x = m_last_y = 0;
    m_total_length = m_weighted_length = m_shortness = m_longest_edge = 0;
    m_subpaths = 0;
    m_score = 0;
    m_non_empty = false;
}

void TransformedPath::Emit(uint8_t op)
{
    m_ops.push_back(op);
}

void TransformedPath::EmitPoint(double x, double y)
{
    m_points.push_back(x);
    m_points.push_back(y);
}

bool TransformedPath::LastWritten(uint8_t op) const
{
    return !m_ops.empty() && m_ops[m_ops.size() - 1] == op;
}

bool TransformedPath::LastWrittenIsSegment() const
{
    return !m_ops.empty() && IsSegment(m_ops[m_ops.size() - 1]);
}

// The last four operators written are a move-to and three line-tos: a
// rectangle drawn as lines, whose fourth line would only repeat the closing edge.
bool TransformedPath::EndsWithRectangleSides() const
{
    const uint32_t n = m_ops.size();
    return n >= 4 && m_ops[n - 4] == Op::e_moveto && m_ops[n - 3] == Op::e_lineto &&
           m_ops[n - 2] == Op::e_lineto && m_ops[n - 1] == Op::e_lineto;
}

// Adds the step from the previously counted point, so the order of calls matters; the first point
// sets the box and adds no length. A weight of 2 counts a step twice in the weighted length, but
// once in the total.
void TransformedPath::CountPoint(double x, double y, int weight)
{
    if (weight <= 0)
        return;
    if (m_counted == 0) {
        m_bbox = Rect(x, y, x, y);
        m_last_x = x;
        m_last_y = y;
        m_counted = 1;
        return;
    }
    ++m_counted;
    // The old bound comes first in these calls: a NaN compares false, so the old bound is kept.
    m_bbox.x1 = std::min(m_bbox.x1, x);
    m_bbox.y1 = std::min(m_bbox.y1, y);
    m_bbox.x2 = std::max(m_bbox.x2, x);
    m_bbox.y2 = std::max(m_bbox.y2, y);

    const double dx = x - m_last_x;
    const double dy = y - m_last_y;
    // Moved on even when the step is then dropped as too short, so a run of tiny steps does not
    // add up to an edge.
    m_last_x = x;
    m_last_y = y;
    const double f = std::fabs(dx) + std::fabs(dy);
    if (!(f >= kMinSegment))  // also drops NaN
        return;
    if (dx < 1e-6 || dy < 1e-6)
        m_longest_edge = std::max(m_longest_edge, f);
    // The shortest counted segment decides: 3 pixels give 0.8, and 15 or more leave the initial 0.
    m_shortness = std::max(m_shortness, 1.0 - f / kShortSegment);
    m_total_length += f;
    m_weighted_length += f * weight;
}

void TransformedPath::ComputeScore()
{
    m_score = 0;
    const double extent = 2 * ((m_bbox.x2 - m_bbox.x1) + (m_bbox.y2 - m_bbox.y1));
    if (m_counted < 2 || !(m_total_length > 0) || !(extent > 0))
        return;
    // A 10 by 10 upright rectangle has length 40 and extent 40, shortness 1/3, mean weight 1 and
    // edge factor 0.6, so it scores 0.2 times m_subpaths. A longest edge of 25 or more makes the
    // score 0.
    const double score = m_shortness * (m_total_length / extent) *
                         (m_weighted_length / m_total_length) *
                         std::max(0.0, 1.0 - 0.04 * m_longest_edge) * m_subpaths;
    m_score = std::isfinite(score) ? score : 0;
}

// Each corner is mapped by itself, so a turned or skewed matrix gives the right parallelogram. The
// origin is subtracted after mapping, in the matrix's target space.
void TransformedPath::RectangleCorners(std::span<const double, 4> xywh, const Common::Matrix2D& matrix,
                                       double corners[8], double origin_x, double origin_y)
{
    const double x = xywh[0], y = xywh[1], w = xywh[2], h = xywh[3];
    const double cx[4] = {x, x + w, x + w, x};
    const double cy[4] = {y, y, y + h, y + h};
    for (int k = 0; k < 4; ++k) {
        double px = cx[k], py = cy[k];
        matrix.Mult(px, py);
        corners[2 * k] = px - origin_x;
        corners[2 * k + 1] = py - origin_y;
    }
}

void TransformedPath::AppendRectangle(const double corners[8])
{
    for (int k = 0; k < 4; ++k) {
        Emit(k == 0 ? Op::e_moveto : Op::e_lineto);
        EmitPoint(corners[2 * k], corners[2 * k + 1]);
        CountPoint(corners[2 * k], corners[2 * k + 1], 1);
    }
    Emit(Op::e_closepath);
    // The closing edge has no point of its own in the output, but its length is counted.
    CountPoint(corners[0], corners[1], 1);
    CountSubpath();
}

// The corners are taken as final: the matrix is recorded, not applied to them.
void TransformedPath::SetRectangle(std::span<const uint8_t> operators, std::span<const double> points,
                                   const Common::Matrix2D& matrix, const double corners[8])
{
    Clear();
    m_in_ops = operators;
    m_in_points = points;
    m_matrix = matrix;
    AppendRectangle(corners);
    m_non_empty = true;
    ComputeScore();
}

void TransformedPath::Build(std::span<const uint8_t> operators, std::span<const double> points,
                            const Common::Matrix2D& matrix, bool stroke, double origin_x, double origin_y)
{
    Clear();
    m_in_ops = operators;
    m_in_points = points;
    m_matrix = matrix;
    m_stroke = stroke;
    // Fewer than two points leave the path empty, with the inputs still recorded.
    if (points.size() < 4)
        return;

    m_ops.reserve(InitialCapacity(operators.size()));
    m_points.reserve(InitialCapacity(points.size()));

    const size_t n = operators.size();
    size_t pi = 0;
    double start_x = 0, start_y = 0;
    // pi stays within the size because each read is checked first; otherwise this unsigned
    // subtraction would wrap.
    auto has = [&](size_t doubles) { return points.size() - pi >= doubles; };
    auto next_point = [&](double& x, double& y) {
        x = points[pi];
        y = points[pi + 1];
        pi += 2;
        matrix.Mult(x, y);
        x -= origin_x;
        y -= origin_y;
    };

    // Missing points or an unknown operator end the walk, but what was written before is kept and
    // finished below.
    bool stop = false;
    for (size_t i = 0; i < n && !stop; ++i) {
        const uint8_t op = operators[i];
        const bool last = i + 1 == n;
        const uint8_t next = last ? 0 : operators[i + 1];
        switch (op) {
        case Op::e_moveto: {
            if (!has(2)) {
                stop = true;
                break;
            }
            double x, y;
            next_point(x, y);
            if (LastWrittenIsSegment())
                CountSubpath();
            // Recorded even if the move-to is not written, since later closing edges are measured
            // to it.
            start_x = x;
            start_y = y;
            // An empty subpath of a fill paints nothing: keep the move-to only
            // when a segment can follow it.
            if (stroke || (!last && next != Op::e_moveto && next != Op::e_rect)) {
                Emit(Op::e_moveto);
                EmitPoint(x, y);
                CountPoint(x, y, 1);
            }
            break;
        }
        case Op::e_lineto: {
            if (!has(2)) {
                stop = true;
                break;
            }
            double x, y;
            next_point(x, y);
            const bool before_close = last || next == Op::e_closepath;
            // A fill loses a lone line straight after a close-path, and a fourth side that returns
            // to the start: after (0,0), (10,0), (10,10), (0,10), the line to (0,0) goes, and the
            // closing edge counts that length instead. Its point has been consumed either way.
            const bool drop = !stroke && before_close &&
                              (LastWritten(Op::e_closepath) ||
                               (EndsWithRectangleSides() && x == start_x && y == start_y));
            if (!drop) {
                Emit(Op::e_lineto);
                EmitPoint(x, y);
                CountPoint(x, y, 1);
            }
            break;
        }
        case Op::e_cubicto:
        case Op::e_conicto: {
            const size_t count = op == Op::e_cubicto ? 3 : 2;
            if (!has(2 * count)) {
                stop = true;
                break;
            }
            double xs[3], ys[3];
            for (size_t k = 0; k < count; ++k)
                next_point(xs[k], ys[k]);
            const bool drop = !stroke && (last || next == Op::e_closepath) &&
                              LastWritten(Op::e_closepath);
            if (!drop) {
                // The box covers end points alone, so a curve may bulge outside m_bbox.
                Emit(op);
                for (size_t k = 0; k < count; ++k)
                    EmitPoint(xs[k], ys[k]);
                // Control points stay out of the statistics; the chord counts twice.
                CountPoint(xs[count - 1], ys[count - 1], 2);
            }
            break;
        }
        case Op::e_rect: {
            if (!has(4)) {
                stop = true;
                break;
            }
            double corners[8];
            RectangleCorners(points.subspan(pi).first<4>(), matrix, corners, origin_x, origin_y);
            pi += 4;
            if (LastWrittenIsSegment())
                CountSubpath();
            AppendRectangle(corners);
            // Segments that follow without a move-to close back to the rectangle's first corner.
            start_x = corners[0];
            start_y = corners[1];
            break;
        }
        case Op::e_closepath:
            // A close-path before anything was drawn closes nothing.
            if (m_ops.empty() || LastWritten(Op::e_closepath))
                break;
            // A close-path after a bare move-to is written, but adds no subpath or length.
            if (LastWrittenIsSegment()) {
                CountSubpath();
                CountPoint(start_x, start_y, 1);
            }
            Emit(Op::e_closepath);
            break;
        case Op::e_dropped_point:
            if (!has(2)) {
                stop = true;
                break;
            }
            // Skipping the pair keeps later operators in step with their points.
            pi += 2;
            break;
        default:
            stop = true;
            break;
        }
    }

    // The last subpath may end without a close-path: a fill gets one, with its closing edge
    // counted, while a stroke stays open.
    if (LastWrittenIsSegment()) {
        CountSubpath();
        if (!stroke) {
            Emit(Op::e_closepath);
            CountPoint(start_x, start_y, 1);
        }
    }
    m_non_empty = !m_points.empty();
    ComputeScore();
}

} // namespace PDF
} // namespace vqz
