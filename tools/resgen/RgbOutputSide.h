// The output side of the default RGB profile, made at build time: what Little
// CMS builds when that profile is the destination of a transform.
#pragma once

#include "Bytes.h"

namespace vqz::ResGen {

// The library's perceptual PCS-to-device pipeline of `rgb` (an ICC profile
// file with XYZ connection space, colorant matrix and tone curves): the
// inverse colorant matrix as the library scales it for its XYZ encoding, 9
// IEEE doubles row by row, then the three inverted tone curves (red, green,
// blue) as 16-bit tables of equal length; every number little-endian. Throws
// when the library builds anything else for the profile.
Bytes MakeRgbOutputSide(const Bytes& rgb);

} // namespace vqz::ResGen
