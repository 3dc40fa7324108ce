// The Adler-32 sum, the check value of zlib data (RFC 1950).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vqz {
namespace Filters {

// The sum `adler` carried on over the `size` bytes at `data`; the sum of no
// bytes is 1. Summed 32 bytes at a time with SSE2 (a fifth of the
// instructions of a byte-by-byte sum, in 128-bit registers that do not lower
// the clock of the code around it).
uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t size);

} // namespace Filters
} // namespace vqz
