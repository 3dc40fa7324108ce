// Small geometry routines of the page renderer on quadrilaterals (four
// device corners) and on hinted operator arrays. (Snapping a quadrilateral
// to whole pixels is the hinters' job: LegacyPathHinter::SnapQuad.)
#pragma once

#include <cstddef>
#include <cstdint>

namespace vqz {
namespace PDF {

struct QuadPoint {
    double x = 0;
    double y = 0;
    bool operator==(const QuadPoint&) const = default;
};

// Resets the rasterizer and adds the closed quadrilateral q[0] … q[3].
template <class Rasterizer>
void AddQuadToRasterizer(Rasterizer& ras, const QuadPoint q[4])
{
    ras.reset();
    ras.move_to_d(q[0].x, q[0].y);
    ras.line_to_d(q[1].x, q[1].y);
    ras.line_to_d(q[2].x, q[2].y);
    ras.line_to_d(q[3].x, q[3].y);
    ras.close_polygon();
}

// Feeds hinted device-space operators straight into a rasterizer: move to
// first closes an open polygon when the operator before it was line to or 7,
// line to adds a line, close path closes, 7 skips its point; other operators
// (curves among them; hinted arrays of this kind hold none) are ignored with
// no point consumed. At the end an open polygon is closed unless the last
// operator was close path. Operators whose point is missing end the feed.
template <class Rasterizer>
void AddHintedOperators(const uint8_t* ops, size_t op_count, const double* points,
                        size_t value_count, Rasterizer& ras)
{
    const size_t point_count = value_count / 2;
    size_t pi = 0;
    uint8_t prev = 0;
    bool open = false;
    for (size_t i = 0; i < op_count; ++i) {
        const uint8_t op = ops[i];
        if (op == 1 || op == 2 || op == 7) {
            if (pi >= point_count)
                break;
            const double x = points[2 * pi];
            const double y = points[2 * pi + 1];
            ++pi;
            if (op == 1) {
                if (open && (prev == 2 || prev == 7))
                    ras.close_polygon();
                ras.move_to_d(x, y);
                open = true;
            } else if (op == 2) {
                ras.line_to_d(x, y);
                open = true;
            }
        } else if (op == 6) {
            if (open)
                ras.close_polygon();
            open = false;
        }
        prev = op;
    }
    if (open && prev != 6)
        ras.close_polygon();
}

} // namespace PDF
} // namespace vqz
