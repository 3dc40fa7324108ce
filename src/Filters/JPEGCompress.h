// JPEG output: one image as a baseline JFIF (grey, RGB) or Adobe (CMYK) file.
//
// Pixel type codes: 0 grey (1 component), 1 RGB (3), 2 CMYK (4). Other codes
// leave the compressor without components, which fails as a library error.
//
// Errors are vqz::Common::Exception. libjpeg's errors never unwind through
// libjpeg (see JPEGEncoder.h); its messages are never printed.
//
// Partial output: the writer streams into the caller's filter; when it
// throws, the filter holds an incomplete file and the caller, who created the
// filter, discards it (removes the file).
#pragma once

#include <cstdint>

namespace vqz {
namespace Filters {

class Filter;
class FilterReader;

namespace JPEG {

// The widest and highest image the JPEG library writes: 65,500 pixels a
// side (the format's own fields would take 65,535).
constexpr uint32_t kMaxSide = 65500;

// Compresses height rows of row_bytes bytes each from rows (a short read
// keeps the previous row's bytes for the rest of the row) into the output
// filter out, writing straight into its window.
//  - quality >= 0: libjpeg's standard table scaling with baseline forced
//    (0 counts as 1, above 100 as 100); negative keeps the default 75.
//  - dpi > 0: JFIF density unit 1 (dots per inch), densities = the dpi cut to
//    an integer (at most 65535); else unit 0 and densities 1:1.
// On return out and every filter below it have been flushed.
//
// Throws "An error encountered during JPEG compression" (condition "!err")
// for any error libjpeg reports, including an output that offers no room; an
// exception of the output or row filter passes through unchanged; a row
// length shorter than width * components, and a side longer than kMaxSide
// ("JPEG holds at most 65500 pixels a side"), are refused before anything is
// written. The compressor is destroyed on every path.
void JPEGCompress(Filter& out, FilterReader& rows, uint32_t height, uint32_t width, int32_t row_bytes,
                  int pixel_type, int32_t quality, double dpi);

} // namespace JPEG
} // namespace Filters
} // namespace vqz
