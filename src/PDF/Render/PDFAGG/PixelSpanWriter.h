// Writes a run of ready-made source pixels (3, 4 or 5 bytes each: colour
// bytes, then alpha at the render state's colour channel count) into the
// render state's target at (x, y), with full coverage.
//
// With the render state's fast path off every pixel is composited. With it
// on, a pixel whose alpha byte is 255 is copied and any other is composited.
// Under a soft mask with nothing else in force (IsFastNormalMasked) the run
// goes to the Normal kernel with the mask values as covers.
#pragma once

#include <cstdint>

namespace vqz {
namespace PDF {

class RenderState;

void BlendPixelSpan(RenderState& state, int x, int y, uint32_t count, const uint8_t* src, int src_pixel_bytes);

} // namespace PDF
} // namespace vqz
