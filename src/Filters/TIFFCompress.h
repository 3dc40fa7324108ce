// TIFF output: one image as a complete file into a stream, and the page
// operations that build a multi-page file on a handle of its own.
//
// Pixel type codes (SamplesPerPixel, PhotometricInterpretation, extra tag):
//   0 grey          1, BlackIsZero (WhiteIsZero for 1-bit TIFFCompress output)
//   1 grey + alpha  2, BlackIsZero, ExtraSamples [1] (associated alpha)
//   2 RGB           3, RGB
//   3 RGBA          4, RGB, ExtraSamples [1] (associated alpha)
//   4 CMYK          4, Separated, InkSet 1 (CMYK)
//   5 palette       1, Palette, ColorMap from 256 RGB triples (c -> c * 257)
//   other           0, RGB: libtiff rejects it
// Rows are top to bottom, samples interleaved; 1-bit rows use 0 = black and
// 1 = white. Compression is CCITT Group 4 for 1 bit per sample, LZW
// otherwise. A dpi <= 0 writes ResolutionUnit 1 (none) and resolutions 0,
// else ResolutionUnit 2 (inch) and the dpi.
//
// Errors are vqz::Common::Exception. libtiff's reports never unwind through
// libtiff: each handle records them and the call that caused one throws once
// libtiff has returned (see TIFFHandle.h). No process-wide libtiff handler is
// installed.
//
// Partial output: TIFFCompress writes into the caller's stream; when it
// throws, the stream holds an incomplete file and the caller, who created
// the stream, discards it (removes the file). A multi-page file opened with
// Open belongs to its handle until Close succeeds: a handle released without
// a successful Close removes the file.
#pragma once

#include "Filters/TIFFHandle.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vqz {
namespace Filters {

class FilterReader;
class FilterWriter;

namespace TIF {

// Writes one image as a single-page TIFF into out, taking height rows of
// row_bytes bytes each from rows (a short read keeps the previous row's bytes
// for the rest of the row, zeros before the first row). palette: 768 bytes
// for pixel type 5, else ignored (may be null). On return the whole file has
// gone through out and out's chain has been flushed (FlushAll). out's filter
// must be able to seek and tell.
//
// Throws:
//  - "TIFFCompress: Failed to open the image." when libtiff cannot be set up
//    on out (or the exception libtiff's error report or out raised then);
//  - "TIFFCompress: An error occurred while compressing the image" (no
//    condition, file or function; line 0) for any SDK exception while the
//    fields and rows are written: a libtiff error, a stream error, a stream
//    that cannot seek, a row length shorter than the image's row; followed
//    by ": " and that exception's message when it has one (a stream's write
//    error names the system's reason);
//  - unchanged, an exception raised while the file is finished (libtiff
//    writes the directory then).
void TIFFCompress(FilterWriter& out, FilterReader& rows, uint32_t height, uint32_t width, int32_t row_bytes,
                  int pixel_type, int bits_per_sample, const uint8_t* palette, double dpi);

// Multi-page files. Per page: SetPageFields, WriteRows, WriteDirectory; after
// the last page, Close. Each operation throws on failure (libtiff's report
// as the TIFFHandle exception) and catches nothing.

// Creates (truncates) the file at a UTF-8 path; throws "Unable to open the
// file" when it cannot be created.
std::unique_ptr<TIFFHandle> Open(const std::string& utf8_path);

// Sets the fields of the page about to be written: resolution, size, bits,
// orientation 1, ColorMap (type 5), SamplesPerPixel, PlanarConfiguration 1,
// PhotometricInterpretation (type 0 always BlackIsZero, also at 1 bit: the
// rows are stored as they come), RowsPerStrip (libtiff's default),
// Compression, NewSubfileType 2, PageName "Page <page_number>" and
// PageNumber (page_number, page_count). The converter uses types 0, 2 and 5;
// 1, 3 and 4 are written as for TIFFCompress; other types are refused.
void SetPageFields(TIFFHandle& tif, int page_number, int page_count, uint32_t width, uint32_t height,
                   int pixel_type, int bits_per_sample, const uint8_t* palette, double dpi);

// Writes row_count rows as scanlines first_scanline, first_scanline + 1, ...
// of the current page, row i at first_row + i * row_stride (a negative stride
// walks a bottom-up buffer). Each row must hold at least the page's scanline
// size. A page may be written in several calls, its scanlines in order.
void WriteRows(TIFFHandle& tif, const uint8_t* first_row, uint32_t row_count, int32_t row_stride,
               uint32_t first_scanline = 0);

// Ends the current page; returns libtiff's result (1 on success).
int WriteDirectory(TIFFHandle& tif);

// Finishes and closes the file and frees the handle. When finishing fails
// the file is removed and the exception raised.
void Close(std::unique_ptr<TIFFHandle> tif);

} // namespace TIF
} // namespace Filters
} // namespace vqz
