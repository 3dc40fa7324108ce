#include "Common/MatrixDecomposition.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vqz {
namespace Common {

namespace {

enum { X = 0, Y = 1, Z = 2, W = 3 };

// Newton's polar iteration converges quadratically, in a handful of steps
// for any finite matrix; the cap only ends it for degenerate input whose
// rounding keeps the change from settling.
constexpr int kMaxPolarIterations = 100;
// The relative change below which the polar iteration has converged.
constexpr double kPolarTolerance = 1.0e-6;
// Jacobi sweeps of the spectral decomposition of a 3x3 symmetric matrix.
constexpr int kMaxJacobiSweeps = 20;
constexpr double kSqrtHalf = 0.7071067811865476;

// Entries of the 2-D decomposition smaller than this count as zero.
constexpr double kScaleEpsilon = 1e-8;
constexpr double kReproduceTolerance = 1e-8;
constexpr double kRotationSnap = 1e-10;

using M3 = Matrix4;  // only the upper-left 3x3 part is used by the helpers

void PadToAffine(Matrix4& a)
{
    a[W][X] = a[X][W] = a[W][Y] = a[Y][W] = a[W][Z] = a[Z][W] = 0;
    a[W][W] = 1;
}

M3 Transpose3(const M3& a)
{
    M3 t;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t[i][j] = a[j][i];
    return t;
}

M3 Multiply3(const M3& a, const M3& b)
{
    M3 ab;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            ab[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return ab;
}

double Dot3(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Cross3(const double* a, const double* b, double* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

M3 AdjointTranspose(const M3& m)
{
    M3 adj;
    Cross3(m[1], m[2], adj[0]);
    Cross3(m[2], m[0], adj[1]);
    Cross3(m[0], m[1], adj[2]);
    return adj;
}

// The one-norm (largest column sum) when `columns`, else the infinity norm.
double Norm3(const M3& m, bool columns)
{
    double max = 0;
    for (int i = 0; i < 3; ++i) {
        const double sum = columns ? std::fabs(m[0][i]) + std::fabs(m[1][i]) + std::fabs(m[2][i])
                                   : std::fabs(m[i][0]) + std::fabs(m[i][1]) + std::fabs(m[i][2]);
        if (max < sum)
            max = sum;
    }
    return max;
}
double NormOne(const M3& m) { return Norm3(m, true); }
double NormInf(const M3& m) { return Norm3(m, false); }

// Column holding the largest absolute entry, or -1 for the zero matrix.
int FindMaxColumn(const M3& m)
{
    double max = 0;
    int col = -1;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double a = std::fabs(m[i][j]);
            if (a > max) {
                max = a;
                col = j;
            }
        }
    return col;
}

// Householder vector u that zeroes every component of v but the last.
void MakeReflector(const double* v, double* u)
{
    double s = std::sqrt(Dot3(v, v));
    u[0] = v[0];
    u[1] = v[1];
    u[2] = v[2] + (v[2] < 0 ? -s : s);
    s = std::sqrt(2.0 / Dot3(u, u));
    u[0] *= s;
    u[1] *= s;
    u[2] *= s;
}

void ReflectColumns(M3& m, const double* u)
{
    for (int i = 0; i < 3; ++i) {
        const double s = u[0] * m[0][i] + u[1] * m[1][i] + u[2] * m[2][i];
        for (int j = 0; j < 3; ++j)
            m[j][i] -= u[j] * s;
    }
}

void ReflectRows(M3& m, const double* u)
{
    for (int i = 0; i < 3; ++i) {
        const double s = Dot3(u, m[i]);
        for (int j = 0; j < 3; ++j)
            m[i][j] -= u[j] * s;
    }
}

// Orthogonal factor of a matrix of rank 1 or 0.
M3 OrthogonalOfRank1(M3 m)
{
    M3 q;  // identity
    const int col = FindMaxColumn(m);
    if (col < 0)
        return q;  // rank 0
    double v1[3] = {m[0][col], m[1][col], m[2][col]};
    MakeReflector(v1, v1);
    ReflectColumns(m, v1);
    double v2[3] = {m[2][0], m[2][1], m[2][2]};
    MakeReflector(v2, v2);
    ReflectRows(m, v2);
    if (m[2][2] < 0)
        q[2][2] = -1;
    ReflectColumns(q, v1);
    ReflectRows(q, v2);
    return q;
}

// Orthogonal factor of a matrix of rank 2 or less, from its adjoint transpose.
M3 OrthogonalOfRank2(M3 m, const M3& adj)
{
    const int col = FindMaxColumn(adj);
    if (col < 0)
        return OrthogonalOfRank1(m);
    double v1[3] = {adj[0][col], adj[1][col], adj[2][col]};
    MakeReflector(v1, v1);
    ReflectColumns(m, v1);
    double v2[3];
    Cross3(m[0], m[1], v2);
    MakeReflector(v2, v2);
    ReflectRows(m, v2);
    const double w = m[0][0], x = m[0][1], y = m[1][0], z = m[1][1];
    M3 q;
    if (w * z > x * y) {
        double c = z + w, s = y - x;
        const double d = std::sqrt(c * c + s * s);
        c /= d;
        s /= d;
        q[0][0] = q[1][1] = c;
        q[1][0] = s;
        q[0][1] = -s;
    } else {
        double c = z - w, s = y + x;
        const double d = std::sqrt(c * c + s * s);
        c /= d;
        s /= d;
        q[1][1] = c;
        q[0][0] = -c;
        q[0][1] = q[1][0] = s;
    }
    q[0][2] = q[2][0] = q[1][2] = q[2][1] = 0;
    q[2][2] = 1;
    ReflectColumns(q, v1);
    ReflectRows(q, v2);
    return q;
}

// M = Q S with Q orthogonal and S symmetric; returns the determinant of the
// last iterate (0 for a rank-deficient matrix).
double PolarDecompose(const Matrix4& m, M3& q, M3& s)
{
    M3 mk = Transpose3(m);
    double m_one = NormOne(mk);
    double m_inf = NormInf(mk);
    double det = 0;
    for (int iteration = 0; iteration < kMaxPolarIterations; ++iteration) {
        const M3 adj = AdjointTranspose(mk);
        det = Dot3(mk[0], adj[0]);
        if (det == 0) {
            mk = OrthogonalOfRank2(mk, adj);
            break;
        }
        const double adj_one = NormOne(adj);
        const double adj_inf = NormInf(adj);
        const double gamma = std::sqrt(std::sqrt((adj_one * adj_inf) / (m_one * m_inf)) / std::fabs(det));
        const double g1 = gamma * 0.5;
        const double g2 = 0.5 / (gamma * det);
        M3 change = mk;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                mk[i][j] = g1 * mk[i][j] + g2 * adj[i][j];
                change[i][j] -= mk[i][j];
            }
        const double e_one = NormOne(change);
        m_one = NormOne(mk);
        m_inf = NormInf(mk);
        if (!(e_one > m_one * kPolarTolerance))
            break;
    }
    q = Transpose3(mk);
    PadToAffine(q);
    s = Multiply3(mk, m);
    PadToAffine(s);
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j)
            s[i][j] = s[j][i] = 0.5 * (s[i][j] + s[j][i]);
    return det;
}

// S = U diag(k) U^T for a symmetric S, by Jacobi rotations.
Vector4 SpectralDecompose(const M3& s, M3& u)
{
    u = M3();
    double diag[3] = {s[X][X], s[Y][Y], s[Z][Z]};
    double off[3] = {s[Y][Z], s[Z][X], s[X][Y]};  // indexed by the omitted axis
    static const int next[3] = {Y, Z, X};
    for (int sweep = kMaxJacobiSweeps; sweep > 0; --sweep) {
        const double sum = std::fabs(off[X]) + std::fabs(off[Y]) + std::fabs(off[Z]);
        if (sum == 0)
            break;
        for (int i = Z; i >= X; --i) {
            const int p = next[i];
            const int q = next[p];
            const double abs_off = std::fabs(off[i]);
            const double g = 100.0 * abs_off;
            if (!(abs_off > 0))
                continue;
            const double h = diag[q] - diag[p];
            const double abs_h = std::fabs(h);
            double t;
            if (abs_h + g == abs_h) {
                t = off[i] / h;
            } else {
                const double theta = 0.5 * h / off[i];
                t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                if (theta < 0)
                    t = -t;
            }
            const double c = 1.0 / std::sqrt(t * t + 1.0);
            const double sn = t * c;
            const double tau = sn / (c + 1.0);
            const double ta = t * off[i];
            off[i] = 0;
            diag[p] -= ta;
            diag[q] += ta;
            const double off_q = off[q];
            off[q] -= sn * (off[p] + tau * off[q]);
            off[p] += sn * (off_q - tau * off[p]);
            for (int j = Z; j >= X; --j) {
                const double a = u[j][p];
                const double b = u[j][q];
                u[j][p] -= sn * (b + tau * a);
                u[j][q] += sn * (a - tau * b);
            }
        }
    }
    return Vector4{diag[X], diag[Y], diag[Z], 1.0};
}

Quaternion QuatFromMatrix(const M3& m)
{
    Quaternion q;
    const double trace = m[X][X] + m[Y][Y] + m[Z][Z];
    if (trace >= 0) {
        double s = std::sqrt(trace + m[W][W]);
        q.w = s * 0.5;
        s = 0.5 / s;
        q.x = (m[Z][Y] - m[Y][Z]) * s;
        q.y = (m[X][Z] - m[Z][X]) * s;
        q.z = (m[Y][X] - m[X][Y]) * s;
    } else {
        int h = X;
        if (m[Y][Y] > m[X][X])
            h = Y;
        if (m[Z][Z] > m[h][h])
            h = Z;
        // Axis h is the largest component; j and k follow it cyclically.
        const int j = (h + 1) % 3;
        const int k = (h + 2) % 3;
        double comp[3];
        double s = std::sqrt((m[h][h] - (m[j][j] + m[k][k])) + m[W][W]);
        comp[h] = s * 0.5;
        s = 0.5 / s;
        comp[j] = (m[h][j] + m[j][h]) * s;
        comp[k] = (m[k][h] + m[h][k]) * s;
        q.w = (m[k][j] - m[j][k]) * s;
        q.x = comp[0];
        q.y = comp[1];
        q.z = comp[2];
    }
    if (m[W][W] != 1.0) {
        const double f = 1 / std::sqrt(m[W][W]);
        q.x *= f;
        q.y *= f;
        q.z *= f;
        q.w *= f;
    }
    return q;
}

Quaternion Conjugate(const Quaternion& q)
{
    return Quaternion{-q.x, -q.y, -q.z, q.w};
}

Quaternion Mul(const Quaternion& l, const Quaternion& r)
{
    Quaternion q;
    q.w = l.w * r.w - l.x * r.x - l.y * r.y - l.z * r.z;
    q.x = l.w * r.x + l.x * r.w + l.y * r.z - l.z * r.y;
    q.y = l.w * r.y + l.y * r.w + l.z * r.x - l.x * r.z;
    q.z = l.w * r.z + l.z * r.w + l.x * r.y - l.y * r.x;
    return q;
}

// Among the rotations that permute and negate the axes (and, where scale
// factors repeat, turn freely in their plane), finds p such that q * p is
// closest to the identity, and permutes the scale factors to go with q * p.
Quaternion Snuggle(Quaternion q, Vector4& k)
{
    double ka[4] = {k.x, k.y, k.z, 0};
    auto swap = [&ka](int i, int j) { std::swap(ka[i], ka[j]); };
    auto cycle = [&ka](bool forward) {
        if (forward) {
            const double t = ka[0];
            ka[0] = ka[1];
            ka[1] = ka[2];
            ka[2] = t;
        } else {
            const double t = ka[2];
            ka[2] = ka[1];
            ka[1] = ka[0];
            ka[0] = t;
        }
    };
    auto sgn = [](bool negative, double v) { return negative ? -v : v; };

    int turn = -1;
    if (ka[X] == ka[Y])
        turn = ka[X] == ka[Z] ? W : Z;
    else if (ka[X] == ka[Z])
        turn = Y;
    else if (ka[Y] == ka[Z])
        turn = X;

    Quaternion p;
    if (turn >= 0) {
        static const Quaternion qxtoz{0, kSqrtHalf, 0, kSqrtHalf};
        static const Quaternion qytoz{kSqrtHalf, 0, 0, kSqrtHalf};
        static const Quaternion qppmm{0.5, 0.5, -0.5, -0.5};
        static const Quaternion qpppp{0.5, 0.5, 0.5, 0.5};
        static const Quaternion qmpmm{-0.5, 0.5, -0.5, -0.5};
        static const Quaternion qpppm{0.5, 0.5, 0.5, -0.5};
        static const Quaternion q0001{0, 0, 0, 1};
        static const Quaternion q1000{1, 0, 0, 0};
        Quaternion qtoz;
        switch (turn) {
        case X:
            qtoz = qxtoz;
            q = Mul(q, qtoz);
            swap(X, Z);
            break;
        case Y:
            qtoz = qytoz;
            q = Mul(q, qtoz);
            swap(Y, Z);
            break;
        case Z:
            qtoz = q0001;
            break;
        default:  // all three factors equal: any rotation will do
            return Conjugate(q);
        }
        q = Conjugate(q);
        double mag[3] = {q.z * q.z + q.w * q.w - 0.5, q.x * q.z - q.y * q.w, q.y * q.z + q.x * q.w};
        bool neg[3];
        for (int i = 0; i < 3; ++i) {
            neg[i] = mag[i] < 0;
            if (neg[i])
                mag[i] = -mag[i];
        }
        int win;
        if (mag[0] > mag[1])
            win = mag[0] > mag[2] ? 0 : 2;
        else
            win = mag[1] > mag[2] ? 1 : 2;
        switch (win) {
        case 0:
            p = neg[0] ? q1000 : q0001;
            break;
        case 1:
            p = neg[1] ? qppmm : qpppp;
            cycle(false);
            break;
        default:
            p = neg[2] ? qmpmm : qpppm;
            cycle(true);
            break;
        }
        const Quaternion qp = Mul(q, p);
        const double t = std::sqrt(mag[win] + 0.5);
        p = Mul(p, Quaternion{0.0, 0.0, -qp.z / t, qp.w / t});
        p = Mul(qtoz, Conjugate(p));
    } else {
        double qa[4] = {q.x, q.y, q.z, q.w};
        double pa[4] = {0, 0, 0, 0};
        bool neg[4];
        bool parity = false;
        for (int i = 0; i < 4; ++i) {
            neg[i] = qa[i] < 0;
            if (neg[i])
                qa[i] = -qa[i];
            parity ^= neg[i];
        }
        // The two largest components, indices hi and lo.
        int lo = qa[0] > qa[1] ? 0 : 1;
        int hi = qa[2] > qa[3] ? 2 : 3;
        if (qa[lo] > qa[hi]) {
            if (qa[lo ^ 1] > qa[hi]) {
                hi = lo;
                lo ^= 1;
            } else {
                std::swap(hi, lo);
            }
        } else if (qa[hi ^ 1] > qa[lo]) {
            lo = hi ^ 1;
        }
        const double all = (qa[0] + qa[1] + qa[2] + qa[3]) * 0.5;
        const double two = (qa[hi] + qa[lo]) * kSqrtHalf;
        const double big = qa[hi];
        if (all > two) {
            if (all > big) {
                for (int i = 0; i < 4; ++i)
                    pa[i] = sgn(neg[i], 0.5);
                cycle(parity);
            } else {
                pa[hi] = sgn(neg[hi], 1.0);
            }
        } else if (two > big) {
            pa[hi] = sgn(neg[hi], kSqrtHalf);
            pa[lo] = sgn(neg[lo], kSqrtHalf);
            if (lo > hi)
                std::swap(hi, lo);
            if (hi == W) {
                static const int after[3] = {1, 2, 0};
                hi = after[lo];
                lo = 3 - hi - lo;
            }
            swap(hi, lo);
        } else {
            pa[hi] = sgn(neg[hi], 1.0);
        }
        p = Quaternion{-pa[0], -pa[1], -pa[2], pa[3]};
    }
    k.x = ka[X];
    k.y = ka[Y];
    k.z = ka[Z];
    return p;
}

// For an axis-aligned r: where a diagonal entry is exactly -1, sets it to 1
// and negates instead the two scale entries given for that axis (x1, x2 for
// the first axis, y1, y2 for the second), so the product stays the same.
void MoveFlipsIntoScale(Matrix2D& r, double& x1, double& x2, double& y1, double& y2)
{
    if (r.m_b != 0 || r.m_c != 0)
        return;
    if (r.m_a == -1) {
        r.m_a = 1;
        x1 = -x1;
        x2 = -x2;
    }
    if (r.m_d == -1) {
        r.m_d = 1;
        y1 = -y1;
        y2 = -y2;
    }
}

bool IsFinite3(const Matrix4& m)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!std::isfinite(m[i][j]))
                return false;
    return true;
}

} // namespace

