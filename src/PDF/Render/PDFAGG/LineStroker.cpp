#include "PDF/Render/PDFAGG/LineStroker.h"

#include <cmath>

#include "PDF/Render/PDFAGG/PathSource.h"

namespace vqz {
namespace PDF {

namespace {
// More arc points than this per cap (a line some hundred thousand pixels
// wide): left to the library's own cap code.
constexpr double kMaxRoundSteps = 65536;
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

bool LineStroker::UpdateRoundSteps()
{
    if (m_half_width == m_step_half_width && m_scale == m_step_scale)
        return m_step_usable;
    m_step_half_width = m_half_width;
    m_step_scale = m_scale;
    m_step_usable = false;
    // The library's step: the angle whose chord stays within 1/8 pixel of
    // the arc, then evened out over the half turn.
    const double step = std::acos(m_half_width / (m_half_width + 0.125 / m_scale)) * 2;
    if (!(step > 0) || !(agg::pi / step < kMaxRoundSteps))
        return false;
    const int n = int(agg::pi / step);
    const double da = agg::pi / (n + 1);
    m_step_cos.resize(static_cast<size_t>(n));
    m_step_sin.resize(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        m_step_cos[k] = std::cos((k + 1) * da);
        m_step_sin[k] = std::sin((k + 1) * da);
    }
    m_step_usable = true;
    return true;
}

// The cap at v0 of the segment towards v1. A round cap (positive width) is
// a half turn from v0 + (-dx, dy) to v0 + (dx, -dy), where (dx, dy) is the
// segment's normal scaled to the half width: its points are that start
// vector rotated by the tabulated angles.
void LineStroker::Cap(const agg::vertex_dist& v0, const agg::vertex_dist& v1, double len)
{
    if (m_math.line_cap() != agg::round_cap || !(m_half_width > 0) || !UpdateRoundSteps()) {
        Sink sink{&m_out, m_out.size()};
        m_math.calc_cap(sink, v0, v1, len);
        return;
    }
    double dx1 = (v1.y - v0.y) / len;
    double dy1 = (v1.x - v0.x) / len;
    dx1 *= m_half_width;
    dy1 *= m_half_width;
    const size_t n = m_step_cos.size();
    const size_t at = m_out.size();
    m_out.resize(at + n + 2);
    OutVertex* o = &m_out[at];
    o[0] = {v0.x - dx1, v0.y + dy1, agg::path_cmd_line_to};
    for (size_t k = 0; k < n; ++k) {
        const double c = m_step_cos[k];
        const double s = m_step_sin[k];
        o[k + 1] = {v0.x + (-dx1 * c - dy1 * s), v0.y + (dy1 * c - dx1 * s), agg::path_cmd_line_to};
    }
    o[n + 1] = {v0.x + dx1, v0.y - dy1, agg::path_cmd_line_to};
}

} // namespace PDF
} // namespace vqz
