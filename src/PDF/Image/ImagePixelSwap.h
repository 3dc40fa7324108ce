// Byte order of converted pixels.
#pragma once

#include <cstdint>

namespace vqz {
namespace PDF {

// Exchanges bytes 0 and 2 of every whole pixel of `pixel_bytes` bytes in the
// first `n` bytes of `data` (RGB to BGR and back).
inline void SwapFirstAndThird(uint8_t* data, uint64_t n, uint64_t pixel_bytes) {
    for (uint64_t i = 0; i + pixel_bytes <= n; i += pixel_bytes) {
        const uint8_t t = data[i];
        data[i] = data[i + 2];
        data[i + 2] = t;
    }
}

} // namespace PDF
} // namespace vqz
