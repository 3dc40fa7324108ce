#include "Common/Matrix2D.h"

#include <gtest/gtest.h>

#include <numbers>

using vqz::Common::Matrix2D;

namespace {
void ExpectMatrix(const Matrix2D& m, double a, double b, double c, double d, double h, double v)
{
    EXPECT_DOUBLE_EQ(m.m_a, a);
    EXPECT_DOUBLE_EQ(m.m_b, b);
    EXPECT_DOUBLE_EQ(m.m_c, c);
    EXPECT_DOUBLE_EQ(m.m_d, d);
    EXPECT_DOUBLE_EQ(m.m_h, h);
    EXPECT_DOUBLE_EQ(m.m_v, v);
}
} // namespace

TEST(Matrix2D, ConcatAppliesTheArgumentFirst)
{
    // Scale by 2, then translate by (10, 20): concat the scale onto the translation.
    Matrix2D m = Matrix2D::Translation(10, 20);
    m.Concat(2, 0, 0, 2, 0, 0);
    double x = 1, y = 1;
    m.Mult(x, y);
    EXPECT_DOUBLE_EQ(x, 12);
    EXPECT_DOUBLE_EQ(y, 22);

    // Multiply is the same composition as a new value; the operands are unchanged.
    const Matrix2D t = Matrix2D::Translation(10, 20);
    const Matrix2D s = Matrix2D::Scale(2, 2);
    EXPECT_EQ(t.Multiply(s), m);
    EXPECT_EQ(t * s, m);
    ExpectMatrix(t, 1, 0, 0, 1, 10, 20);

    // A general pair: every entry of the formula is exercised.
    Matrix2D g(1, 2, 3, 4, 5, 6);
    g.Concat(7, 8, 9, 10, 11, 12);
    ExpectMatrix(g, 1 * 7 + 3 * 8, 2 * 7 + 4 * 8, 1 * 9 + 3 * 10, 2 * 9 + 4 * 10,
                 1 * 11 + 3 * 12 + 5, 2 * 11 + 4 * 12 + 6);
}

TEST(Matrix2D, Inverse)
{
    ExpectMatrix(Matrix2D(2, 0, 0, 4, 6, 8).Inverse(), 0.5, 0, 0, 0.25, -3, -2);
    // Singular: the identity, not infinities.
    EXPECT_EQ(Matrix2D(1, 2, 2, 4, 0, 0).Inverse(), Matrix2D());
    EXPECT_EQ(Matrix2D(0, 0, 0, 0, 5, 5).Inverse(), Matrix2D());

    const Matrix2D m(1, 2, 3, 4, 5, 6);
    EXPECT_TRUE((m * m.Inverse()).IsIdentity());
    EXPECT_TRUE((m.Inverse() * m).IsIdentity());
}

TEST(Matrix2D, IsIdentityUsesTheTightTolerance)
{
    EXPECT_TRUE(Matrix2D().IsIdentity());
    EXPECT_FALSE(Matrix2D(1, 0, 0, 1, 1e-20, 0).IsIdentity());
    EXPECT_FALSE(Matrix2D(1.000001, 0, 0, 1, 0, 0).IsIdentity());
    EXPECT_TRUE(Matrix2D(1 + 2.2e-16, 0, 0, 1, 0, 0).IsIdentity());
}

TEST(Matrix2D, RotationIsCounterClockwise)
{
    double x = 1, y = 0;
    Matrix2D::Rotation(std::numbers::pi / 2).Mult(x, y);
    EXPECT_NEAR(x, 0, 1e-15);
    EXPECT_NEAR(y, 1, 1e-15);
}
