#include "PDF/Render/PDFAGG/GouraudSpanGenerator.h"

#include <algorithm>
#include <cmath>

namespace vqz {
namespace PDF {

GouraudSpanGenerator::GouraudSpanGenerator(int channels, const DeviceColor* background)
    : m_channels(std::clamp(channels, 1, kDeviceColorSize)), m_has_background(background != nullptr)
{
    if (background)
        m_background = *background;
}

uint32_t GouraudSpanGenerator::AddVertex(const Vertex& v)
{
    m_vertices.push_back(v);
    return static_cast<uint32_t>(m_vertices.size() - 1);
}

void GouraudSpanGenerator::AddTriangle(uint32_t a, uint32_t b, uint32_t c)
{
    if (a >= m_vertices.size() || b >= m_vertices.size() || c >= m_vertices.size())
        return;
    const Vertex& p0 = m_vertices[a];
    const Vertex& p1 = m_vertices[b];
    const Vertex& p2 = m_vertices[c];
    const double det = (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
    if (!std::isfinite(det) || det == 0)
        return;
    Triangle t;
    t.v[0] = a;
    t.v[1] = b;
    t.v[2] = c;
    t.ymin = std::min({p0.y, p1.y, p2.y});
    t.ymax = std::max({p0.y, p1.y, p2.y});
    // w1 = ((x - x0) (y2 - y0) - (x2 - x0) (y - y0)) / det, w2 likewise.
    t.w1x = (p2.y - p0.y) / det;
    t.w1y = -(p2.x - p0.x) / det;
    t.w10 = -(t.w1x * p0.x + t.w1y * p0.y);
    t.w2x = -(p1.y - p0.y) / det;
    t.w2y = (p1.x - p0.x) / det;
    t.w20 = -(t.w2x * p0.x + t.w2y * p0.y);
    m_tris.push_back(t);
}

void GouraudSpanGenerator::prepare()
{
    m_by_top.resize(m_tris.size());
    for (size_t i = 0; i < m_tris.size(); ++i)
        m_by_top[i] = static_cast<uint32_t>(i);
    std::stable_sort(m_by_top.begin(), m_by_top.end(),
                     [this](uint32_t a, uint32_t b) { return m_tris[a].ymin < m_tris[b].ymin; });
    m_active.clear();
    m_next = 0;
    m_started = false;
}

void GouraudSpanGenerator::AdvanceTo(int y)
{
    if (m_started && y == m_row)
        return;
    if (!m_started || y < m_row) {
        m_active.clear();
        m_next = 0;
    }
    m_started = true;
    m_row = y;
    const double band_end = y + 1.0;
    bool added = false;
    while (m_next < m_by_top.size() && m_tris[m_by_top[m_next]].ymin < band_end) {
        m_active.push_back(m_by_top[m_next++]);
        added = true;
    }
    const double band_start = y;
    std::erase_if(m_active, [&](uint32_t i) { return m_tris[i].ymax < band_start; });
    if (added)
        std::sort(m_active.begin(), m_active.end());
}

bool GouraudSpanGenerator::RowExtent(const Triangle& t, int y, int& x0, int& x1) const
{
    const double y0 = y;
    const double y1 = y + 1.0;
    double lo = HUGE_VAL;
    double hi = -HUGE_VAL;
    for (int e = 0; e < 3; ++e) {
        const Vertex& p = m_vertices[t.v[e]];
        const Vertex& q = m_vertices[t.v[(e + 1) % 3]];
        if (p.y == q.y) {
            if (p.y >= y0 && p.y <= y1) {
                lo = std::min({lo, p.x, q.x});
                hi = std::max({hi, p.x, q.x});
            }
            continue;
        }
        const double ta = (y0 - p.y) / (q.y - p.y);
        const double tb = (y1 - p.y) / (q.y - p.y);
        const double s0 = std::max(0.0, std::min(ta, tb));
        const double s1 = std::min(1.0, std::max(ta, tb));
        if (s0 > s1)
            continue;
        const double xa = p.x + s0 * (q.x - p.x);
        const double xb = p.x + s1 * (q.x - p.x);
        lo = std::min({lo, xa, xb});
        hi = std::max({hi, xa, xb});
    }
    if (!(lo <= hi))
        return false;
    // Columns beyond the int range cannot be asked for; clamp before converting.
    lo = std::clamp(std::floor(lo), -2147483648.0, 2147483647.0);
    hi = std::clamp(std::ceil(hi) - 1, -2147483648.0, 2147483647.0);
    x0 = static_cast<int>(lo);
    x1 = std::max(x0, static_cast<int>(hi));
    return true;
}

void GouraudSpanGenerator::generate(DeviceColor* span, int x, int y, unsigned len)
{
    static const DeviceColor empty;
    const DeviceColor& fill = m_has_background ? m_background : empty;
    for (unsigned i = 0; i < len; ++i)
        span[i] = fill;
    AdvanceTo(y);
    const int end = x + static_cast<int>(len) - 1;
    const double cy = y + 0.5;
    const int n = m_channels;
    for (uint32_t index : m_active) {
        const Triangle& t = m_tris[index];
        int x0 = 0, x1 = 0;
        if (!RowExtent(t, y, x0, x1))
            continue;
        x0 = std::max(x0, x);
        x1 = std::min(x1, end);
        // Every triangle visited costs at least one unit.
        m_spent += static_cast<uint64_t>(std::max(1, x1 - x0 + 1));
        if (m_spent > m_budget) {
            m_exhausted = true;
            break;
        }
        const uint8_t* c0 = m_vertices[t.v[0]].color.Data();
        const uint8_t* c1 = m_vertices[t.v[1]].color.Data();
        const uint8_t* c2 = m_vertices[t.v[2]].color.Data();
        for (int px = x0; px <= x1; ++px) {
            const double cx = px + 0.5;
            double w1 = std::max(0.0, t.w1x * cx + t.w1y * cy + t.w10);
            double w2 = std::max(0.0, t.w2x * cx + t.w2y * cy + t.w20);
            const double sum = w1 + w2;
            if (sum > 1) {
                w1 /= sum;
                w2 /= sum;
            }
            const double w0 = 1 - w1 - w2;
            uint8_t* out = span[px - x].Data();
            for (int k = 0; k < n; ++k)
                out[k] = static_cast<uint8_t>(w0 * c0[k] + w1 * c1[k] + w2 * c2[k] + 0.5);
        }
    }
}

} // namespace PDF
} // namespace vqz
