/*
 * Tests the splitting of 2-D and 4x4 matrices into rotations, scale and translation, mainly by
 * multiplying the factors back together and comparing the product with the input. RotationOf and
 * Rebuild do this for the 4x4 split; the 2-D tests multiply Matrix2D values, where the rightmost
 * factor applies first. Further tests fix the sign of the determinant, where a reflection ends up,
 * and the failure result for singular or non-finite input.
 */
#include "Common/MatrixDecomposition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

using vqz::Common::AffineDecomposition;
using vqz::Common::Matrix2D;
using vqz::Common::Matrix4;
using vqz::Common::Quaternion;

namespace {

constexpr double kTol = 1e-8;

void ExpectMatrixNear(const Matrix2D& actual, const Matrix2D& expected, double tol = kTol)
{
    EXPECT_NEAR(actual.m_a, expected.m_a, tol);
    EXPECT_NEAR(actual.m_b, expected.m_b, tol);
    EXPECT_NEAR(actual.m_c, expected.m_c, tol);
    EXPECT_NEAR(actual.m_d, expected.m_d, tol);
    EXPECT_NEAR(actual.m_h, expected.m_h, tol);
    EXPECT_NEAR(actual.m_v, expected.m_v, tol);
}

// The 3x3 rotation matrix (column vectors) of a unit quaternion.
void RotationOf(const Quaternion& q, double r[3][3])
{
    // These formulas give a rotation only for a quaternion of length 1, which is why the test
    // checks QuatNorm before rebuilding. With x = y = 0 and z = w = sqrt(0.5), r[0][0] is 0 and
    // r[1][0] is 1: a quarter turn from x to y.
    r[0][0] = 1 - 2 * (q.y * q.y + q.z * q.z);
    r[0][1] = 2 * (q.x * q.y - q.z * q.w);
    r[0][2] = 2 * (q.x * q.z + q.y * q.w);
    r[1][0] = 2 * (q.x * q.y + q.z * q.w);
    r[1][1] = 1 - 2 * (q.x * q.x + q.z * q.z);
    r[1][2] = 2 * (q.y * q.z - q.x * q.w);
    r[2][0] = 2 * (q.x * q.z - q.y * q.w);
    r[2][1] = 2 * (q.y * q.z + q.x * q.w);
    r[2][2] = 1 - 2 * (q.x * q.x + q.y * q.y);
}

// sign * R * U * diag(k) * U^T, the 3x3 part that the decomposition describes.
void Rebuild(const AffineDecomposition& p, double out[3][3])
{
    double r[3][3], u[3][3];
    RotationOf(p.m_rotation, r);
    RotationOf(p.m_stretch_rotation, u);
    const double k[3] = {p.m_scale.x, p.m_scale.y, p.m_scale.z};
    double stretch[3][3] = {};
    // Reading u[j][n] instead of u[n][j] supplies the transpose. The columns of U are the stretch
    // axes and k[n] is the factor along column n, so the result is symmetric.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int n = 0; n < 3; ++n)
                stretch[i][j] += u[i][n] * k[n] * u[j][n];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            out[i][j] = 0;
            for (int n = 0; n < 3; ++n)
                out[i][j] += p.m_sign * r[i][n] * stretch[n][j];
        }
}

double QuatNorm(const Quaternion& q)
{
    return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
}

} // namespace

TEST(MatrixDecomposition, AffineDecompositionRebuildsTheMatrix)
{
    // Plain, mirrored and repeated-scale inputs reach every branch of the
    // choice of stretch axes.
    const double cases[][3][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}},
        {{2, 0, 0}, {0, 2, 0}, {0, 0, 3}},
        {{3, 0, 0}, {0, 2, 0}, {0, 0, 2}},
        {{2, 0, 0}, {0, 3, 0}, {0, 0, 2}},
        {{0, -2, 0}, {1, 0, 0}, {0, 0, 1}},
        {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{1, 2, 3}, {0, 4, 5}, {1, 0, 6}},
        {{0.5, -1.5, 0.25}, {2, 0.1, -0.7}, {0.3, 0.9, -2.2}},
    };
    for (const auto& c : cases) {
        Matrix4 m;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m[i][j] = c[i][j];
        // The translation sits in the last column, as suits column vectors.
        m[0][3] = 4;
        m[1][3] = -5;
        m[2][3] = 6;
        const AffineDecomposition p = vqz::Common::DecomposeAffine(m);
        // Compared exactly, since the translation should come through without arithmetic; the
        // parts below involve rounding and get tolerances.
        EXPECT_EQ(p.m_translation.x, 4);
        EXPECT_EQ(p.m_translation.y, -5);
        EXPECT_EQ(p.m_translation.z, 6);
        EXPECT_EQ(p.m_translation.w, 0);
        EXPECT_EQ(p.m_scale.w, 1);
        EXPECT_NEAR(QuatNorm(p.m_rotation), 1, 1e-9);
        EXPECT_NEAR(QuatNorm(p.m_stretch_rotation), 1, 1e-9);
        double rebuilt[3][3];
        // The product is compared rather than the factors, because equal scales leave the stretch
        // axes undetermined: for a scale of 2, 2, 2 any set of perpendicular axes is right.
        Rebuild(p, rebuilt);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(rebuilt[i][j], c[i][j], 1e-6) << "row " << i << " col " << j;
    }
}

