// Weighted blend of two rows of 8-bit channels, 16 bytes at a time:
//   out[k] = (weight_a * a[k] + weight_b * b[k]) >> 8
// for k < blocks * 16. Rows and output are best 16-byte aligned (any
// alignment gives the same bytes). Products and
// their sum are 16-bit values (higher bits are lost), so the weights must sum
// to at most 256; the result is truncated.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vqz {
namespace Img {

// SSE2 where the processor has it; elsewhere the scalar twin.
void BlendRowsSSE2(const uint8_t* a, uint32_t weight_a, const uint8_t* b, uint32_t weight_b, uint8_t* out,
                   size_t blocks);
// Any number of bytes: whole blocks through BlendRowsSSE2, the tail byte by
// byte with the same formula.
void BlendRows(const uint8_t* a, uint32_t weight_a, const uint8_t* b, uint32_t weight_b, uint8_t* out,
               size_t bytes);
// The same result, byte by byte, for any alignment and length in bytes.
void BlendRowsScalar(const uint8_t* a, uint32_t weight_a, const uint8_t* b, uint32_t weight_b, uint8_t* out,
                     size_t bytes);

} // namespace Img
} // namespace vqz
