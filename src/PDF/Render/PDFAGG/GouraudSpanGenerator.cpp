#include "PDF/Render/PDFAGG/GouraudSpanGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

namespace {

// Twice the signed area of the triangle; zero or not finite for a
// degenerate one.
double Det(const GouraudSpanGenerator::Vertex& p0, const GouraudSpanGenerator::Vertex& p1,
           const GouraudSpanGenerator::Vertex& p2)
{
    return (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
}

} // namespace

void GouraudSpanGenerator::AddTriangle(uint32_t a, uint32_t b, uint32_t c)
{
    if (a >= m_vertices.size() || b >= m_vertices.size() || c >= m_vertices.size())
        return;
    const Vertex& p0 = m_vertices[a];
    const Vertex& p1 = m_vertices[b];
    const Vertex& p2 = m_vertices[c];
    const double det = Det(p0, p1, p2);
    if (!std::isfinite(det) || det == 0)
        return;
    const double ymin = std::min({p0.y, p1.y, p2.y});
    // A pixel square reaches up to one pixel beyond the triangle's bounds.
    if (m_has_cull &&
        (std::max({p0.x, p1.x, p2.x}) < m_cull_x1 - 1 || std::min({p0.x, p1.x, p2.x}) > m_cull_x2 + 1 ||
         std::max({p0.y, p1.y, p2.y}) < m_cull_y1 - 1 || ymin > m_cull_y2 + 1))
        return;
    m_tris.push_back({{a, b, c}, ymin});
}

void GouraudSpanGenerator::Shape(const Stored& s, Triangle& t) const
{
    const Vertex& p0 = m_vertices[s.v[0]];
    const Vertex& p1 = m_vertices[s.v[1]];
    const Vertex& p2 = m_vertices[s.v[2]];
    const double det = Det(p0, p1, p2);
    for (int c = 0; c < 3; ++c) {
        t.x[c] = m_vertices[s.v[c]].x;
        t.y[c] = m_vertices[s.v[c]].y;
    }
    t.ymin = s.ymin;
    t.ymax = std::max({p0.y, p1.y, p2.y});
    for (int e = 0; e < 3; ++e) {
        const double dy = t.y[(e + 1) % 3] - t.y[e];
        t.inv_dy[e] = dy != 0 ? 1 / dy : 0;
    }
    t.xmin = std::min({p0.x, p1.x, p2.x});
    t.xmax = std::max({p0.x, p1.x, p2.x});
    // w1 = ((x - x0) (y2 - y0) - (x2 - x0) (y - y0)) / det, w2 likewise.
    t.w1x = (p2.y - p0.y) / det;
    t.w1y = -(p2.x - p0.x) / det;
    t.w10 = -(t.w1x * p0.x + t.w1y * p0.y);
    t.w2x = -(p1.y - p0.y) / det;
    t.w2y = (p1.x - p0.x) / det;
    t.w20 = -(t.w2x * p0.x + t.w2y * p0.y);
}

void GouraudSpanGenerator::prepare()
{
    m_by_top.resize(m_tris.size());
    for (size_t i = 0; i < m_tris.size(); ++i)
        m_by_top[i] = static_cast<uint32_t>(i);
    std::stable_sort(m_by_top.begin(), m_by_top.end(),
                     [this](uint32_t a, uint32_t b) { return m_tris[a].ymin < m_tris[b].ymin; });
    m_active.clear();
    m_shapes.clear();
    m_corners.clear();
    m_free_slots.clear();
    m_next = 0;
    m_started = false;
}

void GouraudSpanGenerator::AdvanceTo(int y)
{
    if (m_started && y == m_row)
        return;
    if (!m_started || y < m_row) {
        m_active.clear();
        m_shapes.clear();
        m_corners.clear();
        m_free_slots.clear();
        m_next = 0;
    }
    m_started = true;
    m_row = y;
    const double band_end = y + 1.0;
    bool added = false;
    while (m_next < m_by_top.size() && m_tris[m_by_top[m_next]].ymin < band_end) {
        const uint32_t index = m_by_top[m_next++];
        uint32_t slot;
        if (!m_free_slots.empty()) {
            slot = m_free_slots.back();
            m_free_slots.pop_back();
        } else {
            slot = static_cast<uint32_t>(m_shapes.size());
            m_shapes.emplace_back();
            m_corners.resize(m_corners.size() + 3 * static_cast<size_t>(m_channels));
        }
        Shape(m_tris[index], m_shapes[slot]);
        double* corners = &m_corners[static_cast<size_t>(slot) * 3 * m_channels];
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < m_channels; ++k)
                *corners++ = m_vertices[m_tris[index].v[c]].color[k];
        m_active.push_back({index, slot});
        added = true;
    }
    // Triangles above the row leave; their slots are taken again.
    const double band_start = y;
    size_t kept = 0;
    for (const Active& a : m_active) {
        if (m_shapes[a.slot].ymax >= band_start)
            m_active[kept++] = a;
        else
            m_free_slots.push_back(a.slot);
    }
    m_active.resize(kept);
    if (added)
        std::sort(m_active.begin(), m_active.end(),
                  [](const Active& a, const Active& b) { return a.index < b.index; });
}

