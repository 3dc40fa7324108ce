#include "PDF/Render/PDFAGG/GouraudSpanGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vqz {
namespace PDF {

GouraudSpanGenerator::GouraudSpanGenerator(int channels, const DeviceColor* background)
    : m_channels(std::clamp(channels, 1, kDeviceColorSize)), m_has_background(background != nullptr)
{
    if (background)
        m_background = *background;
}

void GouraudSpanGenerator::SetCullBox(double x1, double y1, double x2, double y2)
{
    m_has_cull = true;
    m_cull_x1 = x1;
    m_cull_y1 = y1;
    m_cull_x2 = x2;
    m_cull_y2 = y2;
}

void GouraudSpanGenerator::Reserve(size_t vertices, size_t triangles)
{
    // Grown geometrically: patch shadings reserve once per patch.
    const auto grow = [](auto& v, size_t more) {
        if (v.capacity() - v.size() < more)
            v.reserve(std::max(v.size() + more, 2 * v.capacity()));
    };
    grow(m_vertices, vertices);
    grow(m_tris, triangles);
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
    for (int e = 0; e < 3; ++e) {
        const double dy = m_vertices[t.v[(e + 1) % 3]].y - m_vertices[t.v[e]].y;
        t.inv_dy[e] = dy != 0 ? 1 / dy : 0;
    }
    t.xmin = std::min({p0.x, p1.x, p2.x});
    t.xmax = std::max({p0.x, p1.x, p2.x});
    // A pixel square reaches up to one pixel beyond the triangle's bounds.
    if (m_has_cull && (t.xmax < m_cull_x1 - 1 || t.xmin > m_cull_x2 + 1 || t.ymax < m_cull_y1 - 1 ||
                       t.ymin > m_cull_y2 + 1))
        return;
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
        const double ta = (y0 - p.y) * t.inv_dy[e];
        const double tb = (y1 - p.y) * t.inv_dy[e];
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

namespace {

// Steps `count` records from the fixed-point values v (16 fraction bits,
// each within 0 .. 256 * 65536 - 1 all along the run) by `step` per pixel,
// writing the first n bytes of each record.
void StepRun(uint8_t* out, int count, const int32_t* v, const int32_t* step, int n)
{
#if defined(__SSE2__)
    if (n == 4 || n == 5) {
        // Blue-green-red or CMYK with alpha: four channels side by side.
        __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
        const __m128i delta = _mm_loadu_si128(reinterpret_cast<const __m128i*>(step));
        int32_t last = n == 5 ? v[4] : 0;
        const int32_t last_step = n == 5 ? step[4] : 0;
        for (int i = 0; i < count; ++i, out += kDeviceColorSize) {
            const __m128i shifted = _mm_srli_epi32(value, 16);
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(shifted, shifted), shifted);
            const int32_t four = _mm_cvtsi128_si32(bytes);
            std::memcpy(out, &four, 4);
            value = _mm_add_epi32(value, delta);
            if (n == 5) {
                out[4] = static_cast<uint8_t>(last >> 16);
                last += last_step;
            }
        }
        return;
    }
#endif
    if (n == 2) {
        // Grey with alpha.
        int32_t a = v[0];
        int32_t b = v[1];
        for (int i = 0; i < count; ++i, out += kDeviceColorSize) {
            out[0] = static_cast<uint8_t>(a >> 16);
            out[1] = static_cast<uint8_t>(b >> 16);
            a += step[0];
            b += step[1];
        }
        return;
    }
    int32_t value[kDeviceColorSize];
    for (int k = 0; k < n; ++k)
        value[k] = v[k];
    for (int i = 0; i < count; ++i, out += kDeviceColorSize) {
        for (int k = 0; k < n; ++k) {
            out[k] = static_cast<uint8_t>(value[k] >> 16);
            value[k] += step[k];
        }
    }
}

// Narrows [lo, hi] to the columns px whose centres px + 0.5 satisfy
// a * (px + 0.5) + b >= 0.
void LimitColumns(double a, double b, double& lo, double& hi)
{
    if (a > 0) {
        const double c = std::ceil(-b / a - 0.5);
        if (c > lo)
            lo = c;
    } else if (a < 0) {
        const double c = std::floor(-b / a - 0.5);
        if (c < hi)
            hi = c;
    } else if (!(b >= 0)) {
        hi = lo - 1;
    }
}

} // namespace

void GouraudSpanGenerator::Weights(const Triangle& t, double cx, double r1, double r2, double& w1,
                                   double& w2) const
{
    w1 = std::max(0.0, t.w1x * cx + r1);
    w2 = std::max(0.0, t.w2x * cx + r2);
    const double sum = w1 + w2;
    if (sum > 1) {
        w1 /= sum;
        w2 /= sum;
    }
}

void GouraudSpanGenerator::PaintRow(const Triangle& t, int x0, int x1, double cy, DeviceColor* out) const
{
    const int n = m_channels;
    const uint8_t* c0 = m_vertices[t.v[0]].color.Data();
    const uint8_t* c1 = m_vertices[t.v[1]].color.Data();
    const uint8_t* c2 = m_vertices[t.v[2]].color.Data();
    // The weights of v[1] and v[2] at column px are w1x (px + 0.5) + r1 and
    // w2x (px + 0.5) + r2.
    const double r1 = t.w1y * cy + t.w10;
    const double r2 = t.w2y * cy + t.w20;
    // Channel k at column px with clamped weights, in 16.16 fixed point
    // (rounded once shifted down).
    const auto fixed = [&](int px, int32_t* v) {
        double w1, w2;
        Weights(t, px + 0.5, r1, r2, w1, w2);
        const double w0 = 1 - w1 - w2;
        for (int k = 0; k < n; ++k) {
            const double value = (w0 * c0[k] + w1 * c1[k] + w2 * c2[k] + 0.5) * 65536.0;
            v[k] = static_cast<int32_t>(std::clamp(value, 0.0, 256.0 * 65536.0 - 1));
        }
    };
    const auto clamped = [&](int from, int to) {
        int32_t v[kDeviceColorSize];
        for (int px = from; px <= to; ++px) {
            fixed(px, v);
            uint8_t* d = out[px - x0].Data();
            for (int k = 0; k < n; ++k)
                d[k] = static_cast<uint8_t>(v[k] >> 16);
        }
    };

    // The columns whose centres lie inside the triangle: each weight is
    // linear in x and gives a bound.
    double lo = x0;
    double hi = x1;
    LimitColumns(t.w1x, r1, lo, hi);
    LimitColumns(t.w2x, r2, lo, hi);
    LimitColumns(-(t.w1x + t.w2x), 1 - r1 - r2, lo, hi);
    if (!(lo <= hi)) {
        clamped(x0, x1);
        return;
    }
    const int ia = static_cast<int>(lo);
    const int ib = static_cast<int>(hi);
    clamped(x0, ia - 1);
    clamped(ib + 1, x1);

    // Inside, the colour is linear along the row: step from the colours at
    // both ends. The step is rounded toward zero, so no value passes the end
    // it runs to, and none leaves 0..255.
    const int count = ib - ia;
    int32_t v[kDeviceColorSize];
    int32_t end[kDeviceColorSize];
    int32_t step[kDeviceColorSize];
    fixed(ia, v);
    fixed(ib, end);
    // (end - v) / count truncated toward zero, by a multiplication: the
    // product's error (below 2^-27 / count for numbers below 2^25) can move
    // it to the integer nearer zero but never past the next one outward.
    const double inverse = count > 0 ? 1.0 / count : 0.0;
    for (int k = 0; k < n; ++k)
        step[k] = static_cast<int32_t>(static_cast<double>(end[k] - v[k]) * inverse);
    StepRun(out[ia - x0].Data(), count + 1, v, step, n);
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
    for (uint32_t index : m_active) {
        const Triangle& t = m_tris[index];
        if (t.xmax < x - 1 || t.xmin > end + 1)
            continue;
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
        if (x0 <= x1)
            PaintRow(t, x0, x1, cy, span + (x0 - x));
    }
}

} // namespace PDF
} // namespace vqz
