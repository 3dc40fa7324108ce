// The row filter of each PNG row, chosen by the PNG writer instead of
// libpng's own search over all five filters.
//
// All five filters compete. The measure is close to libpng's own: the sum
// of the magnitudes of a filter's output bytes read as signed numbers, each
// magnitude capped at 32 (a byte that far off costs about as much to code
// whatever its size, so a few large ones should not outweigh many small
// ones). None's sum counts four fifths: drawn rows, whose bytes are mostly
// 0 or 255 already, compress better unfiltered than the raw measure says.
// The choice changes the file's size and the time spent on it, never the
// decoded pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vqz {
namespace Filters {
namespace PNG {

// PNG's own numbering of the filter types.
enum class RowFilter { e_none = 0, e_sub = 1, e_up = 2, e_average = 3, e_paeth = 4 };

// Chooses for `row` below `previous`, both `bytes` bytes long, of pixels of
// `pixel_bytes` bytes (1 to 8).
RowFilter ChooseRowFilter(const uint8_t* row, const uint8_t* previous, size_t bytes, size_t pixel_bytes);

// The plain C++ twin of ChooseRowFilter, used where no SIMD routine exists;
// the two answer alike for every input.
RowFilter ChooseRowFilterScalar(const uint8_t* row, const uint8_t* previous, size_t bytes, size_t pixel_bytes);

// Writes the `bytes` output bytes of `filter` for `row` below `previous`
// into `out`, as a PNG decoder undoes them.
void ApplyRowFilter(RowFilter filter, const uint8_t* row, const uint8_t* previous, size_t bytes, size_t pixel_bytes,
                    uint8_t* out);

// The plain C++ twin of ApplyRowFilter; the two write the same bytes.
void ApplyRowFilterScalar(RowFilter filter, const uint8_t* row, const uint8_t* previous, size_t bytes,
                          size_t pixel_bytes, uint8_t* out);

} // namespace PNG
} // namespace Filters
} // namespace vqz
