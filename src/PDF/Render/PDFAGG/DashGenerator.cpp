#include "PDF/Render/PDFAGG/DashGenerator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vqz {
namespace PDF {

namespace {

// Steps that settle an index found by division on the one the formula
// gives: rounding moves it by a step or two, zero-length values by as many
// as there are values.
constexpr int kSettleSteps = static_cast<int>(DashPattern::kMaxValues) + 4;

// Whether two areas are the same box, in the same space.
bool SameArea(const CurveCullBox& a, const CurveCullBox& b)
{
    if (a.x1 != b.x1 || a.y1 != b.y1 || a.x2 != b.x2 || a.y2 != b.y2 || a.mapped != b.mapped)
        return false;
    const agg::trans_affine& m = a.matrix;
    const agg::trans_affine& n = b.matrix;
    return !a.mapped || (m.sx == n.sx && m.shy == n.shy && m.shx == n.shx && m.sy == n.sy && m.tx == n.tx &&
                         m.ty == n.ty);
}

} // namespace

uint64_t DashGenerator::OutlineVerticesPerDash(StrokeStyle::Cap cap, double device_width)
{
    // Two ends of each cap, the points of a round one between them, and
    // the closing.
    const uint64_t between = cap == StrokeStyle::Cap::e_round ? StrokeStyle::RoundCapSteps(device_width) : 0;
    return 2 * (between + 2) + 1;
}

uint64_t DashGenerator::MostDashes(StrokeStyle::Cap cap, double device_width)
{
    return kMaxOutlineVertices / OutlineVerticesPerDash(cap, device_width);
}

bool DashGenerator::TooMany(const Tally& tally, StrokeStyle::Cap cap, double device_width, double stretch,
                            double image_pixels)
{
    const uint64_t vertices = OutlineVerticesPerDash(cap, device_width);
    if (tally.dashes > kMaxOutlineVertices / vertices)
        return true;
    // The cells of an outline: the pixels its sides run across, both along
    // the dash and across the line (half round around a round cap, a width
    // further along for square ones), and two for each side's ends.
    const double w = std::isfinite(device_width) ? device_width : 0;
    const double across = cap == StrokeStyle::Cap::e_round ? agg::pi * w : cap == StrokeStyle::Cap::e_square ? 4 * w : 2 * w;
    const double cells = 2 * tally.length * stretch + static_cast<double>(tally.dashes) * (across + 2.0 * vertices);
    return !(cells <= std::max(kMaxCells, image_pixels));
}

void DashGenerator::Reset(const DashPattern& pattern)
{
    m_values = pattern.Values();
    m_starts.assign(m_values.size() + 1, 0);
    double at = 0;
    for (size_t k = 0; k < m_values.size(); ++k) {
        m_starts[k] = at;
        at += m_values[k];
    }
    m_starts[m_values.size()] = at;
    m_period = at;
    m_phase = pattern.Phase();
    m_dash_before.assign(m_values.size() + 1, 0);
    m_drawn_before.assign(m_values.size() + 1, 0);
    for (size_t k = 0; k < m_values.size(); ++k) {
        const bool dash = k % 2 == 0;
        m_dash_before[k + 1] = m_dash_before[k] + (dash ? m_values[k] : 0);
        m_drawn_before[k + 1] = m_drawn_before[k] + (dash && m_values[k] > 0 ? 1 : 0);
    }
    m_points.clear();
    m_lengths.clear();
    m_subpaths.clear();
    m_open_first = 0;
    m_runs.clear();
    m_runs_kept = false;
}

void DashGenerator::AddPoint(double x, double y)
{
    if (m_points.size() > m_open_first) {
        // A point farther than the epsilon along either axis is farther in
        // all: the distance is measured only for those that may be nearer.
        const double dx = x - m_points.back().x;
        const double dy = y - m_points.back().y;
        const bool apart = std::fabs(dx) > agg::vertex_dist_epsilon || std::fabs(dy) > agg::vertex_dist_epsilon;
        if (!apart && std::hypot(dx, dy) <= agg::vertex_dist_epsilon)
            return;
    }
    m_points.push_back({x, y});
}

void DashGenerator::EndSubpath(bool closed)
{
    size_t count = m_points.size() - m_open_first;
    if (closed && count > 0) {
        // The closing segment ends where the sub-path starts: points on the
        // start before it add nothing.
        const Point start = m_points[m_open_first];
        while (count > 1 && std::hypot(m_points.back().x - start.x, m_points.back().y - start.y) <=
                                agg::vertex_dist_epsilon) {
            m_points.pop_back();
            --count;
        }
    }
    if (count < 2 || m_values.empty()) {
        m_points.resize(m_open_first);
        return;
    }
    Subpath sp{m_open_first, m_lengths.size(), count, closed};
    double length = 0;
    m_lengths.push_back(0);
    for (size_t i = 1; i <= count; ++i) {
        if (i < count || closed) {
            const Point& a = m_points[m_open_first + i - 1];
            const Point& b = m_points[m_open_first + i % count];
            length += std::hypot(b.x - a.x, b.y - a.y);
        }
        m_lengths.push_back(length);
    }
    m_subpaths.push_back(sp);
    m_open_first = m_points.size();
}

double DashGenerator::StartOf(int64_t g) const
{
    const auto k = static_cast<int64_t>(m_values.size());
    return static_cast<double>(g / k) * m_period + m_starts[static_cast<size_t>(g % k)] - m_phase;
}

double DashGenerator::EndOf(int64_t g) const
{
    const auto k = static_cast<int64_t>(m_values.size());
    return static_cast<double>(g / k) * m_period + m_starts[static_cast<size_t>(g % k) + 1] - m_phase;
}

DashGenerator::Place DashGenerator::PlaceOf(double s) const
{
    // Whole periods from where the pattern starts (a phase before the
    // sub-path's start), the rest into the period, and the value it falls in.
    Place p;
    const double u = std::max(s + m_phase, 0.0);
    p.periods = std::floor(u / m_period);
    p.rest = u - p.periods * m_period;
    const size_t values = m_values.size();
    const size_t k = static_cast<size_t>(
        std::upper_bound(m_starts.begin(), m_starts.begin() + values, p.rest) - m_starts.begin());
    p.value = k > 0 ? k - 1 : 0;
    return p;
}

int64_t DashGenerator::ElementNear(double s) const
{
    const Place p = PlaceOf(s);
    return static_cast<int64_t>(p.periods) * static_cast<int64_t>(m_values.size()) +
           static_cast<int64_t>(p.value);
}

int64_t DashGenerator::FirstEndingFrom(double s) const
{
    int64_t g = ElementNear(s);
    for (int i = 0; i < kSettleSteps && g > 0 && EndOf(g - 1) >= s; ++i)
        --g;
    for (int i = 0; i < kSettleSteps && EndOf(g) < s; ++i)
        ++g;
    return g;
}

int64_t DashGenerator::LastStartingBy(double s) const
{
    int64_t g = ElementNear(s);
    for (int i = 0; i < kSettleSteps && StartOf(g + 1) <= s; ++i)
        ++g;
    for (int i = 0; i < kSettleSteps && g >= 0 && StartOf(g) > s; ++i)
        --g;
    return g;
}

bool DashGenerator::VisiblePart(const Subpath& sp, size_t segment, const CurveCullBox& area, bool culling,
                                double& from, double& to) const
{
    const double* lengths = m_lengths.data() + sp.first_length;
    const double s0 = lengths[segment];
    const double s1 = lengths[segment + 1];
    if (!culling) {
        from = s0;
        to = s1;
        return true;
    }
    Point a = m_points[sp.first + segment];
    Point b = m_points[sp.first + (segment + 1) % sp.count];
    if (area.mapped) {
        area.matrix.transform(&a.x, &a.y);
        area.matrix.transform(&b.x, &b.y);
    }
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    double t0 = 0, t1 = 1;
    if (std::isfinite(dx) && std::isfinite(dy)) {
        // What lies of the segment inside the box (Liang and Barsky): each
        // side moves the start (entering) or the end (leaving).
        const auto side = [&](double p, double q) {
            if (p == 0)
                return q >= 0;
            const double t = q / p;
            if (p < 0) {
                if (t > t1)
                    return false;
                t0 = std::max(t0, t);
            } else {
                if (t < t0)
                    return false;
                t1 = std::min(t1, t);
            }
            return true;
        };
        if (!side(-dx, a.x - area.x1) || !side(dx, area.x2 - a.x) || !side(-dy, a.y - area.y1) ||
            !side(dy, area.y2 - a.y))
            return false;
        // The cut is off by some rounding steps of the segment's length,
        // far below the box's margin of pixels, but not on a segment
        // reaching far beyond the page: a hundred trillionth of it
        // more on each side keeps what lies at the box's edge.
        constexpr double kSlack = 1e-14;
        t0 = std::max(0.0, t0 - kSlack);
        t1 = std::min(1.0, t1 + kSlack);
    }
    from = s0 + t0 * (s1 - s0);
    to = s0 + t1 * (s1 - s0);
    return true;
}

template <class F>
bool DashGenerator::ForEachRun(const Subpath& sp, const CurveCullBox& area, bool culling, F&& f) const
{
    const size_t segments = sp.Segments();
    const double length = m_lengths[sp.first_length + segments];
    const bool too_long = !std::isfinite(length) || (length + m_phase) / m_period > kMaxPeriodsPerSubpath;
    const double* lengths = m_lengths.data() + sp.first_length;
    int64_t next = 0;  // the first dash not handed over yet
    // The gap between two dashes that the walk has reached, as lengths: a
    // segment wholly inside it takes no dash, and is passed over without
    // clipping or searching it (none yet).
    double gap_from = 0, gap_to = -1;
    for (size_t j = 0; j < segments; ++j) {
        const double end = std::min(lengths[j + 1], length);
        if (lengths[j] > gap_from && end < gap_to)
            continue;
        double from = 0, to = 0;
        const bool visible = VisiblePart(sp, j, area, culling, from, to);
        if (visible && too_long)
            return false;
        if (too_long)
            continue;
        // The last dash that starts by the segment's end, and the gap after
        // it.
        int64_t by_end = LastStartingBy(end);
        by_end -= by_end & 1;  // a gap: its dash went before
        if (by_end >= 0) {
            gap_from = EndOf(by_end);
            gap_to = StartOf(by_end + 2);
        }
        if (!visible)
            continue;
        to = std::min(to, length);
        int64_t first = FirstEndingFrom(from);
        first += first & 1;  // a gap: its dash follows
        first = std::max(first, next);
        int64_t last = by_end;
        if (to != end) {
            last = LastStartingBy(to);
            last -= last & 1;
        }
        // Nothing of a dash that ends where the sub-path starts, or starts
        // where it ends, lies on it.
        for (int i = 0; i < kSettleSteps && first <= last && !(EndOf(first) > 0); ++i)
            first += 2;
        for (int i = 0; i < kSettleSteps && last >= first && !(StartOf(last) < length); ++i)
            last -= 2;
        f(first, last, from, to);
        if (last >= first)
            next = last + 2;
    }
    return true;
}

double DashGenerator::DashLengthTo(double s) const
{
    // The dash length of the whole periods, of the values before the one s
    // falls in, and of that one up to s when it is a dash.
    const Place p = PlaceOf(s);
    const size_t k = p.value;
    const double within = k % 2 == 0 ? std::clamp(p.rest - m_starts[k], 0.0, m_values[k]) : 0.0;
    return p.periods * m_dash_before[m_values.size()] + m_dash_before[k] + within;
}

uint64_t DashGenerator::DashesWithLength(int64_t first, int64_t last) const
{
    if (last < first)
        return 0;
    const auto values = static_cast<int64_t>(m_values.size());
    const auto before = [&](int64_t g) {
        return static_cast<uint64_t>(g / values) * m_drawn_before[static_cast<size_t>(values)] +
               m_drawn_before[static_cast<size_t>(g % values)];
    };
    return before(last + 1) - before(first);
}

DashGenerator::Tally DashGenerator::Count(const CurveCullBox& area, bool culling, uint64_t limit)
{
    m_runs.clear();
    m_runs_kept = false;
    Tally total;
    for (size_t k = 0; k < m_subpaths.size(); ++k) {
        const bool placed =
            ForEachRun(m_subpaths[k], area, culling, [&](int64_t first, int64_t last, double from, double to) {
                // The dashes inside the area, wherever they begin: the
                // rasterizer cuts a dash's outline where it leaves the box.
                total.length += std::clamp(DashLengthTo(to) - DashLengthTo(from), 0.0, std::max(to - from, 0.0));
                if (last >= first) {
                    total.dashes += DashesWithLength(first, last);
                    m_runs.push_back(Run{k, first, last});
                }
            });
        if (!placed) {
            total.dashes = std::numeric_limits<uint64_t>::max();
            return total;
        }
        if (total.dashes > limit)
            return total;
    }
    m_runs_kept = true;
    m_runs_area = area;
    m_runs_culling = culling;
    return total;
}

void DashGenerator::Generate(const CurveCullBox& area, bool culling, Sink& sink) const
{
    std::vector<Point> points;
    if (m_runs_kept && culling == m_runs_culling && (!culling || SameArea(area, m_runs_area))) {
        for (const Run& run : m_runs)
            for (int64_t g = run.first; g <= run.last; g += 2)
                EmitDash(m_subpaths[run.subpath], g, sink, points);
        return;
    }
    for (const Subpath& sp : m_subpaths) {
        ForEachRun(sp, area, culling, [&](int64_t first, int64_t last, double, double) {
            for (int64_t g = first; g <= last; g += 2)
                EmitDash(sp, g, sink, points);
        });
    }
}

DashGenerator::Point DashGenerator::PointAt(const Subpath& sp, size_t segment, double s) const
{
    const double* lengths = m_lengths.data() + sp.first_length;
    const Point& a = m_points[sp.first + segment];
    const Point& b = m_points[sp.first + (segment + 1) % sp.count];
    const double span = lengths[segment + 1] - lengths[segment];
    const double t = span > 0 ? std::clamp((s - lengths[segment]) / span, 0.0, 1.0) : 0.0;
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

void DashGenerator::EmitDash(const Subpath& sp, int64_t g, Sink& sink, std::vector<Point>& points) const
{
    if (!(m_values[static_cast<size_t>(g % static_cast<int64_t>(m_values.size()))] > 0))
        return;  // a dash of no length draws nothing
    const size_t segments = sp.Segments();
    const double* lengths = m_lengths.data() + sp.first_length;
    const double a = std::max(StartOf(g), 0.0);
    const double b = std::min(EndOf(g), lengths[segments]);
    if (!(b > a))
        return;
    // The segment the dash starts on, then every point it passes, then its
    // end on the segment it ends on.
    size_t j = static_cast<size_t>(std::upper_bound(lengths, lengths + segments + 1, a) - lengths);
    j = std::clamp<size_t>(j, 1, segments) - 1;
    points.clear();
    points.push_back(PointAt(sp, j, a));
    for (++j; j < segments && lengths[j] < b; ++j)
        points.push_back(m_points[sp.first + j]);
    points.push_back(PointAt(sp, j - 1, b));
    sink.Dash(points.data(), points.size());
}

} // namespace PDF
} // namespace vqz
