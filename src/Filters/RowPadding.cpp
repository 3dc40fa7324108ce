/*
 * Zeroes the tail of a row in two steps: the spare low bits of a shared byte, then the whole bytes
 * after it.
 */
#include "Filters/RowPadding.h"

#include <cstring>

namespace vqz {
namespace Filters {

void ClearRowPadding(uint8_t* row, uint64_t pixel_bits, uint64_t row_bytes)
{
    uint64_t whole = pixel_bits / 8;
    if (whole >= row_bytes)
        return;
    if (const unsigned rest = static_cast<unsigned>(pixel_bits % 8)) {
        // For 10 pixel bits rest is 2, and the mask 0xC0 keeps two bits.
        row[whole] &= static_cast<uint8_t>(0xFF00u >> rest);
        ++whole;
    }
    std::memset(row + whole, 0, static_cast<size_t>(row_bytes - whole));
}

} // namespace Filters
} // namespace vqz
