// The Adler-32 sum, the check value of zlib data (RFC 1950).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vqz {
namespace Filters {

// The sum `adler` carried on over the `size` bytes at `data`; the sum of no
// bytes is 1. libdeflate's vectorised routine (a tenth of the instructions of
// a byte-by-byte sum), opened on first use; a plain sum when that library
// cannot be opened.
uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t size);

// The plain byte-by-byte sum that Adler32 falls back on.
uint32_t PlainAdler32(uint32_t adler, const uint8_t* data, size_t size);

} // namespace Filters
} // namespace vqz
