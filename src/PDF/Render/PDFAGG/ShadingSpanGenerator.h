// Span generators of the axial and radial shadings.
//
// A ParametricSpanGenerator maps each pixel centre back into shading space,
// asks its solver (ShadingSolver.h) for the parameter s and reads the colour
// from a table of device colours sampled evenly over s in [0, 1]. Pixels the
// shading does not reach get the background colour when there is one
// (shading patterns) and otherwise stay transparent. A BBox is a clip of the
// painted area, not the generator's business.
#pragma once

#include "Common/Matrix2D.h"
#include "PDF/Render/PDFAGG/DeviceColor.h"

#include <cmath>
#include <vector>

namespace vqz {
namespace PDF {

template <class Solver>
class ParametricSpanGenerator {
public:
    // `to_shading` maps device pixels into shading space; `table` holds at
    // least two colours; `background` may be null.
    ParametricSpanGenerator(const Solver& solver, const Common::Matrix2D& to_shading,
                            const std::vector<DeviceColor>& table, const DeviceColor* background)
        : m_solver(solver), m_to_shading(to_shading), m_table(table), m_background(background)
    {
        m_last = static_cast<double>(m_table.size() - 1);
    }

    void prepare() {}

    void generate(DeviceColor* span, int x, int y, unsigned len)
    {
        const Common::Matrix2D& m = m_to_shading;
        const double dy = y + 0.5;
        for (unsigned i = 0; i < len; ++i) {
            const double dx = x + static_cast<int>(i) + 0.5;
            const double sx = m.m_a * dx + m.m_c * dy + m.m_h;
            const double sy = m.m_b * dx + m.m_d * dy + m.m_v;
            double s = 0;
            if (m_solver.Solve(sx, sy, s)) {
                span[i] = m_table[static_cast<size_t>(std::lround(s * m_last))];
            } else {
                span[i] = m_background ? *m_background : Empty();
            }
        }
    }

private:
    static const DeviceColor& Empty()
    {
        static const DeviceColor empty;
        return empty;
    }

    Solver m_solver;
    Common::Matrix2D m_to_shading;
    const std::vector<DeviceColor>& m_table;
    const DeviceColor* m_background;
    double m_last = 1;
};

} // namespace PDF
} // namespace vqz
