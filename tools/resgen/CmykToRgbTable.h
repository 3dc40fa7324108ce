// The table of the default CMYK-to-RGB transform, made at build time so that
// a program converting DeviceCMYK colours need not open either profile.
#pragma once

#include "Bytes.h"

namespace vqz::ResGen {

// Nodes per input channel of the table.
constexpr int kCmykTableNodes = 17;

// The perceptual transform from `cmyk` to `rgb` (ICC profile files)
// sampled at kCmykTableNodes^4 nodes: node (c, m, y, k) sits at the 16-bit
// inputs round(i x 65535 / (nodes - 1)) and holds R, G, B as 16-bit values,
// little-endian, with k varying fastest and c slowest. The node of paper
// white holds exact white. Throws when the profiles cannot be joined.
Bytes MakeCmykToRgbTable(const Bytes& cmyk, const Bytes& rgb);

} // namespace vqz::ResGen
