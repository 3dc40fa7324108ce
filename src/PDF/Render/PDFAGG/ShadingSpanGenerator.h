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
#include <cstdint>
#include <vector>

namespace vqz {
namespace PDF {

template <class Solver>
class ParametricSpanGenerator {
public:
    // `to_shading` maps pixels of the page's grid into shading space;
    // device pixel (x, y) is grid pixel (x + grid_x, y + grid_y). `table`
    // holds at least two colours; `background` may be null.
    ParametricSpanGenerator(const Solver& solver, const Common::Matrix2D& to_shading,
                            const std::vector<DeviceColor>& table, const DeviceColor* background,
                            int32_t grid_x = 0, int32_t grid_y = 0)
        : m_solver(solver), m_to_shading(to_shading), m_table(table), m_background(background), m_grid_x(grid_x),
          m_grid_y(grid_y)
    {
        m_last = static_cast<double>(m_table.size() - 1);
    }

    void prepare() {}

    void generate(DeviceColor* span, int x, int y, unsigned len)
    {
        const Common::Matrix2D& m = m_to_shading;
        const int64_t gx = static_cast<int64_t>(x) + m_grid_x;
        const double dy = static_cast<double>(static_cast<int64_t>(y) + m_grid_y) + 0.5;
        for (unsigned i = 0; i < len; ++i) {
            const double dx = static_cast<double>(gx + i) + 0.5;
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
    int32_t m_grid_x;
    int32_t m_grid_y;
    double m_last = 1;
};

} // namespace PDF
} // namespace vqz
