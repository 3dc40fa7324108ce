// The row filter of each PNG row, chosen by the PNG writer instead of
// libpng's own search over all five filters.
//
// Only two filters compete: None, which suits drawn pages (long runs of one
// colour, anti-aliased text), and Up, which suits photographs and smooth
// shadings. The measure is libpng's own: the sum of the magnitudes of a
// filter's output bytes read as signed numbers. A row takes Up when Up's sum
// is less than half of None's: drawn rows, whose bytes are mostly 0 or 255
// already, compress better unfiltered than the raw measure says. The choice
// changes the file's size and the time spent on it, never the decoded pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vqz {
namespace Filters {
namespace PNG {

enum class RowFilter { e_none, e_up };

// Chooses for `row` below `previous`, both `bytes` bytes long.
RowFilter ChooseRowFilter(const uint8_t* row, const uint8_t* previous, size_t bytes);

// The plain C++ twin of ChooseRowFilter, used where no SIMD routine exists;
// the two answer alike for every input.
RowFilter ChooseRowFilterScalar(const uint8_t* row, const uint8_t* previous, size_t bytes);

} // namespace PNG
} // namespace Filters
} // namespace vqz
