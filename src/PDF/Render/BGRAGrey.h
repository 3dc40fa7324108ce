// Grey, or grey and alpha, of one row of rendered BGRA pixels.
//
// A pixel's grey is g(R, 76) + g(G, 150) + g(B, 29), where g(v, w) = (t +
// (t >> 8)) >> 8 with t = v w + 128: each channel's weight rounded on its
// own, at most 255 in all. GreyOfBGRARow blends eight pixels at a time
// with SSE2 where the processor has it (every x86-64 one);
// GreyOfBGRARowScalar is the plain routine, and the two write the same
// bytes for every input.
//
// The row may be converted in place: `dst` may equal `src` or lie before
// it in the same buffer, as long as the output (1 or 2 bytes a pixel) ends
// no later than the input. Only the width x 1 (or 2) output bytes are
// written.
#pragma once

#include <cstdint>

namespace vqz {
namespace PDF {

// One grey byte a pixel, or, with `alpha`, the grey byte then the pixel's
// alpha.
void GreyOfBGRARow(const uint8_t* src, uint8_t* dst, uint32_t width, bool alpha);
void GreyOfBGRARowScalar(const uint8_t* src, uint8_t* dst, uint32_t width, bool alpha);

} // namespace PDF
} // namespace vqz
