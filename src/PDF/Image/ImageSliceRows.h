// How many source rows one slice of an image holds.
#pragma once

#include <cstdint>

#include "Common/Matrix2D.h"

namespace vqz {
namespace PDF {
namespace parallel_pipeline {

// Rows per slice of an image of `height` rows whose level 0 takes `bytes`:
// first as many rows as keep a slice within `budget` bytes (at least one,
// rounded up to a multiple of 2^shift), then doubled towards the rows that
// `hint` device rows span under the image matrix M (at most `hint`, at least 2
// device rows, or |M.b| when that lies between), as long as two slices of
// level 0 stay within 100 MiB. Never more than the height.
uint32_t ComputeSliceRows(uint64_t bytes, uint32_t height, int shift, uint64_t budget,
                          const Common::Matrix2D& m, double hint);

// Two slices of level 0 never take more than this.
inline constexpr uint64_t kMaxTwoSliceBytes = 104857600;

} // namespace parallel_pipeline
} // namespace PDF
} // namespace vqz