AffineDecomposition DecomposeAffine(const Matrix4& a)
{
    AffineDecomposition parts;
    parts.m_translation = Vector4{a[X][W], a[Y][W], a[Z][W], 0};
    // A NaN or infinity has no meaningful decomposition; the identity is the
    // harmless answer (the 2-D callers then report failure).
    if (!IsFinite3(a))
        return parts;

    M3 q, s;
    const double det = PolarDecompose(a, q, s);
    if (det < 0) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                q[i][j] = -q[i][j];
        parts.m_sign = -1;
    } else {
        parts.m_sign = 1;
    }
    parts.m_rotation = QuatFromMatrix(q);
    M3 u;
    parts.m_scale = SpectralDecompose(s, u);
    parts.m_stretch_rotation = QuatFromMatrix(u);
    const Quaternion p = Snuggle(parts.m_stretch_rotation, parts.m_scale);
    parts.m_stretch_rotation = Mul(parts.m_stretch_rotation, p);
    return parts;
}

Matrix2D FromQuaternion(const Quaternion& q)
{
    return Matrix2D(1 - 2 * (q.y * q.y + q.z * q.z), 2 * (q.x * q.y + q.z * q.w),
                    2 * (q.x * q.y - q.z * q.w), 1 - 2 * (q.x * q.x + q.z * q.z), 0, 0);
}

