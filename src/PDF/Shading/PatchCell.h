// One quadrilateral of a patch's parameter grid, as the tessellation cuts
// the patch into cells and the cells into triangles.
#pragma once

#include <cstdint>

namespace vqz {
namespace PDF {
namespace Shd {

struct PatchCell {
    // Vertex indices of the corners (uL, vL), (uH, vL), (uH, vH), (uL, vH).
    // Side k runs from corner k to corner k + 1 (mod 4): side 0 lies at vL,
    // side 1 at uH, side 2 at vH and side 3 at uL.
    int32_t corners[4] = {-1, -1, -1, -1};
    // Side k lies on the patch outline.
    bool on_boundary[4] = {false, false, false, false};
    // The parameters of corner 0.
    double u = -1.0;
    double v = -1.0;
    // The cell has been replaced by four smaller cells.
    bool split = false;
    // How the cell is cut into triangles: 1 along corners 0-2, 0 along
    // corners 1-3, -1 not chosen yet.
    int8_t diagonal = -1;
};

} // namespace Shd
} // namespace PDF
} // namespace vqz
