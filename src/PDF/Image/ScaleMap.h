// Interpolation maps of an image drawn without rotation or skew: for every
// device column (row) of the image's device range, the one or two source
// pixels (rows) that feed it and their weights, at one mip level.
//
// Entry encoding, one 32-bit index and one 32-bit weight per device pixel:
//   index bits 0-29: source pixel f (the one holding the device pixel's
//   centre, clamped to the last pixel); bits 30-31: count code, 1 = f alone,
//   2 = f and f + 1, 0 = f and f - 1 (the second pixel is f + code - 1).
//   weight bits 0-15: weight of f; bits 16-31: weight of the second pixel,
//   in 1/256.
#pragma once

#include <cstdint>
#include <vector>

#include "Common/AlignedArray.h"
#include "Common/AlignedBuffer.h"
#include "Common/Matrix2D.h"

namespace vqz {
namespace PDF {

// One image axis on the device. Positions are worked out on the pixel grid
// of the whole page (or of the bitmap drawn into when that is no part of a
// page): device pixel i is grid pixel origin + i, and source coordinate 0
// lies at grid coordinate `offset`. A strip or window of the page so takes
// every pixel from the source pixel the page drawn at once takes, which an
// offset moved by the strip's first row (a rounding error apart) would not.
struct AxisMap {
    double scale = 1;   // device pixels per source pixel at level 0 (signed)
    double offset = 0;  // grid coordinate of source coordinate 0
    uint32_t first = 0; // device pixel range [first, end)
    uint32_t end = 0;
    double origin = 0;  // grid pixel of device pixel 0 (a whole number)
};

// An image on the page's pixel grid (see AxisMap): its matrix there (the
// unit square to grid pixels, the linear part of its device matrix) and the
// grid pixel of the target's pixel (0, 0), whole numbers.
struct ImageOnGrid {
    Common::Matrix2D matrix;
    double x = 0;
    double y = 0;
};

inline uint32_t MapIndex(uint32_t entry) { return entry & 0x3FFFFFFFu; }
inline uint32_t MapCount(uint32_t entry) { return entry >> 30; }
// The second pixel of an entry (the first when the count code is 1).
inline uint32_t MapSecond(uint32_t entry) { return MapIndex(entry) + MapCount(entry) - 1; }

// Fills `index` and `weight` for the device range of `axis`, over `size`
// source pixels at level 0, at mip level `level`.
void BuildAxisMap(const AxisMap& axis, uint32_t size, int level, Common::AlignedArray<uint32_t>& index,
                  Common::AlignedArray<uint32_t>& weight);

// How a device row's two source rows relate to the row above's.
enum RowCode : int32_t {
    e_row_convert_both = 0,  // convert f into A and s into B
    e_row_convert_b = 1,     // f = pf, s != ps: convert s into B
    e_row_swap_convert_a = 2,// f != pf, f != ps, s = pf: swap, convert f into A
    e_row_swap_convert_b = 3,// f = ps, s != pf: swap, convert s into B
    e_row_swap = 4,          // f = ps, s = pf: swap
    e_row_keep = 5,          // f = pf, s = ps: nothing
};

// The maps of both axes at one mip level, the row codes and the renderers'
// scratch rows (each `pixel_bytes` x device width).
class ScaleMap {
public:
    ScaleMap() = default;
    ScaleMap(const AxisMap& x, const AxisMap& y, int32_t width, int32_t height, int32_t level)
        : x_axis(x), y_axis(y), width(width), height(height), level(level) {}
    ScaleMap(const ScaleMap& other);
    ScaleMap& operator=(const ScaleMap& other);

    // Builds both axis maps and the row codes for `new_level` and sizes the
    // three scratch rows for pixels of `pixel_bytes`.
    void Build(int32_t new_level, uint32_t pixel_bytes);

    uint32_t DeviceWidth() const { return x_axis.end > x_axis.first ? x_axis.end - x_axis.first : 0; }

    AxisMap x_axis;
    AxisMap y_axis;
    int32_t width = 0;   // image size at level 0
    int32_t height = 0;
    int32_t level = 0;   // the level the arrays were built for
    Common::AlignedArray<uint32_t> x_index;
    Common::AlignedArray<uint32_t> x_weight;
    Common::AlignedArray<uint32_t> y_index;
    Common::AlignedArray<uint32_t> y_weight;
    std::vector<int32_t> row_codes;  // one per device row of the y range, then e_row_keep
    Common::AlignedBuffer row_a;
    Common::AlignedBuffer row_b;
    Common::AlignedBuffer row_out;
    uint32_t pixel_bytes = 0;
};

} // namespace PDF
} // namespace vqz