TEST(MatrixDecomposition, SignFollowsTheDeterminant)
{
    // A new Matrix4 is the identity, so changing one entry gives a reflection with determinant -1.
    Matrix4 mirror;
    mirror[0][0] = -1;
    EXPECT_EQ(vqz::Common::DecomposeAffine(mirror).m_sign, -1);
    Matrix4 turn;  // a half turn has determinant +1
    turn[0][0] = -1;
    turn[1][1] = -1;
    EXPECT_EQ(vqz::Common::DecomposeAffine(turn).m_sign, 1);
}

TEST(MatrixDecomposition, FromQuaternion)
{
    const double half = std::numbers::pi / 6;  // a 60 degree turn about z
    // A quaternion holds half the turn angle: z = sin 30° = 0.5 and w = cos 30°, about 0.866, for
    // the 60 degree turn.
    const Quaternion q{0, 0, std::sin(half), std::cos(half)};
    ExpectMatrixNear(vqz::Common::FromQuaternion(q), Matrix2D::Rotation(std::numbers::pi / 3));
    ExpectMatrixNear(vqz::Common::FromQuaternion(Quaternion{}), Matrix2D());
    // A half turn about x mirrors y.
    ExpectMatrixNear(Matrix2D::FromQuaternion(Quaternion{1, 0, 0, 0}), Matrix2D(1, 0, 0, -1, 0, 0));
}

TEST(MatrixDecomposition, TranslationScaleAndRotation)
{
    // Decompose takes its outputs as r2, s, r1, t, while DecomposeRotationScale takes s, r2, r1,
    // t. All have the same type, so a swapped argument still compiles.
    Matrix2D r2, s, r1, t;

    ASSERT_TRUE(vqz::Common::Decompose(Matrix2D(1, 0, 0, 1, 5, 7), r2, s, r1, t));
    ExpectMatrixNear(r1, Matrix2D());
    ExpectMatrixNear(r2, Matrix2D());
    ExpectMatrixNear(s, Matrix2D());
    EXPECT_EQ(t, Matrix2D(1, 0, 0, 1, 5, 7));

    const Matrix2D scale(2, 0, 0, 3, 0, 0);
    ASSERT_TRUE(vqz::Common::Decompose(scale, r2, s, r1, t));
    ExpectMatrixNear(t * r1 * s * r2, scale);
    // The rotations may exchange the axes or carry signs, so only the product of the magnitudes, 2
    // * 3 = 6, is fixed.
    EXPECT_NEAR(std::fabs(s.m_a) * std::fabs(s.m_d), 6, kTol);

    const Matrix2D rotation = Matrix2D::Rotation(std::numbers::pi / 6);
    ASSERT_TRUE(rotation.Decompose(r2, s, r1, t));
    ExpectMatrixNear(s, Matrix2D());
    // How the turn is shared between the two rotations is left open; only their product is
    // checked.
    ExpectMatrixNear(r1 * r2, rotation);
}

