#include "PDF/Render/PDFAGG/LineStroker.h"

#include <cmath>

#include "PDF/Render/PDFAGG/PathSource.h"

namespace vqz {
namespace PDF {

namespace {
// More arc points than this per cap: left to the library's own cap code.
constexpr double kMaxRoundSteps = 1.0e6;
} // namespace

bool LineStroker::Accepts(const PathSource& path)
{
    const size_t ops = path.GetOpCount();
    if (ops == 0 || path.GetValueCount() < 2 * ops)
        return false;
    const uint8_t* op = path.GetOps();
    if (op[0] != 1)
        return false;
    for (size_t i = 1; i < ops; ++i)
        if (op[i] != 1 && op[i] != 2)
            return false;
    return true;
}

void LineStroker::Reset()
{
    m_math = agg::math_stroke<Sink>();
    m_half_width = 0.5;
    m_scale = 1.0;
}

void LineStroker::width(double w)
{
    m_math.width(w);
    m_half_width = w * 0.5;
}

void LineStroker::approximation_scale(double s)
{
    m_math.approximation_scale(s);
    m_scale = s;
}

void LineStroker::Build(const PathSource& path)
{
    m_out.clear();
    m_next = 0;
    m_src.remove_all();
    const size_t ops = path.GetOpCount();
    const uint8_t* op = path.GetOps();
    const double* p = path.GetPoints();
    for (size_t i = 0; i < ops; ++i) {
        const agg::vertex_dist v(p[2 * i], p[2 * i + 1]);
        if (op[i] == 1) {
            if (i > 0)
                StrokeSubpath();
            m_src.remove_all();
            m_src.modify_last(v);
        } else {
            m_src.add(v);
        }
    }
    StrokeSubpath();
}

// One open subpath: the start cap, the joins going forward, the end cap and
// the joins coming back, as one closed polygon.
void LineStroker::StrokeSubpath()
{
    m_src.close(false);
    const unsigned n = m_src.size();
    if (n < 2)
        return;
    const size_t first = m_out.size();
    Cap(m_src[0], m_src[1], m_src[0].dist);
    m_out[first].cmd = agg::path_cmd_move_to;
    for (unsigned i = 1; i + 1 < n; ++i)
        Join(m_src[i - 1], m_src[i], m_src[i + 1], m_src[i - 1].dist, m_src[i].dist);
    Cap(m_src[n - 1], m_src[n - 2], m_src[n - 2].dist);
    for (unsigned i = n - 2; i >= 1; --i)
        Join(m_src[i + 1], m_src[i], m_src[i - 1], m_src[i].dist, m_src[i - 1].dist);
    constexpr unsigned kEnd = unsigned{agg::path_cmd_end_poly} | agg::path_flags_close | agg::path_flags_cw;
    m_out.push_back({0.0, 0.0, kEnd});
}

void LineStroker::Join(const agg::vertex_dist& v0, const agg::vertex_dist& v1, const agg::vertex_dist& v2,
                       double len1, double len2)
{
    Sink sink{&m_out, m_out.size()};
    m_math.calc_join(sink, v0, v1, v2, len1, len2);
}

bool LineStroker::UpdateRoundStep()
{
    if (m_half_width == m_step_half_width && m_scale == m_step_scale)
        return m_step_usable;
    m_step_half_width = m_half_width;
    m_step_scale = m_scale;
    m_step_usable = false;
    const double step = std::acos(m_half_width / (m_half_width + 0.125 / m_scale)) * 2;
    if (!(step > 0) || !(agg::pi / step < kMaxRoundSteps))
        return false;
    m_round_steps = int(agg::pi / step);
    m_round_angle = agg::pi / (m_round_steps + 1);
    m_step_usable = true;
    return true;
}

// The cap at v0 of the segment towards v1. Round caps (positive widths)
// take the arc step worked out once for the style; the points are the ones
// the library computes, with the same arithmetic in the same order.
void LineStroker::Cap(const agg::vertex_dist& v0, const agg::vertex_dist& v1, double len)
{
    Sink sink{&m_out, m_out.size()};
    if (m_math.line_cap() != agg::round_cap || !(m_half_width > 0) || !UpdateRoundStep()) {
        m_math.calc_cap(sink, v0, v1, len);
        return;
    }
    double dx1 = (v1.y - v0.y) / len;
    double dy1 = (v1.x - v0.x) / len;
    dx1 *= m_half_width;
    dy1 *= m_half_width;
    const double da = m_round_angle;
    m_out.push_back({v0.x - dx1, v0.y + dy1, agg::path_cmd_line_to});
    double a = std::atan2(dy1, -dx1);
    a += da;
    for (int i = 0; i < m_round_steps; ++i) {
        m_out.push_back({v0.x + std::cos(a) * m_half_width, v0.y + std::sin(a) * m_half_width,
                         agg::path_cmd_line_to});
        a += da;
    }
    m_out.push_back({v0.x + dx1, v0.y - dy1, agg::path_cmd_line_to});
}

} // namespace PDF
} // namespace vqz
