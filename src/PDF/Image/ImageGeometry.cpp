/*
 * Derives an image's place and size on the device from its matrix or its four corners.
 * GetImageQuad fixes the corner order on which the area and scale functions rely. The matrix form
 * of GetImageScale drops the translation, builds a quad and hands it to the quad form. Image sizes
 * are divisors here, so w and h must not be 0.
 */
#include "PDF/Image/ImageGeometry.h"

#include <algorithm>
#include <cmath>

namespace vqz {
namespace PDF {

void GetImageQuad(const Common::Matrix2D& m, ImagePoint quad[4]) {
    static constexpr double kCorners[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        quad[i].x = kCorners[i][0];
        quad[i].y = kCorners[i][1];
        m.Mult(quad[i].x, quad[i].y);
    }
}

Rect GetQuadBounds(const ImagePoint q[4]) {
    Rect r(q[0].x, q[0].y, q[0].x, q[0].y);
    for (int i = 1; i < 4; ++i) {
        r.x1 = std::min(r.x1, q[i].x);
        r.y1 = std::min(r.y1, q[i].y);
        r.x2 = std::max(r.x2, q[i].x);
        r.y2 = std::max(r.y2, q[i].y);
    }
    return r;
}

double GetQuadArea(const ImagePoint q[4]) {
    auto cross = [](const ImagePoint& o, const ImagePoint& a, const ImagePoint& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    // Absolute values make a mirrored quad count the same as an unmirrored one; the unit square
    // gives 0.5 * (1 + 1) = 1.
    return 0.5 * (std::fabs(cross(q[0], q[1], q[2])) + std::fabs(cross(q[0], q[2], q[3])));
}

namespace {

double SquaredLength(const ImagePoint& p, const ImagePoint& q) {
    const double dx = p.x - q.x;
    const double dy = p.y - q.y;
    return dx * dx + dy * dy;
}

} // namespace

double GetImageScale(const ImagePoint quad[4], double w, double h) {
    const ImagePoint& p0 = quad[0];
    const ImagePoint& p1 = quad[1];
    const ImagePoint& p2 = quad[2];
    const ImagePoint& p3 = quad[3];
    // A 200 x 50 upright quad for 100 x 100 samples gives 2 and 0.5, so the result is 3. A quad
    // turned by 90 degrees fails this test and is measured by its edges.
    if (p0.x == p3.x && p1.x == p2.x && p0.y == p1.y && p2.y == p3.y) {
        const double sx = std::max(std::fabs(p0.x - p1.x), std::fabs(p3.x - p2.x)) / w;
        const double sy = std::max(std::fabs(p0.y - p3.y), std::fabs(p1.y - p2.y)) / h;
        return 1.5 * std::max(sx, sy);
    }
    const double w2 = w * w;
    const double h2 = h * h;
    const double largest = std::max({SquaredLength(p0, p1) / w2, SquaredLength(p3, p2) / w2,
                                     SquaredLength(p0, p3) / h2, SquaredLength(p1, p2) / h2});
    return 1.5 * std::sqrt(largest);
}

double GetImageScale(const Common::Matrix2D& m, double w, double h) {
    Common::Matrix2D linear = m;
    linear.m_h = 0;
    linear.m_v = 0;
    ImagePoint quad[4];
    GetImageQuad(linear, quad);
    return GetImageScale(quad, w, h);
}

Common::Matrix2D GetImagePixelMatrix(double w, double h, const Common::Matrix2D& m) {
    // Rows count down while y points up, hence the negated entries and the shift by m_c and m_d:
    // pixel (0, 0) maps to where M puts (0, 1), and row h to y = 0.
    return Common::Matrix2D(m.m_a / w, m.m_b / w, -m.m_c / h, -m.m_d / h, m.m_c + m.m_h, m.m_d + m.m_v);
}

double DeviceUnitExtentY(const Common::Matrix2D& m) {
    const Common::Matrix2D inv = m.Inverse();
    double lo = 0, hi = 0;
    static constexpr double kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        double x = kCorners[i][0], y = kCorners[i][1];
        inv.Mult(x, y);
        if (i == 0 || y < lo) lo = y;
        if (i == 0 || y > hi) hi = y;
    }
    // The translation moves all four corners alike and drops out of the difference. A plain
    // vertical scale of 4 gives 0.25.
    return hi - lo;
}

} // namespace PDF
} // namespace vqz
