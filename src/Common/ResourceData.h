// The SDK's built-in data, compiled into the program by the build (the
// resource generator writes their definitions into the build tree).
//
// Every array is followed by one NUL byte that is not part of the data; the
// matching ...Size constant is the data's byte count.
#pragma once

#include <cstddef>

namespace vqz::PDF::Resource {

// The resource document: PDF syntax with the header "%RES-1.0", the 14
// standard Type 1 fonts under the trailer's /F and the predefined CMaps under
// /C, every stream filtered with /_vqzLZMA. Read in place, never copied.
extern const unsigned char kResourceDoc[];
extern const std::size_t kResourceDocSize;

// zlib (Flate) streams, to be read through a Flate decoder:
// the default RGB profile (sRGB IEC61966-2.1, ICC version 2.1, display class),
extern const unsigned char kDefaultRGBProfile[];
extern const std::size_t kDefaultRGBProfileSize;
// the default CMYK profile (SWOP press on coated stock, output class, CMYK to Lab),
extern const unsigned char kDefaultCMYKProfile[];
extern const std::size_t kDefaultCMYKProfileSize;
// and the one-byte identity CMap program (codes <00> to <FF> map to CIDs 0 to 255).
extern const unsigned char kIdentityCMap[];
extern const std::size_t kIdentityCMapSize;

// Not compressed: the perceptual transform from the default CMYK profile to
// the default RGB profile at 17 x 17 x 17 x 17 nodes. Node (c, m, y, k), each
// index i from 0 to 16, sits at the 16-bit inputs round(i x 65535 / 16) and
// holds R, G and B as 16-bit little-endian values; k varies fastest, c
// slowest. No ink gives exact white.
extern const unsigned char kDefaultCMYKToRGBTable[];
extern const std::size_t kDefaultCMYKToRGBTableSize;

// Not compressed: what Little CMS builds when the default RGB profile is a
// transform's destination (perceptual): the inverse colorant matrix as the
// library scales it for its XYZ encoding, 9 doubles row by row, then the
// inverted red, green and blue tone curves as 16-bit tables of equal length,
// every number little-endian. Inverting the curves numerically is the
// costly part of making a transform to that profile.
extern const unsigned char kDefaultRGBOutputSide[];
extern const std::size_t kDefaultRGBOutputSideSize;

} // namespace vqz::PDF::Resource
