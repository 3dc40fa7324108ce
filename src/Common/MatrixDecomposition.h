// Decomposition of affine matrices into translation, rotations and an
// axis-aligned scale (polar decomposition, then spectral decomposition of the
// stretch, choosing the stretch rotation closest to the identity).
//
// The 2-D operations embed a Matrix2D in a 4x4 homogeneous matrix. Products
// read as in Matrix2D: A * B applies B first, then A.
#pragma once

#include "Common/Matrix2D.h"

namespace vqz {
namespace Common {

struct Quaternion {
    double x = 0;
    double y = 0;
    double z = 0;
    double w = 1;
};

struct Vector4 {
    double x = 0;
    double y = 0;
    double z = 0;
    double w = 0;
};

// 16 doubles, row-major. A point is a column vector; the translation is the
// last column. Rows and columns are X, Y, Z, W (0 to 3).
struct Matrix4 {
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    double* operator[](int row) { return m[row]; }
    const double* operator[](int row) const { return m[row]; }
};

// The input equals
//   translation * (sign * rotation) * stretch_rotation * diag(scale) * stretch_rotation^T.
struct AffineDecomposition {
    Vector4 m_translation;            // the input's last column, w = 0
    Quaternion m_rotation;            // the essential rotation
    Quaternion m_stretch_rotation;    // the rotation of the stretch axes
    Vector4 m_scale{1, 1, 1, 1};      // the stretch factors, w = 1
    double m_sign = 1;                // -1 when the 3x3 part's determinant is negative
};

// Decomposes the affine matrix. Input with a NaN or infinite entry in its
// 3x3 part gives the identity decomposition (with the input's translation).
AffineDecomposition DecomposeAffine(const Matrix4& m);

// The 2-D matrix (a, b, c, d, 0, 0) of the upper-left 2x2 part of the
// quaternion's rotation matrix.
Matrix2D FromQuaternion(const Quaternion& q);

// Splits m into T * R1 * S * R2: T a translation, R1 and R2 rotations (or,
// for R1, a rotation combined with the stretch axes), S an axis-aligned scale
// carrying the determinant's sign. True when the product reproduces m within
// 1e-8 in every entry; false for a singular scale (|S.a| or |S.d| below
// 1e-8) and for non-finite input.
bool Decompose(const Matrix2D& m, Matrix2D& r2, Matrix2D& s, Matrix2D& r1, Matrix2D& t);

// Decompose(), then reflections that came out on the rotations' diagonals
// are moved into S, and R2 is moved behind the scale, so that
// m = T * R1 * R2 * S. Entries of R1 within 1e-10 of 0 are set to 0. False
// when Decompose() fails or the scale is zero in both axes.
bool DecomposeRotationScale(const Matrix2D& m, Matrix2D& s, Matrix2D& r2, Matrix2D& r1, Matrix2D& t);

} // namespace Common
} // namespace vqz