bool Decompose(const Matrix2D& m, Matrix2D& r2, Matrix2D& s, Matrix2D& r1, Matrix2D& t)
{
    Matrix4 a;
    a[X][X] = m.m_a;
    a[X][Y] = m.m_c;
    a[X][W] = m.m_h;
    a[Y][X] = m.m_b;
    a[Y][Y] = m.m_d;
    a[Y][W] = m.m_v;
    const AffineDecomposition parts = DecomposeAffine(a);

    t = Matrix2D(1, 0, 0, 1, m.m_h, m.m_v);
    const Matrix2D u = FromQuaternion(parts.m_stretch_rotation);
    const Matrix2D q = FromQuaternion(parts.m_rotation);
    r1 = q * u;
    r2 = Matrix2D(u.m_a, u.m_c, u.m_b, u.m_d, 0, 0);
    s = Matrix2D(parts.m_sign * parts.m_scale.x, 0, 0, parts.m_sign * parts.m_scale.y, 0, 0);
    if (std::fabs(s.m_a) < kScaleEpsilon || std::fabs(s.m_d) < kScaleEpsilon)
        return false;

    const Matrix2D rebuilt = t * r1 * s * r2;
    const double diffs[6] = {rebuilt.m_a - m.m_a, rebuilt.m_b - m.m_b, rebuilt.m_c - m.m_c,
                             rebuilt.m_d - m.m_d, rebuilt.m_h - m.m_h, rebuilt.m_v - m.m_v};
    for (double d : diffs)
        if (!(std::fabs(d) < kReproduceTolerance))  // NaN fails too
            return false;
    return true;
}

