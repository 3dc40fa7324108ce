// PNG output: one image as a PNG file.
//
// Pixel type codes and PNG colour types: 0 grey (0), 1 grey + alpha (4),
// 2 RGB (2), 3 RGBA (6), 4 palette (3); any other code writes grey (0).
// Rows are top to bottom in PNG's own sample order (16-bit samples
// big-endian; for 1-bit grey 0 is black).
//
// The file holds IHDR (no interlacing), pHYs (always), PLTE for palette
// images, IDAT and IEND; no tRNS, gAMA, sRGB, iCCP or text chunk.
//
// Errors are vqz::Common::Exception. libpng's errors never unwind through
// libpng (see PNGEncoder.h); libpng prints nothing.
//
// Partial output: the writer streams into the caller's writer; when it
// throws, the stream holds an incomplete file and the caller, who created
// the stream, discards it (removes the file).
#pragma once

#include <cstdint>

namespace vqz {
namespace Filters {

class FilterReader;
class FilterWriter;

namespace PNG {

// Writes height rows of row_bytes bytes each from rows (a short read keeps
// the previous row's bytes for the rest of the row) as a PNG into out.
//  - bit_depth: as PNG allows for the colour type (1, 2, 4, 8, 16);
//  - palette: 256 RGB triples (768 bytes) for type 4, else ignored; PLTE
//    carries 256 entries (2^bit_depth below 8 bits, as PNG requires);
//  - dpi > 0: pHYs in pixels per metre, the integer part of dpi * 39.37 +
//    0.5, unit 1; else 0 x 0, unit 0.
// Default zlib level and row filtering. On return out's chain is flushed.
//
// Throws:
//  - "Failed to initialize PNG module" (condition "png_ptr") when libpng's
//    write structure cannot be created;
//  - "Error in PNG module" for any failure while the header chunks are
//    written (libpng's error, such as a bit depth the colour type does not
//    allow, or an exception of the stream) and for errors libpng reports
//    while the rows and the end are written;
//  - unchanged, an exception of the stream or the row source while the rows
//    and the end are written;
//  - before anything is written, when a palette image has no palette or
//    row_bytes is shorter than a row of the image.
void PNGCompress(FilterWriter& out, FilterReader& rows, uint32_t height, uint32_t width, int32_t row_bytes,
                 int pixel_type, int bit_depth, const uint8_t* palette, double dpi);

} // namespace PNG
} // namespace Filters
} // namespace vqz
