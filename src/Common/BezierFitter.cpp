#include "Common/BezierFitter.h"

#include <cmath>
#include <utility>

namespace vqz {
namespace Common {

namespace {

using Point = BezierFitter::Point;
using Segment = BezierFitter::Segment;

// Newton-Raphson passes tried when a fit is close but not within the error.
constexpr int kMaxReparameterizations = 4;
// Below this determinant the least-squares system counts as singular.
constexpr double kSingularDeterminant = 1e-5;
// Control-point distances below this fraction of the chord use the fallback.
constexpr double kAlphaEpsilon = 1e-6;

Point Add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point Sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point Mul(Point a, double s) { return {a.x * s, a.y * s}; }
double Dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double Length(Point a) { return std::sqrt(Dot(a, a)); }
double Distance(Point a, Point b) { return Length(Sub(a, b)); }

// The vector scaled to the given length; a zero vector stays zero.
Point ScaleTo(Point v, double length)
{
    const double len = Length(v);
    return len != 0 ? Mul(v, length / len) : v;
}

Point Normalize(Point v) { return ScaleTo(v, 1.0); }

// De Casteljau evaluation of a Bezier curve of degree `degree` (at most 3).
Point Evaluate(int degree, const Point* control, double t)
{
    Point tmp[4];
    for (int i = 0; i <= degree; ++i)
        tmp[i] = control[i];
    for (int i = 1; i <= degree; ++i)
        for (int j = 0; j <= degree - i; ++j)
            tmp[j] = Add(Mul(tmp[j], 1.0 - t), Mul(tmp[j + 1], t));
    return tmp[0];
}

} // namespace

void BezierFitter::Fit(double error, std::vector<Segment>& out) const
{
    const size_t n = m_points.size();
    if (n < 2)
        return;
    const Vector left = Normalize(Sub(m_points[1], m_points[0]));
    const Vector right = Normalize(Sub(m_points[n - 2], m_points[n - 1]));
    FitSegment(0, n - 1, left, right, error, out);
}

void BezierFitter::FitSegment(size_t first, size_t last, Vector left_tangent, Vector right_tangent,
                              double error, std::vector<Segment>& out) const
{
    // Ranges still to fit, the next one on top. An explicit stack instead of
    // recursion: a long polyline that never fits would otherwise nest once
    // per point.
    struct Range {
        size_t first, last;
        Vector t1, t2;
    };
    std::vector<Range> pending{{first, last, left_tangent, right_tangent}};
    while (!pending.empty()) {
        const Range r = pending.back();
        pending.pop_back();

        if (r.last == r.first + 1) {
            const Point& p0 = m_points[r.first];
            const Point& p3 = m_points[r.last];
            const double dist = Distance(p0, p3) / 3.0;
            out.push_back({p0, Add(p0, ScaleTo(r.t1, dist)), Add(p3, ScaleTo(r.t2, dist)), p3});
            continue;
        }

        std::vector<double> u = ChordLengthParameterize(r.first, r.last);
        Segment cubic = GenerateBezier(r.first, r.last, u, r.t1, r.t2);
        MaxError max = ComputeMaxError(r.first, r.last, cubic, u);
        if (max.error < error) {
            out.push_back(cubic);
            continue;
        }

        bool fitted = false;
        if (max.error < error * error) {
            for (int i = 0; i < kMaxReparameterizations; ++i) {
                std::vector<double> u_prime = Reparameterize(r.first, r.last, u, cubic);
                cubic = GenerateBezier(r.first, r.last, u_prime, r.t1, r.t2);
                max = ComputeMaxError(r.first, r.last, cubic, u_prime);
                if (max.error < error) {
                    out.push_back(cubic);
                    fitted = true;
                    break;
                }
                u = std::move(u_prime);
            }
        }
        if (fitted)
            continue;

        const size_t s = max.split;
        const Vector center = Normalize(
            Mul(Add(Sub(m_points[s - 1], m_points[s]), Sub(m_points[s], m_points[s + 1])), 0.5));
        // Right half below the left half, so the left one is fitted first.
        pending.push_back({s, r.last, Mul(center, -1.0), r.t2});
        pending.push_back({r.first, s, r.t1, center});
    }
}

std::vector<double> BezierFitter::ChordLengthParameterize(size_t first, size_t last) const
{
    const size_t n = last - first + 1;
    std::vector<double> u(n, 0.0);
    for (size_t i = 1; i < n; ++i)
        u[i] = u[i - 1] + Distance(m_points[first + i], m_points[first + i - 1]);
    const double total = u[n - 1];
    if (total == 0) {
        // Coincident points: no length to measure along, so spread the
        // parameters evenly (the fit then collapses onto the point).
        for (size_t i = 1; i < n; ++i)
            u[i] = static_cast<double>(i) / static_cast<double>(n - 1);
        return u;
    }
    for (size_t i = 1; i < n; ++i)
        u[i] /= total;
    return u;
}

Segment BezierFitter::GenerateBezier(size_t first, size_t last, const std::vector<double>& u,
                                     Vector left_tangent, Vector right_tangent) const
{
    const Point& p_first = m_points[first];
    const Point& p_last = m_points[last];
    double c00 = 0, c01 = 0, c11 = 0, x0 = 0, x1 = 0;
    for (size_t i = 0; i + first <= last; ++i) {
        const double t = u[i];
        const double mt = 1.0 - t;
        const Point a0 = ScaleTo(left_tangent, 3 * t * mt * mt);
        const Point a1 = ScaleTo(right_tangent, 3 * t * t * mt);
        const Point on_chord = Add(Mul(p_first, mt * mt * mt + 3 * t * mt * mt),
                                   Mul(p_last, 3 * t * t * mt + t * t * t));
        const Point residual = Sub(m_points[first + i], on_chord);
        c00 += Dot(a0, a0);
        c01 += Dot(a0, a1);
        c11 += Dot(a1, a1);
        x0 += Dot(a0, residual);
        x1 += Dot(a1, residual);
    }

    const double det = c00 * c11 - c01 * c01;
    double alpha_l = 0, alpha_r = 0;
    if (!(det < kSingularDeterminant)) {
        alpha_l = (x0 * c11 - x1 * c01) / det;
        alpha_r = (c00 * x1 - c01 * x0) / det;
    }

    const double seg_length = Distance(p_first, p_last);
    const double epsilon = kAlphaEpsilon * seg_length;
    if (alpha_l < epsilon || alpha_r < epsilon) {
        // The least-squares answer is unusable (singular, or a control point
        // behind its end); fall back to thirds of the chord.
        const double dist = seg_length / 3.0;
        return {p_first, Add(p_first, ScaleTo(left_tangent, dist)),
                Add(p_last, ScaleTo(right_tangent, dist)), p_last};
    }
    return {p_first, Add(p_first, ScaleTo(left_tangent, alpha_l)),
            Add(p_last, ScaleTo(right_tangent, alpha_r)), p_last};
}

double BezierFitter::NewtonRaphsonStep(const Segment& cubic, Point p, double u)
{
    const Point q_u = Evaluate(3, cubic.data(), u);
    Point q1[3], q2[2];
    for (int i = 0; i < 3; ++i)
        q1[i] = Mul(Sub(cubic[i + 1], cubic[i]), 3.0);
    for (int i = 0; i < 2; ++i)
        q2[i] = Mul(Sub(q1[i + 1], q1[i]), 2.0);
    const Point q1_u = Evaluate(2, q1, u);
    const Point q2_u = Evaluate(1, q2, u);
    const Point diff = Sub(q_u, p);
    const double numerator = Dot(diff, q1_u);
    const double denominator = Dot(q1_u, q1_u) + Dot(diff, q2_u);
    if (denominator == 0)
        return u;
    return u - numerator / denominator;
}

std::vector<double> BezierFitter::Reparameterize(size_t first, size_t last,
                                                 const std::vector<double>& u,
                                                 const Segment& cubic) const
{
    std::vector<double> u_prime(last - first + 1);
    for (size_t i = first; i <= last; ++i)
        u_prime[i - first] = NewtonRaphsonStep(cubic, m_points[i], u[i - first]);
    return u_prime;
}

BezierFitter::MaxError BezierFitter::ComputeMaxError(size_t first, size_t last, const Segment& cubic,
                                                     const std::vector<double>& u) const
{
    MaxError max;
    max.split = (last - first + 1) / 2;
    for (size_t i = first + 1; i < last; ++i) {
        const Point diff = Sub(Evaluate(3, cubic.data(), u[i - first]), m_points[i]);
        const double d = Dot(diff, diff);
        if (d >= max.error) {
            max.error = d;
            max.split = i;
        }
    }
    // With NaN coordinates no distance compares and the starting index (not
    // offset by `first`) can lie outside the range; a split must be an
    // interior point, or the range would never shrink.
    if (max.split <= first || max.split >= last)
        max.split = first + (last - first) / 2;
    return max;
}

} // namespace Common
} // namespace vqz
