// The parameter s of the axial and radial shadings at a point of shading
// space: 0 at the starting point or circle, 1 at the ending one. Solve
// answers false where the shading paints nothing (beyond an end that is not
// extended, or, for the radial kind, outside every circle); an extended end
// gives its own s (0 or 1). Both are plain values, built once per fill.
#pragma once

namespace vqz {
namespace PDF {

class AxialSolver {
public:
    AxialSolver(double x0, double y0, double x1, double y1, bool extend0, bool extend1);
    // False also for a degenerate axis (both points equal).
    bool Solve(double x, double y, double& s) const;

private:
    double m_x0, m_y0, m_dx, m_dy, m_inv_len2;
    bool m_extend0, m_extend1, m_degenerate;
};

class RadialSolver {
public:
    RadialSolver(double x0, double y0, double r0, double x1, double y1, double r1, bool extend0, bool extend1);
    // The largest s whose circle (radius r0 + s (r1 - r0) >= 0) passes
    // through the point, among the s an extension allows.
    bool Solve(double x, double y, double& s) const;

private:
    bool Accept(double s) const;

    double m_x0, m_y0, m_r0, m_cdx, m_cdy, m_dr, m_a;
    bool m_extend0, m_extend1;
};

} // namespace PDF
} // namespace vqz
