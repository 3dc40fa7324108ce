/*
 * Each segment call appends an operator byte and then its coordinates with y negated. Point also
 * records the end point, which ConicTo needs when it rewrites a quadratic as a cubic, so a contour
 * has to begin with MoveTo.
 */
#include "FontSupport/GlyphOutlineSink.h"

namespace vqz {
namespace FontSupport {

namespace {

constexpr double kThird = 1.0 / 3.0;

} // namespace

void GlyphOutlineSink::Point(double x, double y) {
    m_x = x;
    m_y = -y;
    m_points.push_back(m_x);
    m_points.push_back(m_y);
}

void GlyphOutlineSink::MoveTo(double x, double y) {
    // The close belongs to the previous contour, so a MoveTo into an empty operator vector writes
    // none.
    if (!m_operators.empty())
        m_operators.push_back(e_closepath);
    m_operators.push_back(e_moveto);
    Point(x, y);
}

void GlyphOutlineSink::LineTo(double x, double y) {
    m_operators.push_back(e_lineto);
    Point(x, y);
}

void GlyphOutlineSink::ConicTo(double cx, double cy, double x, double y) {
    if (!m_conics_to_cubics) {
        m_operators.push_back(e_conicto);
        m_points.push_back(cx);
        m_points.push_back(-cy);
        Point(x, y);
        return;
    }
    // Degree elevation: the cubic's control points lie two thirds of the way
    // from each end point to the quadratic's control point.
    m_operators.push_back(e_cubicto);
    // m_x and m_y are already inverted but cx and cy are not, hence the mixed signs. From (0, 0)
    // over control (3, 6) to (6, 0), this writes (2, -4) and (4, -4).
    m_points.push_back((2 * cx + m_x) * kThird);
    m_points.push_back((-2 * cy + m_y) * kThird);
    m_points.push_back((2 * cx + x) * kThird);
    m_points.push_back((-2 * cy - y) * kThird);
    Point(x, y);
}

void GlyphOutlineSink::CubicTo(double c1x, double c1y, double c2x, double c2y, double x,
                               double y) {
    m_operators.push_back(e_cubicto);
    m_points.push_back(c1x);
    m_points.push_back(-c1y);
    m_points.push_back(c2x);
    m_points.push_back(-c2y);
    Point(x, y);
}

void TransformGlyphPoints(std::vector<double>& points, double scale,
                          const Common::Matrix2D* matrix) {
    // Comparing i + 1 with the size keeps an empty vector from wrapping below zero.
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        double x = points[i] * scale;
        double y = points[i + 1] * scale;
        if (matrix != nullptr)
            matrix->Mult(x, y);
        points[i] = x;
        points[i + 1] = y;
    }
}

} // namespace FontSupport
} // namespace vqz
