/*
 * Composes, inverts and applies affine maps held as six doubles. Multiply works on a copy through
 * Concat, so the order of application is settled in Concat alone.
 */
#include "Common/Matrix2D.h"

#include "Common/NearlyEqual.h"

#include <cmath>

namespace vqz {
namespace Common {

void Matrix2D::Set(double a, double b, double c, double d, double h, double v)
{
    m_a = a;
    m_b = b;
    m_c = c;
    m_d = d;
    m_h = h;
    m_v = v;
}

void Matrix2D::Concat(double a, double b, double c, double d, double h, double v)
{
    // The old entries are needed until the last line, hence the copy. Concatenating a scale by 2
    // onto a translation by (10, 0) keeps h at 10, so (1, 1) goes to (12, 2).
    const Matrix2D m = *this;
    m_a = m.m_a * a + m.m_c * b;
    m_b = m.m_b * a + m.m_d * b;
    m_c = m.m_a * c + m.m_c * d;
    m_d = m.m_b * c + m.m_d * d;
    m_h = m.m_a * h + m.m_c * v + m.m_h;
    m_v = m.m_b * h + m.m_d * v + m.m_v;
}

Matrix2D Matrix2D::Multiply(const Matrix2D& other) const
{
    Matrix2D result = *this;
    result.Concat(other.m_a, other.m_b, other.m_c, other.m_d, other.m_h, other.m_v);
    return result;
}

Matrix2D Matrix2D::Inverse() const
{
    const double det = Determinant();
    if (det == 0)
        return Matrix2D();
    // For example, (2, 0, 0, 2, 10, 0) has determinant 4 and inverts to (0.5, 0, 0, 0.5, -5, 0).
    return Matrix2D(m_d / det, -m_b / det, -m_c / det, m_a / det,
                    (m_c * m_v - m_d * m_h) / det, (m_b * m_h - m_a * m_v) / det);
}

bool Matrix2D::IsIdentity() const
{
    return NearlyEqual(m_a, 1) && NearlyEqual(m_b, 0) && NearlyEqual(m_c, 0) &&
           NearlyEqual(m_d, 1) && NearlyEqual(m_h, 0) && NearlyEqual(m_v, 0);
}

void Matrix2D::Mult(double& x, double& y) const
{
    // Both results are computed before x is overwritten, since ny needs the old x.
    const double nx = m_a * x + m_c * y + m_h;
    const double ny = m_b * x + m_d * y + m_v;
    x = nx;
    y = ny;
}

Matrix2D Matrix2D::Rotation(double radians)
{
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    return Matrix2D(c, s, -s, c, 0, 0);
}

} // namespace Common
} // namespace vqz