bool DecomposeRotationScale(const Matrix2D& m, Matrix2D& s, Matrix2D& r2, Matrix2D& r1, Matrix2D& t)
{
    const bool result = Decompose(m, r2, s, r1, t);

    // R1 * S: R1's axes act on S's rows.
    MoveFlipsIntoScale(r1, s.m_a, s.m_b, s.m_c, s.m_d);
    // R2 cannot move behind a scale that is zero in an axis; the
    // decomposition has already failed then, and R2 stays finite.
    if (s.m_a == 0 || s.m_d == 0)
        return false;

    r2.m_b = r2.m_b * s.m_d / s.m_a;
    r2.m_c = r2.m_c * s.m_a / s.m_d;
    // R2 * S: R2's axes act on S's columns.
    MoveFlipsIntoScale(r2, s.m_a, s.m_c, s.m_b, s.m_d);
    for (double* e : {&r1.m_a, &r1.m_b, &r1.m_c, &r1.m_d})
        if (std::fabs(*e) <= kRotationSnap)
            *e = 0;
    return result;
}

Matrix2D Matrix2D::FromQuaternion(const Quaternion& q) { return Common::FromQuaternion(q); }

bool Matrix2D::Decompose(Matrix2D& r2, Matrix2D& s, Matrix2D& r1, Matrix2D& t) const
{
    return Common::Decompose(*this, r2, s, r1, t);
}

bool Matrix2D::DecomposeRotationScale(Matrix2D& s, Matrix2D& r2, Matrix2D& r1, Matrix2D& t) const
{
    return Common::DecomposeRotationScale(*this, s, r2, r1, t);
}

} // namespace Common
} // namespace vqz
