// One patch of a Coons or tensor-product patch shading: its control points
// and four corner colours as read from the stream, and the evaluation of its
// surface point and colour at the patch parameters (u, v).
#pragma once

#include "Common/ColorValue.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"

namespace vqz {
namespace PDF {
namespace Shd {

// A point of a patch surface with its colour.
struct PatchPoint {
    double x = 0;
    double y = 0;
    ColorValue color;
};

class ShadingPatch {
public:
    virtual ~ShadingPatch() = default;

    // The smallest rectangle (normalised) holding every control point mapped
    // through m_matrix; the patch lies inside it.
    virtual void GetBBox(Rect& out) const = 0;
    // With `want_colour`, out.color gets `n` components, bilinear in the
    // corner colours (components the patch does not have are 0); with
    // `want_point`, out.x and out.y get the surface point at (u, v) in
    // shading space. The exact corners give their control points.
    virtual void Evaluate(PatchPoint& out, double u, double v, int n, bool want_colour,
                          bool want_point) const = 0;

    // The boundary points p0 to p11 in stream order (Coons patches only).
    double m_x[12] = {};
    double m_y[12] = {};
    // The corner colours c0 at (u, v) = (0, 0), c1 at (0, 1), c2 at (1, 1)
    // and c3 at (1, 0), each of m_nComps components.
    ColorValue m_colors[4];
    // Colour components of the corner colours.
    int m_nComps = 3;
    // The device matrix of the last tessellation, which GetBBox applies.
    Common::Matrix2D m_matrix;

protected:
    ShadingPatch() = default;

    // What Evaluate does for both kinds: the colour when asked for, and the
    // point at an exact corner, the control point xs[k], ys[k] with k =
    // corners[c] for the corners (0, 0), (0, 1), (1, 1) and (1, 0) in turn.
    // True when the point is still to be computed.
    bool EvaluateCommon(PatchPoint& out, double u, double v, int n, bool want_colour,
                        bool want_point, const double* xs, const double* ys,
                        const int (&corners)[4]) const;
    // The colour part of Evaluate.
    void EvaluateColor(ColorValue& out, double u, double v, int n) const;
    // GetBBox over the control points `xs`, `ys` (`count` of them).
    void BoundingBox(Rect& out, const double* xs, const double* ys, int count) const;
};

} // namespace Shd
} // namespace PDF
} // namespace vqz