inline bool GouraudSpanGenerator::RowExtent(const Triangle& t, int y, int& x0, int& x1) const
{
    const double y0 = y;
    const double y1 = y + 1.0;
    double lo = HUGE_VAL;
    double hi = -HUGE_VAL;
    for (int e = 0; e < 3; ++e) {
        const int f = e == 2 ? 0 : e + 1;
        const double px = t.x[e], py = t.y[e], qx = t.x[f], qy = t.y[f];
        if (py == qy) {
            if (py >= y0 && py <= y1) {
                lo = std::min({lo, px, qx});
                hi = std::max({hi, px, qx});
            }
            continue;
        }
        const double ta = (y0 - py) * t.inv_dy[e];
        const double tb = (y1 - py) * t.inv_dy[e];
        const double s0 = std::max(0.0, std::min(ta, tb));
        const double s1 = std::min(1.0, std::max(ta, tb));
        if (s0 > s1)
            continue;
        const double xa = px + s0 * (qx - px);
        const double xb = px + s1 * (qx - px);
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
inline void LimitColumns(double a, double b, double& lo, double& hi)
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

// The scalar form of MixCorners, inlined where it is called.
inline void MixCornersEach(const double* c0, const double* c1, const double* c2, double w0, double w1, double w2,
                           int n, int32_t* v)
{
    for (int k = 0; k < n; ++k) {
        const double value = (w0 * c0[k] + w1 * c1[k] + w2 * c2[k] + 0.5) * 65536.0;
        v[k] = static_cast<int32_t>(std::clamp(value, 0.0, 256.0 * 65536.0 - 1));
    }
}

// MixCorners, inlined where it is called.
inline void MixCornersPairs(const double* c0, const double* c1, const double* c2, double w0, double w1, double w2,
                            int n, int32_t* v)
{
    int k = 0;
#if defined(__SSE2__)
    // Two channels at a time, each lane through the same operations in the
    // same order as the scalar form (max before min as std::clamp, so a NaN
    // passes both and converts alike), hence the same values.
    const __m128d m0 = _mm_set1_pd(w0);
    const __m128d m1 = _mm_set1_pd(w1);
    const __m128d m2 = _mm_set1_pd(w2);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d scale = _mm_set1_pd(65536.0);
    const __m128d lo = _mm_setzero_pd();
    const __m128d hi = _mm_set1_pd(256.0 * 65536.0 - 1);
    for (; k + 1 < n; k += 2) {
        __m128d value = _mm_add_pd(_mm_mul_pd(m0, _mm_loadu_pd(c0 + k)), _mm_mul_pd(m1, _mm_loadu_pd(c1 + k)));
        value = _mm_add_pd(value, _mm_mul_pd(m2, _mm_loadu_pd(c2 + k)));
        value = _mm_mul_pd(_mm_add_pd(value, half), scale);
        value = _mm_min_pd(hi, _mm_max_pd(lo, value));
        const __m128i ints = _mm_cvttpd_epi32(value);
        v[k] = _mm_cvtsi128_si32(ints);
        v[k + 1] = _mm_cvtsi128_si32(_mm_srli_si128(ints, 4));
    }
#endif
    MixCornersEach(c0 + k, c1 + k, c2 + k, w0, w1, w2, n - k, v + k);
}

} // namespace

void MixCorners(const double* c0, const double* c1, const double* c2, double w0, double w1, double w2, int n,
                int32_t* v)
{
    MixCornersPairs(c0, c1, c2, w0, w1, w2, n, v);
}

void MixCornersScalar(const double* c0, const double* c1, const double* c2, double w0, double w1, double w2, int n,
                      int32_t* v)
{
    MixCornersEach(c0, c1, c2, w0, w1, w2, n, v);
}

inline void GouraudSpanGenerator::Weights(const Triangle& t, double cx, double r1, double r2, double& w1,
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

template <int kChannels>
void GouraudSpanGenerator::PaintRow(const Triangle& t, const double* corners, int x0, int x1, double cy,
                                    DeviceColor* out) const
{
    const int n = kChannels > 0 ? kChannels : m_channels;
    const double* c0 = corners;
    const double* c1 = corners + n;
    const double* c2 = corners + 2 * n;
    // The weights of corners 1 and 2 at column px are w1x (px + 0.5) + r1 and
    // w2x (px + 0.5) + r2.
    const double r1 = t.w1y * cy + t.w10;
    const double r2 = t.w2y * cy + t.w20;
    // Channel k at column px with clamped weights, in 16.16 fixed point
    // (rounded once shifted down).
    const auto fixed = [&](int px, int32_t* v) __attribute__((always_inline)) {
        double w1, w2;
        Weights(t, px + 0.5, r1, r2, w1, w2);
        MixCornersPairs(c0, c1, c2, 1 - w1 - w2, w1, w2, n, v);
    };
    const auto clamped = [&](int from, int to) __attribute__((always_inline)) {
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

void GouraudSpanGenerator::generate(DeviceColor* span, int device_x, int device_y, unsigned len)
{
    static const DeviceColor empty;
    const DeviceColor& fill = m_has_background ? m_background : empty;
    for (unsigned i = 0; i < len; ++i)
        span[i] = fill;
    // On the grid the triangles are given on.
    const int64_t last_x = int64_t{INT32_MAX} - len;
    const int x = static_cast<int>(std::clamp<int64_t>(int64_t{device_x} + m_grid_x, INT32_MIN, last_x));
    const int y = static_cast<int>(std::clamp<int64_t>(int64_t{device_y} + m_grid_y, INT32_MIN, INT32_MAX - 1));
    if (y != m_budget_row) {
        m_budget_row = y;
        m_spent = 0;
    }
    AdvanceTo(y);
    const int end = x + static_cast<int>(len) - 1;
    const double cy = y + 0.5;
    for (const Active& active : m_active) {
        const Triangle& t = m_shapes[active.slot];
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
        if (x0 > x1)
            continue;
        const double* corners = &m_corners[static_cast<size_t>(active.slot) * 3 * m_channels];
        DeviceColor* out = span + (x0 - x);
        // The usual channel counts (grey, blue-green-red and CMYK, each with
        // alpha) with their loops unrolled.
        switch (m_channels) {
        case 2:
            PaintRow<2>(t, corners, x0, x1, cy, out);
            break;
        case 4:
            PaintRow<4>(t, corners, x0, x1, cy, out);
            break;
        case 5:
            PaintRow<5>(t, corners, x0, x1, cy, out);
            break;
        default:
            PaintRow<0>(t, corners, x0, x1, cy, out);
            break;
        }
    }
}

} // namespace PDF
} // namespace vqz
