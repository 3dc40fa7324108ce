/*
 * Sizes a slice by dividing the height by the number of budget-sized pieces the image takes, then
 * enlarges it by doubling while the image matrix asks for more rows.
 */
#include "PDF/Image/ImageSliceRows.h"

#include <algorithm>
#include <cmath>

#include "PDF/Image/ImageGeometry.h"

namespace vqz {
namespace PDF {
namespace parallel_pipeline {

uint32_t ComputeSliceRows(uint64_t bytes, uint32_t height, int shift, uint64_t budget,
                          const Common::Matrix2D& m, double hint) {
    if (height == 0) return 0;
    budget = std::max<uint64_t>(budget, 1);
    const uint64_t q = bytes / budget;
    const uint64_t r = bytes % budget;
    uint64_t rows;
    if (r == 0) {
        rows = q == 0 ? height : height / q;
    } else {
        if (q <= 1) return height;
        rows = height / (q + 1);
    }
    const uint64_t unit = uint64_t(1) << std::clamp(shift, 0, 32);
    rows = std::max<uint64_t>(rows, 1);
    // Rounds up to whole units: 333 rows with shift 4 become 336. The doubling below keeps the
    // count a multiple of the unit.
    rows = (rows + unit - 1) / unit * unit;
    if (rows == height) return height;

    const double target = std::min(hint, std::max(2.0, std::fabs(m.m_b))) * DeviceUnitExtentY(m) * height;
    const uint64_t row_bytes = bytes / height;
    while (rows < height && (target > static_cast<double>(rows) || rows < 1)) {
        rows *= 2;
        // Takes back the doubling that would push two slices over the limit.
        if (row_bytes * rows * 2 > kMaxTwoSliceBytes) {
            rows /= 2;
            break;
        }
    }
    return static_cast<uint32_t>(std::min<uint64_t>(height, rows));
}

} // namespace parallel_pipeline
} // namespace PDF
} // namespace vqz
