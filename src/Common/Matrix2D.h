// The 2-D affine matrix of the SDK.
//
// Six doubles (a, b, c, d, h, v) map a point (x, y) to
//   (a*x + c*y + h, b*x + d*y + v),
// which is the meaning of a PDF matrix [a b c d e f] with h = e and v = f.
// The identity is (1, 0, 0, 1, 0, 0). A plain value, copied freely.
#pragma once

namespace vqz {
namespace Common {

struct Quaternion;

class Matrix2D {
public:
    // The identity.
    Matrix2D() = default;
    Matrix2D(double a, double b, double c, double d, double h, double v)
        : m_a(a), m_b(b), m_c(c), m_d(d), m_h(h), m_v(v) {}

    void Set(double a, double b, double c, double d, double h, double v);

    // In place: this becomes the mapping that applies (a, b, c, d, h, v) first
    // and then the old value of this matrix.
    void Concat(double a, double b, double c, double d, double h, double v);

    // A new matrix that applies `other` first and then this matrix.
    Matrix2D Multiply(const Matrix2D& other) const;
    Matrix2D operator*(const Matrix2D& other) const { return Multiply(other); }

    // The inverse; the identity when the determinant is exactly 0.
    Matrix2D Inverse() const;

    double Determinant() const { return m_a * m_d - m_b * m_c; }

    // True when all six entries equal the identity's within NearlyEqual.
    bool IsIdentity() const;

    // Maps the point (x, y) in place.
    void Mult(double& x, double& y) const;

    // Exact comparison of the six entries.
    bool operator==(const Matrix2D& other) const = default;

    static Matrix2D Identity() { return Matrix2D(); }
    static Matrix2D Translation(double h, double v) { return Matrix2D(1, 0, 0, 1, h, v); }
    static Matrix2D Scale(double sx, double sy) { return Matrix2D(sx, 0, 0, sy, 0, 0); }
    // Counter-clockwise rotation by `radians` (in a y-up coordinate system).
    static Matrix2D Rotation(double radians);

    // Decomposition (defined with the polar decomposition in
    // Common/MatrixDecomposition): the rotation part of a quaternion; this
    // matrix as T * R1 * S * R2; and as T * R1 * R2 * S with reflections moved
    // into the scale. Both decompositions answer false when they fail.
    static Matrix2D FromQuaternion(const Quaternion& q);
    bool Decompose(Matrix2D& r2, Matrix2D& s, Matrix2D& r1, Matrix2D& t) const;
    bool DecomposeRotationScale(Matrix2D& s, Matrix2D& r2, Matrix2D& r1, Matrix2D& t) const;

    double m_a = 1;
    double m_b = 0;
    double m_c = 0;
    double m_d = 1;
    double m_h = 0;
    double m_v = 0;
};

} // namespace Common
} // namespace vqz
