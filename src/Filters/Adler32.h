// The Adler-32 sum, the check value of zlib data (RFC 1950).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vqz {
namespace Filters {

// The sum `adler` carried on over the `size` bytes at `data`; the sum of no
// bytes is 1. libdeflate's vectorised routine (a tenth of the instructions of
// zlib's), opened on first use; zlib's when that library cannot be opened.
uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t size);

} // namespace Filters
} // namespace vqz