TEST(MatrixDecomposition, GeneralMatricesRebuild)
{
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> dist(-10, 10);
    for (int i = 0; i < 200; ++i) {
        const Matrix2D m(dist(rng), dist(rng), dist(rng), dist(rng), dist(rng), dist(rng));
        // Singular matrices make Decompose return false, so nearly singular ones are skipped to
        // keep the assertion on its result valid.
        if (std::fabs(m.Determinant()) < 1e-3)
            continue;
        Matrix2D r2, s, r1, t;
        ASSERT_TRUE(vqz::Common::Decompose(m, r2, s, r1, t)) << i;
        ExpectMatrixNear(t * r1 * s * r2, m);
        // Orthogonal factors: a mirrored input leaves a half turn about an
        // in-plane axis in R1, whose 2-D part has determinant -1.
        EXPECT_NEAR(std::fabs(r1.Determinant()), 1, 1e-9);
        EXPECT_NEAR(std::fabs(r2.Determinant()), 1, 1e-9);
        // The second operand is r1 with b and c exchanged, its transpose; a product equal to the
        // identity proves r1 orthogonal.
        ExpectMatrixNear(r1 * Matrix2D(r1.m_a, r1.m_c, r1.m_b, r1.m_d, 0, 0), Matrix2D(), 1e-9);
        EXPECT_EQ(s.m_b, 0);
        EXPECT_EQ(s.m_c, 0);

        ASSERT_TRUE(vqz::Common::DecomposeRotationScale(m, s, r2, r1, t)) << i;
        // Here both rotations stand together to the left of the scale, so s has to carry any shear
        // and is not checked for being diagonal.
        ExpectMatrixNear(t * r1 * r2 * s, m, 1e-7);
    }
}

TEST(MatrixDecomposition, MirrorMovesTheReflectionIntoTheScale)
{
    for (const Matrix2D& mirror : {Matrix2D(-1, 0, 0, 1, 0, 0), Matrix2D(1, 0, 0, -1, 3, 4),
                                   Matrix2D(-2, 0, 0, 5, 0, 0)}) {
        Matrix2D s, r2, r1, t;
        ASSERT_TRUE(vqz::Common::DecomposeRotationScale(mirror, s, r2, r1, t));
        for (const Matrix2D& r : {r1, r2}) {
            EXPECT_NE(r.m_a, -1);
            EXPECT_NE(r.m_d, -1);
        }
        // The rotations must not reflect, so the negative determinant has to sit in s: for the
        // matrix with diagonal -2 and 5, the determinant is -10.
        EXPECT_LT(s.Determinant(), 0);
        ExpectMatrixNear(t * r1 * r2 * s, mirror);
    }
}

TEST(MatrixDecomposition, SingularAndNonFiniteMatricesFail)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Matrix2D r2, s, r1, t;

    // Rank-deficient: one scale factor vanishes.
    EXPECT_FALSE(vqz::Common::Decompose(Matrix2D(1, 2, 2, 4, 0, 0), r2, s, r1, t));
    // The factors are still filled in on failure. This symmetric matrix has determinant 0 and
    // trace 5, so its scales are 0 and 5.
    EXPECT_LT(std::min(std::fabs(s.m_a), std::fabs(s.m_d)), 1e-8);
    EXPECT_NEAR(std::max(std::fabs(s.m_a), std::fabs(s.m_d)), 5, 1e-9);

    EXPECT_FALSE(vqz::Common::DecomposeRotationScale(Matrix2D(0, 0, 0, 0, 0, 0), s, r2, r1, t));
    EXPECT_FALSE(vqz::Common::DecomposeRotationScale(Matrix2D(1, 2, 2, 4, 0, 0), s, r2, r1, t));
    for (double x : {r2.m_a, r2.m_b, r2.m_c, r2.m_d})
        EXPECT_TRUE(std::isfinite(x));

    // Non-finite input ends with a failure instead of iterating.
    const Matrix2D bad[] = {
        Matrix2D(nan, 0, 0, 1, 0, 0), Matrix2D(1, 0, 0, inf, 0, 0), Matrix2D(1, 0, 0, 1, nan, 0),
        Matrix2D(inf, -inf, inf, inf, 0, 0), Matrix2D(1e308, 1e308, -1e308, 1e308, 0, 0),
    };
    // The last entry is finite, but products of its elements, such as 1e308 * 1e308, overflow to
    // infinity. The third has its only NaN in the translation and must fail too.
    for (const Matrix2D& m : bad) {
        EXPECT_FALSE(vqz::Common::Decompose(m, r2, s, r1, t));
        EXPECT_FALSE(vqz::Common::DecomposeRotationScale(m, s, r2, r1, t));
    }
    Matrix4 nan4;
    nan4[1][0] = nan;
    const AffineDecomposition p = vqz::Common::DecomposeAffine(nan4);
    // DecomposeAffine returns its parts without a success flag, so NaN input is expected to give
    // neutral values: sign 1, scale 1, and w = 1 as in the identity rotation.
    EXPECT_EQ(p.m_sign, 1);
    EXPECT_EQ(p.m_scale.x, 1);
    EXPECT_EQ(p.m_rotation.w, 1);
}
