// Repacking of one row of rendered BGRA pixels into the byte order an image
// writer takes: R, G, B, A; R, G, B; or B, G, R (alpha dropped).
//
// RepackBGRARow uses SSSE3 shuffles where the processor has them and the
// plain routine otherwise; RepackBGRARowScalar is that plain routine, and the
// two write the same bytes for every input.
//
// The row may be repacked in place: `dst` may equal `src` or lie before it in
// the same buffer (as when a buffer's rows are repacked front to back), as
// long as the output, 3 or 4 bytes per pixel, ends no later than the input.
// Otherwise the two must not overlap. Only the width x 3 (or 4) output bytes
// are written.
#pragma once

#include <cstdint>

namespace vqz {
namespace PDF {

enum class BGRAOrder { e_rgba, e_rgb, e_bgr };

void RepackBGRARow(const uint8_t* src, uint8_t* dst, uint32_t width, BGRAOrder order);
void RepackBGRARowScalar(const uint8_t* src, uint8_t* dst, uint32_t width, BGRAOrder order);

} // namespace PDF
} // namespace vqz
